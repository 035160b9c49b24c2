#include "server/check/content_check.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "content3d/gltf_bundle.h"
#include "core/records.h"
#include "core/social_groups.h"
#include "devdb/device_database.h"
#include "menus/menu_entries.h"
#include "server/accounts/account_book.h"
#include "server/check/media_probe.h"

namespace server {

namespace {

namespace fs = std::filesystem;

// Reads one file's text and says what is wrong with it ("" when nothing).
using TextCheck = std::function<std::string(const std::string&)>;
// Says what is wrong with the file at a path.
using FileCheck = std::function<std::string(const fs::path&)>;

class Checker {
  public:
    explicit Checker(fs::path root) : root_(std::move(root)) {}

    void Text(const std::string& relative, const TextCheck& check, bool required) {
        const fs::path path = root_ / relative;
        std::error_code error;
        if (!fs::exists(path, error)) {
            if (required) {
                problems_.push_back({relative, "missing"});
            }
            return;
        }
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        if (!in) {
            problems_.push_back({relative, "cannot be read"});
            return;
        }
        Note(relative, check(text.str()));
    }

    void File(const std::string& relative, const FileCheck& check) {
        Note(relative, check(root_ / relative));
    }

    // Every regular file directly in `folder` (sorted), *.md notes skipped.
    void Folder(const std::string& folder, const std::function<void(const std::string&)>& each) {
        std::error_code error;
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root_ / folder, error)) {
            if (entry.is_regular_file() && entry.path().extension() != ".md") {
                names.push_back(entry.path().filename().string());
            }
        }
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            each(folder + "/" + name);
        }
    }

    const fs::path& Root() const { return root_; }
    std::vector<ContentProblem> Problems() && { return std::move(problems_); }

  private:
    void Note(const std::string& relative, std::string reason) {
        if (!reason.empty()) {
            problems_.push_back({relative, std::move(reason)});
        }
    }

    fs::path root_;
    std::vector<ContentProblem> problems_;
};

std::string JsonProblem(const std::string& text, nlohmann::json* document = nullptr) {
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded()) {
        return "not JSON";
    }
    if (!parsed.is_object()) {
        return "not a JSON object";
    }
    if (document) {
        *document = std::move(parsed);
    }
    return "";
}

std::string MarkerProblem(const std::string& text) {
    if (auto problem = JsonProblem(text); !problem.empty()) {
        return problem;
    }
    const auto info = ReadMarkerInfo(text);
    if (!info) {
        return "marker info the app cannot read: " + info.Error();
    }
    const auto groups = ReadSocialGroups(text);
    if (!groups) {
        return "social groups the app cannot read: " + groups.error;
    }
    return "";
}

std::string MenuProblem(const std::string& text, std::string_view key) {
    if (auto problem = JsonProblem(text); !problem.empty()) {
        return problem;
    }
    std::vector<std::string> names, links, colors;
    if (menus::ReadMenuEntries(text, key, {names, links, colors}) ==
        menus::MenuReadOutcome::Stopped) {
        return "a menu entry the app cannot read (each needs \"name\", \"link\" and \"color\")";
    }
    return "";
}

std::string VersionProblem(const std::string& text) {
    nlohmann::json document;
    if (auto problem = JsonProblem(text, &document); !problem.empty()) {
        return problem;
    }
    if (!document.contains("version") || !document["version"].is_string()) {
        return "no \"version\" text";
    }
    return "";
}

std::string AccountsProblem(const fs::path& file) {
    try {
        AccountBook::Load(file);
        return "";
    } catch (const std::exception& error) {
        return error.what();
    }
}

std::string DeviceDatabaseProblem(const fs::path& xml) {
    std::error_code error;
    if (!fs::exists(xml, error)) {
        return "missing";
    }
    const auto load = devdb::LoadDeviceDatabase(xml);
    return load ? "" : "device database the tracker refuses: " + load.Error();
}

std::string BundleProblem(const fs::path& file) {
    const auto bundle = content3d::OpenBundle(file);
    return bundle ? "" : "asset bundle the app cannot open: " + bundle.Error();
}

std::string PictureProblem(const std::string& bytes) {
    return ProbePicture(bytes);
}

}  // namespace

std::vector<ContentProblem> CheckContentFolder(const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        return {{folder.string(), "not a folder"}};
    }
    Checker check(folder);
    check.File("accounts.json", AccountsProblem);
    check.Folder("markers",
                 [&](const std::string& file) { check.Text(file, MarkerProblem, true); });
    check.Text(
        "markerless.json",
        [](const std::string& text) {
            if (auto problem = JsonProblem(text); !problem.empty()) {
                return problem;
            }
            const auto data = ReadMarkerlessData(text);
            return data ? std::string() : "catalogue the app cannot read: " + data.Error();
        },
        false);
    check.Text(
        "menus/main_menu.json",
        [](const std::string& text) { return MenuProblem(text, "mainMenu"); }, false);
    check.Text(
        "menus/side_menu.json",
        [](const std::string& text) { return MenuProblem(text, "sideMenu"); }, false);
    const auto notification_list = [](const std::string& text) { return JsonProblem(text); };
    check.Text("notifications/default.json", notification_list, false);
    check.Folder("notifications/devices",
                 [&](const std::string& file) { check.Text(file, notification_list, true); });
    check.Text("version.json", VersionProblem, false);
    check.Text(
        "share/timestamp.txt",
        [](const std::string& text) {
            return text.empty() ? std::string("empty (the app compares it with the last one)")
                                : std::string();
        },
        false);
    if (fs::exists(folder / "share/KorvexDeviceData.xml", error) ||
        fs::exists(folder / "share/KorvexDeviceData.dat", error)) {
        check.File("share/KorvexDeviceData.xml", DeviceDatabaseProblem);
    }
    for (const char* bundles : {"assetbundle_android", "assetbundle_android/2019"}) {
        check.Folder(bundles, [&](const std::string& file) { check.File(file, BundleProblem); });
    }
    check.Folder("Video", [&](const std::string& file) { check.File(file, ProbeMp4Video); });
    for (const char* pictures : {"notification_images", "thumbnails"}) {
        check.Folder(pictures,
                     [&](const std::string& file) { check.Text(file, PictureProblem, true); });
    }
    return std::move(check).Problems();
}

}  // namespace server
