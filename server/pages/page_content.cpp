/*
 * Reads and replaces a page's marker record, and stores its video or bundle with the record
 * pointed at it. SavePageVideo and SavePageBundle fill in a ContentFile with the folder, limit,
 * check and record change that differ between them, and SaveContentFile runs the shared sequence.
 * There the upload is checked on disk under a hidden name, the changed record is checked in
 * memory, and then the content file and after it the record are put in place.
 */
#include "server/pages/page_content.h"

#include <fstream>
#include <functional>

#include "formats/cleaned_name.h"
#include "formats/gltf_bundle.h"
#include "server/check/content_check.h"
#include "server/check/media_probe.h"
#include "server/pages/device_database_install.h"
#include "server/pages/page_upload.h"

namespace server {

namespace fs = std::filesystem;

namespace {

// The name goes into the path as it is, so callers must have passed it through IsPageName.
fs::path RecordPath(const fs::path& content_dir, const std::string& name) {
    return content_dir / "markers" / (name + ".json");
}

}  // namespace

std::string PageVideoUrl(const std::string& name) {
    std::string url = "{{content_server}}Video/";
    for (const char c : name) {
        url += c == ' ' ? std::string("%20") : std::string(1, c);
    }
    return url + ".mp4";
}

std::optional<nlohmann::json> ReadPageRecord(const fs::path& content_dir, const std::string& name) {
    if (!IsPageName(name)) {
        return std::nullopt;
    }
    std::ifstream in(RecordPath(content_dir, name), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // Parsing without exceptions turns bad text into a discarded value. Any other JSON passes, an
    // array too, so callers test is_object before using fields.
    auto record = nlohmann::json::parse(in, nullptr, false);
    return record.is_discarded() ? std::nullopt : std::optional(std::move(record));
}

std::string SavePageRecord(const fs::path& content_dir, const std::string& name,
                           const std::string& text) {
    if (!IsPageName(name)) {
        return "no page is called that";
    }
    if (text.size() > PageContentLimits::kMaxRecordBytes) {
        return "the record is larger than 64 KiB";
    }
    const auto record = nlohmann::json::parse(text, nullptr, false);
    if (record.is_discarded() || !record.is_object()) {
        return "the record is not a JSON object";
    }
    if (const std::string problem = MarkerRecordProblem(text); !problem.empty()) {
        return problem;
    }
    std::error_code error;
    fs::create_directories(content_dir / "markers", error);
    // The record is written with its own indentation, so the size limit holds for the text sent,
    // not for the stored file.
    return ReplaceFileAtomically(RecordPath(content_dir, name), record.dump(2) + "\n");
}

namespace {

// One content file for a page: where it goes, how it is checked once written, and how the
// page's record is pointed at it.
struct ContentFile {
    fs::path folder;   // inside the content folder
    std::string file;  // its name there
    std::string what;  // "video", "bundle": for the refusals
    std::size_t max_bytes;
    std::function<std::string(const fs::path&)> problem;  // "" when the app can use it
    std::function<void(nlohmann::json&)> point_record;
};

std::string SaveContentFile(const fs::path& content_dir, const std::string& name,
                            const std::string& bytes, const ContentFile& content) {
    if (!IsPageName(name)) {
        return "no page is called that";
    }
    if (bytes.size() > content.max_bytes) {
        // Shifting by 20 bits turns bytes into MiB: 67108864 gives 64.
        return "the " + content.what + " is larger than " +
               std::to_string(content.max_bytes >> 20) + " MiB";
    }
    // Read before any upload is written, so a page without a record leaves no file to remove.
    auto record = ReadPageRecord(content_dir, name);
    if (!record || !record->is_object()) {
        return "publish the page first: it has no marker record";
    }
    std::error_code error;
    fs::create_directories(content.folder, error);
    // Checked where it is written, then renamed over the page's file.
    const fs::path checked = content.folder / ("." + content.file + ".upload");
    if (std::string written = ReplaceFileAtomically(checked, bytes); !written.empty()) {
        return written;
    }
    const auto refuse = [&](std::string why) {
        fs::remove(checked, error);
        return why;
    };
    if (std::string problem = content.problem(checked); !problem.empty()) {
        return refuse(std::move(problem));
    }
    content.point_record(*record);
    (*record)["active"] = 1;
    // The same text is checked here and written at the end, so no unchecked form of the record is
    // stored.
    const std::string text = record->dump(2) + "\n";
    if (const std::string problem = MarkerRecordProblem(text); !problem.empty()) {
        return refuse(problem);
    }
    // The content goes in before the record, so a record pointing at this file is not published
    // ahead of it.
    fs::rename(checked, content.folder / content.file, error);
    if (error) {
        // The message is complete before refuse runs, which matters because refuse reuses `error`
        // for the removal.
        return refuse("cannot put the " + content.what + " in place: " + error.message());
    }
    return ReplaceFileAtomically(RecordPath(content_dir, name), text);
}

// Points the record's content at `url` ("videoData.video_path" names a bundle too) as a page of
// `marker_type`.
void PointRecord(nlohmann::json& record, const std::string& url, const char* marker_type) {
    // Indexing adds a null entry when the field is missing; that, or any other non-object, becomes
    // an empty object. Other fields of an existing object are kept.
    nlohmann::json& video = record["videoData"];
    if (!video.is_object()) {
        video = nlohmann::json::object();
    }
    video["video_path"] = url;
    record["marker_type"] = marker_type;
}

// The page whose record already points at `url`, other than `name`; "" when none does.
std::string PageUsing(const fs::path& content_dir, const std::string& url,
                      const std::string& name) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(content_dir / "markers", error)) {
        const std::string other = entry.path().stem().string();
        // Also passes over files still being written, such as ".chapter 1.json.a1B2c3", whose
        // extension is not ".json".
        if (entry.path().extension() != ".json" || other == name) {
            continue;
        }
        const auto record = ReadPageRecord(content_dir, other);
        // The tests run in this order because indexing a const object needs the key to exist. The
        // null default makes a missing path compare unequal to `url`.
        if (record && record->is_object() && record->contains("videoData") &&
            (*record)["videoData"].is_object() &&
            (*record)["videoData"].value("video_path", nlohmann::json()) == url) {
            return other;
        }
    }
    return "";
}

}  // namespace

// Different page names can clean to the same address; SavePageBundle refuses such a clash.
std::string PageBundleUrl(const std::string& name) {
    return "{{content_server}}assetbundle_android/" + core::CleanedCloudAssetName(name);
}

std::string SavePageVideo(const fs::path& content_dir, const std::string& name,
                          const std::string& bytes) {
    return SaveContentFile(
        content_dir, name, bytes,
        {content_dir / "Video", name + ".mp4", "video", PageContentLimits::kMaxVideoBytes,
         [](const fs::path& file) {
             const std::string problem = ProbeMp4Video(file);
             return problem.empty() ? problem : "the video cannot be played: " + problem;
         },
         [&](nlohmann::json& record) { PointRecord(record, PageVideoUrl(name), "video"); }});
}

std::string SavePageBundle(const fs::path& content_dir, const std::string& name,
                           const std::string& bytes) {
    // A name that is no page's gives an empty file here and skips both checks, so SaveContentFile
    // refuses it in its usual words.
    const std::string file = IsPageName(name) ? core::CleanedCloudAssetName(name) : "";
    if (IsPageName(name) && file.empty()) {
        return "a page with a 3D bundle needs a letter, digit or '_' in its name";
    }
    if (IsPageName(name)) {
        // Without this, the upload would overwrite the other page's model. The page's own record
        // is skipped, so uploading a new bundle for the same page is allowed.
        if (const std::string other = PageUsing(content_dir, PageBundleUrl(name), name);
            !other.empty()) {
            return "the bundle file \"" + file + "\" is already page \"" + other +
                   "\"'s: rename one of the pages";
        }
    }
    return SaveContentFile(
        content_dir, name, bytes,
        {content_dir / "assetbundle_android", file, "bundle", PageContentLimits::kMaxBundleBytes,
         [&](const fs::path& path) -> std::string {
             const auto bundle = content3d::OpenBundle(path);
             if (!bundle) {
                 return "the bundle cannot be opened by the app: " + bundle.Error();
             }
             // Looked up by the page's name as given, not by the cleaned file name.
             if (!bundle->FindNode(name)) {
                 std::string offered;
                 for (const std::string& asset : bundle->AssetNames()) {
                     offered += (offered.empty() ? "" : ", ") + ("\"" + asset + "\"");
                 }
                 return "the bundle has no model named \"" + name +
                        "\" (the app loads the page's own name); it offers " +
                        (offered.empty() ? std::string("none") : offered);
             }
             return "";
         },
         [&](nlohmann::json& record) { PointRecord(record, PageBundleUrl(name), "3d"); }});
}

}  // namespace server
