#pragma once
// A sound effect's clip: a short WAV file delivered with the app, decoded whole (FFmpeg) into
// the sound output's format. Only the WAV demuxer is allowed to read the file, and a clip
// longer than kMaxClipSeconds is refused, so a wrong file never fills memory.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_output.h"

namespace platform {

inline constexpr double kMaxClipSeconds = 10.0;

// The clip's samples in `format`; nothing (and `error` says why) when it cannot be played.
std::optional<std::vector<std::int16_t>> DecodeSoundClip(const std::filesystem::path& file,
                                                         SoundFormat format, std::string& error);

}  // namespace platform
