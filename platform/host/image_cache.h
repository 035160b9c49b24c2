#pragma once
// The image loader's cache on disk: one file per picture address in a folder of the data
// folder, named by the SHA-256 of the address (64 hex digits + ".img"), so no address can
// name a path of its own. Each file holds the time it was fetched and the picture's bytes as
// downloaded; it is written to a temporary file and renamed into place, so a crash never
// leaves a torn entry. Times are seconds on the caller's clock (the loader gives the
// calendar's), and an entry is good while it is younger than the lifetime asked for.
//
// Not for: the asset cache (content3d) or the device database (tracking).

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

class ImageCache {
  public:
    explicit ImageCache(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // The bytes kept for `url` when fetched less than `lifetime_seconds` before `now`.
    std::optional<std::string> Fresh(std::string_view url, double lifetime_seconds,
                                     double now) const;
    // Keeps `bytes` for `url`, fetched at `now`; false (and nothing kept) when the folder cannot
    // hold it.
    bool Keep(std::string_view url, std::span<const std::byte> bytes, double now) const;
    // Forgets `url` (an entry that no longer decodes).
    void Forget(std::string_view url) const;

    // The file that holds `url`.
    std::filesystem::path EntryFile(std::string_view url) const;

  private:
    std::filesystem::path folder_;
};

}  // namespace platform
