#include "server/content/content_folder.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace server {

namespace {

constexpr size_t kMaxNameLength = 200;

// Whether `path` lies inside `root` once symbolic links are resolved.
bool Inside(const std::filesystem::path& root, const std::filesystem::path& path) {
    std::error_code error;
    const auto real_root = std::filesystem::canonical(root, error);
    if (error) {
        return false;
    }
    const auto real_path = std::filesystem::canonical(path, error);
    if (error) {
        return false;
    }
    auto root_part = real_root.begin();
    auto path_part = real_path.begin();
    for (; root_part != real_root.end(); ++root_part, ++path_part) {
        if (path_part == real_path.end() || *root_part != *path_part) {
            return false;
        }
    }
    return true;
}

}  // namespace

ContentFolder::ContentFolder(std::filesystem::path root, Placeholders placeholders)
    : root_(std::move(root)), placeholders_(std::move(placeholders)) {}

bool ContentFolder::IsSafeName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameLength || name.front() == '.' ||
        name.find("..") != std::string_view::npos) {
        return false;
    }
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f) {
            return false;
        }
    }
    return true;
}

std::optional<std::filesystem::path> ContentFolder::Locate(std::string_view folder,
                                                           std::string_view name) const {
    if (!IsSafeName(name)) {
        return std::nullopt;
    }
    const auto path = root_ / std::filesystem::path(folder) / std::filesystem::path(name);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) || !Inside(root_, path)) {
        return std::nullopt;
    }
    return path;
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
    const auto text = ReadFile(folder, name);
    if (!text) {
        return std::nullopt;
    }
    auto document = nlohmann::json::parse(*text, nullptr, false);
    if (document.is_discarded()) {
        throw std::runtime_error("content file " + std::string(folder) + "/" + std::string(name) +
                                 " is not JSON");
    }
    Expand(document);
    return document;
}

std::string ContentFolder::ExpandPlaceholders(std::string text) const {
    for (const auto& [placeholder, replacement] : placeholders_) {
        for (size_t at = text.find(placeholder); at != std::string::npos;
             at = text.find(placeholder, at + replacement.size())) {
            text.replace(at, placeholder.size(), replacement);
        }
    }
    return text;
}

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
