/*
 * Finds files by folder and name, proves that they lie inside the root, and parses JSON with its
 * placeholders filled in. Each lookup goes through Find, which takes a fresh stat and uses the
 * resulting identity to decide whether a cached answer still holds. Locate and ReadFile use the
 * path it yields; SharedJson adds a second cache of parsed documents, and ReadJson copies from
 * that. Both caches share cache_mutex_, read under a shared lock and written under an exclusive
 * one, with the file work done outside it.
 */
#include "server/content/content_folder.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace server {

namespace {

constexpr size_t kMaxNameLength = 200;

// Whether `path` lies inside `real_root` (already resolved) once symbolic links are resolved.
bool Inside(const std::filesystem::path& real_root, const std::filesystem::path& path) {
    std::error_code error;
    // An empty root has no parts, so the loop below would run zero times and accept every path.
    if (real_root.empty()) {
        return false;
    }
    const auto real_path = std::filesystem::canonical(path, error);
    if (error) {
        return false;
    }
    auto root_part = real_root.begin();
    auto path_part = real_path.begin();
    // Compares whole path parts, not characters: with root /srv/content, the path
    // /srv/content-old/a is rejected at "content-old", though it begins with the same text.
    for (; root_part != real_root.end(); ++root_part, ++path_part) {
        if (path_part == real_path.end() || *root_part != *path_part) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Joins both fields so that two changes within one second still differ: 1 s and 500000000 ns give
// 1500000000. The cast comes first so the multiplication is done in 64 bits.
std::int64_t Nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// The caller must hold the cache's mutex exclusively. A full cache is emptied before the insert,
// so it never exceeds kMaxCached, and dropped entries are simply worked out again when next asked
// for.
template <class Map, class Value>
void Keep(Map& cache, const std::string& key, Value value) {
    if (cache.size() >= ContentFolder::kMaxCached) {
        cache.clear();
    }
    cache.insert_or_assign(key, std::move(value));
}

// A root that cannot be resolved gives an empty path instead of an exception, and Inside then
// refuses every file.
std::filesystem::path RealRoot(const std::filesystem::path& root) {
    std::error_code error;
    auto real = std::filesystem::canonical(root, error);
    return error ? std::filesystem::path() : real;
}

// real_root_ is computed from the member root_, since the parameter has already been moved from;
// this relies on root_ being declared first. The root is resolved only here, so it must exist by
// now.
ContentFolder::ContentFolder(std::filesystem::path root, Placeholders placeholders)
    : root_(std::move(root)), real_root_(RealRoot(root_)), placeholders_(std::move(placeholders)) {}

bool ContentFolder::IsSafeName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameLength || name.front() == '.' ||
        name.find("..") != std::string_view::npos) {
        return false;
    }
    for (const char c : name) {
        // Where char is signed, the bytes of a non-ASCII UTF-8 name are negative and would count
        // as below 0x20; the cast keeps such names allowed.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f) {
            return false;
        }
    }
    return true;
}

// Only the name is checked, so the folder must come from the program and not from a request.
std::optional<ContentFolder::Found> ContentFolder::Find(std::string_view folder,
                                                        std::string_view name) const {
    if (!IsSafeName(name)) {
        return std::nullopt;
    }
    Found found{root_ / std::filesystem::path(folder) / std::filesystem::path(name), {}};
    struct stat info {};
    // stat follows symbolic links, so the type and the identity are those of the target file. It
    // runs on every lookup, which is how a change is noticed despite the caches.
    if (::stat(found.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    // A file renamed into place normally shows up by its inode, and an edit in place by its size
    // or times. The change time also catches an edit whose modification time was set back.
    found.identity = {info.st_dev, info.st_ino, static_cast<std::int64_t>(info.st_size),
                      Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim)};
    const std::string key = found.path.native();
    {
        std::shared_lock lock(cache_mutex_);
        if (const auto known = inside_.find(key);
            known != inside_.end() && known->second == found.identity) {
            return found;
        }
    }
    // Resolving the path touches the disk for its parts, so it happens without the lock and only
    // for a path or version not yet verified. Refusals are not cached.
    if (!Inside(real_root_, found.path)) {
        return std::nullopt;
    }
    std::unique_lock lock(cache_mutex_);
    Keep(inside_, key, found.identity);
    return found;
}

std::optional<std::filesystem::path> ContentFolder::Locate(std::string_view folder,
                                                           std::string_view name) const {
    auto found = Find(folder, name);
    if (!found) {
        return std::nullopt;
    }
    return std::move(found->path);
}

std::optional<std::string> ContentFolder::ReadFile(std::string_view folder,
                                                   std::string_view name) const {
    const auto path = Locate(folder, name);
    if (!path) {
        return std::nullopt;
    }
    std::ifstream in(*path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

std::optional<nlohmann::json> ContentFolder::ReadJson(std::string_view folder,
                                                      std::string_view name) const {
    const auto document = SharedJson(folder, name);
    if (!document) {
        return std::nullopt;
    }
    // Copies the whole document, which lets the caller change it; SharedJson avoids that cost for
    // read-only use.
    return *document;
}

// The identity is taken before the file is read. If the file is replaced in between, the newer
// content is stored under the older identity, the next lookup sees a mismatch, and the file is
// parsed again.
std::shared_ptr<const nlohmann::json> ContentFolder::SharedJson(std::string_view folder,
                                                                std::string_view name) const {
    const auto found = Find(folder, name);
    if (!found) {
        return nullptr;
    }
    const std::string key = found->path.native();
    {
        std::shared_lock lock(cache_mutex_);
        if (const auto known = parsed_.find(key);
            known != parsed_.end() && known->second.identity == found->identity) {
            return known->second.document;
        }
    }
    std::ifstream in(found->path, std::ios::binary);
    if (!in) {
        return nullptr;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    auto document = nlohmann::json::parse(std::move(bytes).str(), nullptr, false);
    // With exceptions turned off, the parser reports bad input as a discarded value. The throw
    // comes before Keep, so a broken file is not cached and is tried again on the next request.
    if (document.is_discarded()) {
        throw std::runtime_error("content file " + std::string(folder) + "/" + std::string(name) +
                                 " is not JSON");
    }
    // Must happen before the document becomes const and shared, as other threads may read it from
    // then on.
    Expand(document);
    auto shared = std::make_shared<const nlohmann::json>(std::move(document));
    std::unique_lock lock(cache_mutex_);
    Keep(parsed_, key, Parsed{found->identity, shared});
    return shared;
}

std::string ContentFolder::ExpandPlaceholders(std::string text) const {
    for (const auto& [placeholder, replacement] : placeholders_) {
        // The search resumes after the inserted text, so a replacement that contains its own
        // placeholder cannot loop for ever. Replacing the 9 characters of "{{share}}" at position
        // 0 with 20 others continues the search at 20.
        for (size_t at = text.find(placeholder); at != std::string::npos;
             at = text.find(placeholder, at + replacement.size())) {
            text.replace(at, placeholder.size(), replacement);
        }
    }
    return text;
}

// Walks arrays and objects to any depth and rewrites string values only; object keys, numbers,
// booleans and null stay as they are.
void ContentFolder::Expand(nlohmann::json& value) const {
    if (value.is_string()) {
        value = ExpandPlaceholders(value.get<std::string>());
    } else if (value.is_structured()) {
        for (auto& child : value) {
            Expand(child);
        }
    }
}

}  // namespace server
