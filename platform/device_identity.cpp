/*
 * Gives the device a lasting id: a configured one wins, then the first line of the stored file,
 * then a newly generated one. A new id is written to a temporary file and renamed into place, so
 * the final name appears only once the content is written.
 */
#include "platform/device_identity.h"

#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

#include "engine/text.h"

namespace platform {
namespace {

std::string NewRandomId() {
    std::random_device entropy;
    std::string id;
    for (int i = 0; i < 32; ++i)
        id += engine::HexDigit(entropy(), engine::HexCase::Lower);
    return id;
}

// A line that fails this test counts as no id, and the caller then replaces the file.
bool IsWellFormed(const std::string& id) {
    if (id.empty() || id.size() > 128)
        return false;
    for (char c : id) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                        (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace

std::string LoadOrCreateDeviceId(const std::filesystem::path& data_dir) {
    const auto file = data_dir / "device_id";
    {
        std::ifstream in(file);
        std::string id;
        if (in && std::getline(in, id) && IsWellFormed(id))
            return id;
    }
    // A failure here is left to show up as the failed write below, which throws.
    std::error_code error;
    std::filesystem::create_directories(data_dir, error);
    const std::string id = NewRandomId();
    auto temp = file;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << id << "\n";
        // Flushing first brings out buffered write errors; a file that did not open fails this
        // test too.
        if (!out.flush())
            throw std::runtime_error("cannot store the device id in " + file.string());
    }
    std::filesystem::permissions(
        temp, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, error);
    std::filesystem::rename(temp, file, error);
    if (error)
        throw std::runtime_error("cannot store the device id in " + file.string());
    return id;
}

std::string ResolveDeviceId(const Settings& settings) {
    if (!settings.device_id.empty())
        return settings.device_id;
    return LoadOrCreateDeviceId(settings.DataDir());
}

}  // namespace platform
