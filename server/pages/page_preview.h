#pragma once
// A preview of a published page: the reader's screen as the app shows it once its camera sees
// the page, drawn by the app's own renderer. The server does not link the app (its package
// carries only what it serves with), so it runs the app's programs from the folder they are
// installed in: lumora-make-camera-feed films the page lying in front of the camera, and
// `lumora run` plays a reader who opens the scanner and points the camera at it, against this
// server, and keeps a picture of the screen three seconds later (video decoded for real, a 3D
// model downloaded and placed, the page's buttons drawn).
//
//   const std::string problem = server::RenderPagePreview(
//       {.programs = "/usr/bin", .app_settings = settings_json, .work_dir = scratch},
//       "chapter 1", grey, previews / "chapter 1.png");
//
// Only fixed arguments and files of its own folder reach the programs (no shell); each run is
// bounded in time and killed past it.

#include <chrono>
#include <filesystem>
#include <string>

#include <opencv2/core.hpp>

namespace server {

struct PreviewPrograms {
    // Where `lumora` and `lumora-make-camera-feed` are; "" = previews are not drawn.
    std::filesystem::path programs{};
    std::string app_settings{};        // the app's settings for this server (JSON)
    std::filesystem::path work_dir{};  // a folder of the server's own for the runs' files
    std::chrono::seconds time_limit{120};
};

// Why previews cannot be drawn with `programs`, "" when they can.
std::string PreviewUnavailable(const PreviewPrograms& programs);

// The grey picture of the page as published (the device database's or the cloud page's);
// empty when the page is not published.
cv::Mat PublishedPicture(const std::filesystem::path& content_dir, const std::string& name);

// Draws the preview of the page `name` (its grey picture as published) into `png`: "" when
// written, else why not (nothing is written then).
std::string RenderPagePreview(const PreviewPrograms& programs, const std::string& name,
                              const cv::Mat& grey, const std::filesystem::path& png);

}  // namespace server
