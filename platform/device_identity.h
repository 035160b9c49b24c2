#pragma once
// The device's unique identifier, as the server knows it: the settings' device_id when one
// is set, otherwise a random id generated on first use and kept in the data folder
// ("device_id", owner-only) so that every later run sends the same one.

#include <filesystem>
#include <string>

#include "platform/settings.h"

namespace platform {

// settings.device_id, or the id kept in settings.DataDir() (created when missing).
// Throws std::runtime_error when the folder cannot hold it.
std::string ResolveDeviceId(const Settings& settings);

// The id kept in `data_dir`/device_id; a new random 32-hex-digit id is stored on first use.
std::string LoadOrCreateDeviceId(const std::filesystem::path& data_dir);

}  // namespace platform
