#pragma once
// Read-only access to a tenant's content folder (layout in docs/content-server.md). Every
// file a request names is looked up by a single safe name inside one allow-listed
// sub-folder, so no request can reach a file outside the folder. JSON replies may hold the
// placeholders "{{content_server}}", "{{share}}" and "{{account_site}}", replaced by the
// running server's base URLs, because the ports are only known once it listens.
//
// Not for: writing; the server never changes its content folder.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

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

    // `text` with its placeholders replaced.
    std::string ExpandPlaceholders(std::string text) const;

    const std::filesystem::path& Root() const { return root_; }

  private:
    void Expand(nlohmann::json& value) const;

    std::filesystem::path root_;
    Placeholders placeholders_;
};

}  // namespace server
