#include "server/pages/page_content.h"

#include <fstream>

#include "server/check/content_check.h"
#include "server/check/media_probe.h"
#include "server/pages/device_database_install.h"
#include "server/pages/page_upload.h"

namespace server {

namespace fs = std::filesystem;

namespace {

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
    return ReplaceFileAtomically(RecordPath(content_dir, name), record.dump(2) + "\n");
}

std::string SavePageVideo(const fs::path& content_dir, const std::string& name,
                          const std::string& bytes) {
    if (!IsPageName(name)) {
        return "no page is called that";
    }
    if (bytes.size() > PageContentLimits::kMaxVideoBytes) {
        return "the video is larger than 64 MiB";
    }
    auto record = ReadPageRecord(content_dir, name);
    if (!record || !record->is_object()) {
        return "publish the page first: it has no marker record";
    }
    const fs::path videos = content_dir / "Video";
    std::error_code error;
    fs::create_directories(videos, error);
    // Probed where it is written, then renamed over the page's video.
    const fs::path probed = videos / ("." + name + ".mp4.upload");
    if (std::string written = ReplaceFileAtomically(probed, bytes); !written.empty()) {
        return written;
    }
    if (std::string problem = ProbeMp4Video(probed); !problem.empty()) {
        fs::remove(probed, error);
        return "the video cannot be played: " + problem;
    }
    nlohmann::json& video = (*record)["videoData"];
    if (!video.is_object()) {
        video = nlohmann::json::object();
    }
    video["video_path"] = PageVideoUrl(name);
    (*record)["marker_type"] = "video";
    (*record)["active"] = 1;
    const std::string text = record->dump(2) + "\n";
    if (const std::string problem = MarkerRecordProblem(text); !problem.empty()) {
        fs::remove(probed, error);
        return problem;
    }
    fs::rename(probed, videos / (name + ".mp4"), error);
    if (error) {
        fs::remove(probed, error);
        return "cannot put the video in place: " + error.message();
    }
    return ReplaceFileAtomically(RecordPath(content_dir, name), text);
}

}  // namespace server
