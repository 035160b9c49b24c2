#pragma once
// Checks a tenant's content folder before it is published: every file the server serves is
// read as the server and the app will read it, and each bad file is named with the reason.
//
//   for (const auto& problem : server::CheckContentFolder("demo/tenant"))
//       std::cout << problem.file << ": " << problem.reason << "\n";
//
// What is read: accounts.json (as the server loads it); markers/*.json (marker info with its
// social groups; the video or bundle each names must be in the folder), markerless.json (each
// item's thumbnail and bundle too), menus/*.json, notifications (default and per device),
// version.json (required; as the app reads the replies); the device database pair (as the tracker
// loads it) and share/timestamp.txt; asset bundles (as the downloader opens them); videos (an MP4
// container with a video track in a codec the player decodes); pictures (PNG or JPEG with a
// size). Files named *.md are notes for authors and are skipped.
//
// Not for: the server's start (it only requires the folder to be there and readable).

#include <filesystem>
#include <string>
#include <vector>

namespace server {

struct ContentProblem {
    std::string file;    // relative to the content folder, e.g. "markers/robot_3d.json"
    std::string reason;  // e.g. "not JSON: ..."
};

// Why the app could not read `text` as a marker record (marker info and its social groups),
// "" when it can.
std::string MarkerRecordProblem(const std::string& text);

// Problems in file order of the layout above; empty when the folder is sound.
std::vector<ContentProblem> CheckContentFolder(const std::filesystem::path& folder);

}  // namespace server
