/*
 * Walks a content folder in a fixed order and gathers problems instead of stopping at the first.
 * CheckContentFolder drives a Checker, which finds and reads the files and passes their text or
 * path to small check functions. Each of those returns a reason, or an empty string when it finds
 * nothing wrong, and the Checker turns reasons into entries. Records that name other files are
 * followed up through the same Checker, so one record can add several entries. The order of the
 * calls is the order of the report.
 */
#include "server/check/content_check.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "devdb/device_database.h"
#include "formats/cleaned_name.h"
#include "formats/gltf_bundle.h"
#include "formats/menu_entries.h"
#include "formats/records.h"
#include "formats/social_groups.h"
#include "server/accounts/account_book.h"
#include "server/check/media_probe.h"

namespace server {

namespace {

namespace fs = std::filesystem;

// Reads one file's text and says what is wrong with it ("" when nothing).
using TextCheck = std::function<std::string(const std::string&)>;
// Says what is wrong with the file at a path.
using FileCheck = std::function<std::string(const fs::path&)>;

// Collects the problems of one run. Check functions signal success with an empty string, which
// Note drops, so callers can pass any result on without testing it.
class Checker {
  public:
    explicit Checker(fs::path root) : root_(std::move(root)) {}

    // The required flag decides only whether absence is reported; an optional file that exists is
    // checked in full.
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
        // Tests the input stream, not the string stream: a failed open shows here, while an empty
        // file sets the failure bit only on the output side and still reaches the check as empty
        // text.
        if (!in) {
            problems_.push_back({relative, "cannot be read"});
            return;
        }
        Note(relative, check(text.str()));
    }

    // Does not test that the file exists; the check gets the path and has to deal with absence
    // itself.
    void File(const std::string& relative, const FileCheck& check) {
        Note(relative, check(root_ / relative));
    }

    // Every regular file directly in `folder` (sorted), *.md notes skipped.
    void Folder(const std::string& folder, const std::function<void(const std::string&)>& each) {
        std::error_code error;
        std::vector<std::string> names;
        // With the error code passed in, a folder that is absent gives an empty loop instead of an
        // exception, so folders are optional. Subfolders are not entered.
        for (const auto& entry : fs::directory_iterator(root_ / folder, error)) {
            if (entry.is_regular_file() && entry.path().extension() != ".md") {
                names.push_back(entry.path().filename().string());
            }
        }
        // Directory order is unspecified; sorting keeps the report the same from run to run.
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            each(folder + "/" + name);
        }
    }

    // A record's URL that names a file of this folder ("{{content_server}}Video/a.mp4"): the
    // file must be there, and the name may not climb out of the folder. URLs of other hosts and
    // empty ones name nothing here.
    void Named(const std::string& record, const std::string& url) {
        constexpr std::string_view kThisServer = "{{content_server}}";
        if (url.rfind(kThisServer, 0) != 0) {
            return;
        }
        std::string name = url.substr(kThisServer.size());
        // Cuts a query or fragment, so "Video/a.mp4?v=2" is looked up as "Video/a.mp4".
        name = name.substr(0, name.find_first_of("?#"));
        // Normalising first brings hidden climbs to the front: "Video/../../x" becomes "../x",
        // while "Video/../a.mp4" becomes "a.mp4" and stays inside.
        const fs::path relative = fs::path(name).lexically_normal();
        // Must precede the test below, since an empty path has no first component to dereference.
        if (name.empty()) {
            Note(record, "names no file: \"" + url + "\"");
            return;
        }
        if (relative.is_absolute() || *relative.begin() == "..") {
            Note(record, "names a file outside the content folder: \"" + url + "\"");
            return;
        }
        std::error_code error;
        // A folder of that name is reported as missing too, because only a regular file counts.
        if (!fs::is_regular_file(root_ / relative, error)) {
            Note(record, "names " + relative.generic_string() + ", which is missing");
        }
    }

    const fs::path& Root() const { return root_; }
    // Callable only on an expiring Checker, since it moves the list out.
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

// Parsing runs with exceptions off, so bad input comes back as a discarded value. The document is
// filled only on success; callers that need just the verdict leave it null.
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

}  // namespace

std::string MarkerRecordProblem(const std::string& text) {
    if (auto problem = JsonProblem(text); !problem.empty()) {
        return problem;
    }
    const auto info = ReadMarkerInfo(text);
    if (!info) {
        return "marker info the app cannot read: " + info.Error();
    }
    // Only whether the lists can be read matters here; the values are thrown away.
    std::vector<std::string> platform_ids, platforms, urls;
    const auto groups = ReadSocialLists(text, {platform_ids, platforms, urls});
    if (!groups) {
        return "social groups the app cannot read: " + groups.error;
    }
    return "";
}

namespace {

std::string MenuProblem(const std::string& text, std::string_view key) {
    if (auto problem = JsonProblem(text); !problem.empty()) {
        return problem;
    }
    std::vector<std::string> names, links, colors;
    // Stopped is the one outcome reported; any other passes.
    if (menus::ReadMenuEntryLists(text, key, {names, links, colors}).outcome ==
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
    // The contains test has to come first, because indexing a non-const document with an absent
    // key would insert a null.
    if (!document.contains("version") || !document["version"].is_string()) {
        return "no \"version\" text";
    }
    return "";
}

// Load treats an absent file as an empty book, so absence is not reported here. The catch takes
// std::exception to cover both malformed JSON and a too low iteration count.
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
    check.Folder("markers", [&](const std::string& file) {
        check.Text(
            file,
            [&](const std::string& text) {
                auto problem = MarkerRecordProblem(text);
                // Reads the record again to get at its links, and only once it is known to be
                // readable, so info holds a value. Named adds its findings directly, apart from
                // the reason returned below.
                if (problem.empty()) {
                    const auto info = ReadMarkerInfo(text);
                    check.Named(file, (*info)->videoData.video_path);
                    check.Named(file, (*info)->assets_url);
                }
                return problem;
            },
            true);
    });
    check.Text(
        "markerless.json",
        [&](const std::string& text) {
            if (auto problem = JsonProblem(text); !problem.empty()) {
                return problem;
            }
            const auto data = ReadMarkerlessData(text);
            if (!data) {
                return "catalogue the app cannot read: " + data.Error();
            }
            for (const auto& item : data->list.markerless) {
                check.Named("markerless.json", item.thumbnail);
                // The item holds only a bundle name, so the full URL is built here, letting Named
                // apply the same path and existence tests as for the thumbnail.
                check.Named("markerless.json", "{{content_server}}assetbundle_android/2019/" +
                                                   core::CleanedName(item.assetbundle));
            }
            return std::string();
        },
        false);
    check.Text(
        "menus/main_menu.json",
        [](const std::string& text) { return MenuProblem(text, "mainMenu"); }, false);
    check.Text(
        "menus/side_menu.json",
        [](const std::string& text) { return MenuProblem(text, "sideMenu"); }, false);
    // The lambda is needed because a default argument is not part of a function's type:
    // JsonProblem itself takes two parameters and would not fit TextCheck.
    const auto notification_list = [](const std::string& text) { return JsonProblem(text); };
    check.Text("notifications/default.json", notification_list, false);
    check.Folder("notifications/devices",
                 [&](const std::string& file) { check.Text(file, notification_list, true); });
    check.Text("version.json", VersionProblem, true);
    check.Text(
        "share/timestamp.txt",
        [](const std::string& text) {
            return text.empty() ? std::string("empty (the app compares it with the last one)")
                                : std::string();
        },
        false);
    // Either half triggers the check, so a lone .dat is reported as a missing XML, while a folder
    // with neither passes.
    if (fs::exists(folder / "share/KorvexDeviceData.xml", error) ||
        fs::exists(folder / "share/KorvexDeviceData.dat", error)) {
        check.File("share/KorvexDeviceData.xml", DeviceDatabaseProblem);
    }
    // The 2019 folder is listed separately because Folder does not descend; in the parent's
    // listing it is skipped as not a regular file.
    for (const char* bundles : {"assetbundle_android", "assetbundle_android/2019"}) {
        check.Folder(bundles, [&](const std::string& file) { check.File(file, BundleProblem); });
    }
    check.Folder("Video", [&](const std::string& file) { check.File(file, ProbeMp4Video); });
    // Pictures go through Text because their probe takes the bytes, whereas the bundle and video
    // probes take a path.
    for (const char* pictures : {"notification_images", "thumbnails"}) {
        check.Folder(pictures,
                     [&](const std::string& file) { check.Text(file, PictureProblem, true); });
    }
    return std::move(check).Problems();
}

}  // namespace server
