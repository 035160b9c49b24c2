/*
 * Keeps downloaded pictures on disk, one file per address, with the fetch time in a text line
 * ahead of the bytes. Keep writes an entry, Fresh hands its bytes back while they are young
 * enough, and Forget deletes it; the three meet only through EntryFile, which gives an address the
 * same path each time. No index is held in memory, so a missing or malformed file simply reads as
 * no entry.
 */
#include "platform/host/image_cache.h"

#include <openssl/evp.h>

#include <array>
#include <charconv>
#include <fstream>
#include <system_error>

namespace platform {
namespace {

namespace fs = std::filesystem;

// First line of an entry: this word, a space, the fetch time, a newline; the bytes follow.
constexpr std::string_view kEntryHeader = "lumora-image ";

std::string Sha256Hex(std::string_view text) {
    // SHA-256 fills 32 of these bytes and `length` says so; each byte becomes two digits, high
    // half first, so 0xAF gives "af".
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 0x0F]);
    }
    return hex;
}

std::optional<std::string> ReadWhole(const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    if (error)
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // A file that ends before the size read above fails here, so a partial entry is not returned.
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        return std::nullopt;
    return bytes;
}

}  // namespace

fs::path ImageCache::EntryFile(std::string_view url) const {
    return folder_ / (Sha256Hex(url) + ".img");
}

std::optional<std::string> ImageCache::Fresh(std::string_view url, double lifetime_seconds,
                                             double now) const {
    const auto entry = ReadWhole(EntryFile(url));
    if (!entry || !entry->starts_with(kEntryHeader))
        return std::nullopt;
    const std::size_t line_end = entry->find('\n');
    if (line_end == std::string::npos)
        return std::nullopt;
    double fetched = 0.0;
    const char* first = entry->data() + kEntryHeader.size();
    const char* last = entry->data() + line_end;
    const auto [end, error] = std::from_chars(first, last, fetched);
    if (error != std::errc() || end != last)
        return std::nullopt;
    // Fetched at 1000 with a lifetime of 60, an entry serves at 1059 (age 59) but not at 1060. A
    // negative age, as after a clock set back, counts as stale too.
    const double age = now - fetched;
    if (age < 0.0 || age >= lifetime_seconds)
        return std::nullopt;
    return entry->substr(line_end + 1);
}

bool ImageCache::Keep(std::string_view url, std::span<const std::byte> bytes, double now) const {
    std::error_code error;
    fs::create_directories(folder_, error);
    const fs::path file = EntryFile(url);
    fs::path temp = file;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        std::array<char, 32> stamp{};
        const auto written = std::to_chars(stamp.data(), stamp.data() + stamp.size(), now);
        out << kEntryHeader << std::string_view(stamp.data(), written.ptr) << '\n';
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // The flush brings out a failed open or a full disk before the rename, so an earlier entry
        // for the address stays in place.
        if (!out.flush()) {
            fs::remove(temp, error);
            return false;
        }
    }
    fs::rename(temp, file, error);
    if (error) {
        fs::remove(temp, error);
        return false;
    }
    return true;
}

void ImageCache::Forget(std::string_view url) const {
    std::error_code ignored;
    fs::remove(EntryFile(url), ignored);
}

}  // namespace platform
