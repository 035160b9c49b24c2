#pragma once
// Read-only access to a tenant's content folder (layout in docs/content-server.md). Every
// file a request names is looked up by a single safe name inside one allow-listed
// sub-folder, so no request can reach a file outside the folder. JSON replies may hold the
// placeholders "{{content_server}}", "{{share}}" and "{{account_site}}", replaced by the
// running server's base URLs, because the ports are only known once it listens.
//
// Lookups are cached: a file found inside the root is not resolved again, and a JSON document
// is parsed (and its placeholders expanded) once, both until the file changes (another
// inode, size, modification or change time), which one stat per request tells. The folder's
// own links are trusted to stay where they point while the server runs (it trusts its
// content folder). Thread-safe.
//
// Not for: writing; pages are published into the folder by server/pages/page_publisher.h,
// each file renamed into place whole, which the caches see as a new file.

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace server {

class ContentFolder {
  public:
    using Placeholders = std::map<std::string, std::string>;  // "{{name}}" -> text

    ContentFolder(std::filesystem::path root, Placeholders placeholders);

    // A name of one file: not empty, at most 200 bytes, no "/", "\\", NUL or control
    // characters, no "..", and not starting with ".".
    static bool IsSafeName(std::string_view name);

    // The path of `folder`/`name` when it is a regular file inside the root (symbolic links
    // resolved) and the name is safe, else nothing. For replies streamed from disk.
    std::optional<std::filesystem::path> Locate(std::string_view folder,
                                                std::string_view name) const;

    // Bytes of `folder`/`name` (folder is one of ours, name checked with IsSafeName), or
    // nothing when the name is unsafe or no such regular file exists inside the root.
    std::optional<std::string> ReadFile(std::string_view folder, std::string_view name) const;

    // The JSON document at `folder`/`name` with its placeholders expanded, or nothing when the
    // file is missing. A file that is not JSON throws std::runtime_error.
    std::optional<nlohmann::json> ReadJson(std::string_view folder, std::string_view name) const;
    // The same document, shared: parsed once and kept until its file changes (nullptr when
    // the file is missing). Equal pointers mean the same version of the file.
    std::shared_ptr<const nlohmann::json> SharedJson(std::string_view folder,
                                                     std::string_view name) const;

    // `text` with its placeholders replaced.
    std::string ExpandPlaceholders(std::string text) const;

    const std::filesystem::path& Root() const { return root_; }

    // Entries each cache holds at most (it starts again when full).
    static constexpr std::size_t kMaxCached = 20000;

  private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modified_ns = 0;
        std::int64_t changed_ns = 0;
        bool operator==(const Identity&) const = default;
    };
    struct Found {
        std::filesystem::path path;
        Identity identity;
    };
    struct Parsed {
        Identity identity;
        std::shared_ptr<const nlohmann::json> document;
    };

    std::optional<Found> Find(std::string_view folder, std::string_view name) const;
    void Expand(nlohmann::json& value) const;

    std::filesystem::path root_;
    std::filesystem::path real_root_;  // symbolic links resolved, once
    Placeholders placeholders_;
    mutable std::shared_mutex cache_mutex_;
    mutable std::unordered_map<std::string, Identity> inside_;  // path -> verified version
    mutable std::unordered_map<std::string, Parsed> parsed_;    // path -> document
};

}  // namespace server
