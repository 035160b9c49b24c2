#pragma once
// A published page's content: its marker record ("markers/NAME.json", what get-marker-info
// answers for it), its video ("Video/NAME.mp4") or its 3D bundle
// ("assetbundle_android/<cleaned name>"), set by an author from the dashboard. A record is taken
// only when the app's own readers read it (server/check/content_check.h), a video only when the
// check's MP4 reader finds a video track the player decodes, and a bundle only when the app's
// bundle reader opens it and finds the model the app will ask it for (the page's own name);
// each file is written beside and renamed into place, so readers never see half of one.
//
//   if (auto problem = server::SavePageVideo(content, "chapter 1", bytes); !problem.empty())
//       reply(400, problem);

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace server {

struct PageContentLimits {
    static constexpr std::size_t kMaxRecordBytes = 64 * 1024;
    static constexpr std::size_t kMaxVideoBytes = 64u << 20;   // 64 MiB
    static constexpr std::size_t kMaxBundleBytes = 64u << 20;  // the app's own bundle limit
};

// The address of a page's video in records and cloud metadata: "{{content_server}}Video/" and
// the name with its spaces as "%20" (the only character of a page name a URL cannot hold).
std::string PageVideoUrl(const std::string& name);

// The address of a page's 3D bundle: "{{content_server}}assetbundle_android/" and the name
// cleaned as the app cleans asset names (letters, digits and '_' kept, lower-cased), the file
// the app's cloud metadata would also name.
std::string PageBundleUrl(const std::string& name);

// The record as stored (placeholders such as "{{content_server}}" kept), or nothing when the
// page has none or it is not JSON.
std::optional<nlohmann::json> ReadPageRecord(const std::filesystem::path& content_dir,
                                             const std::string& name);

// Replaces the page's record with `text`; "" when saved, else why it was refused.
std::string SavePageRecord(const std::filesystem::path& content_dir, const std::string& name,
                           const std::string& text);

// Stores `bytes` as the page's video and points its record at it, switched on: "" when
// saved, else why it was refused (nothing is left behind then).
std::string SavePageVideo(const std::filesystem::path& content_dir, const std::string& name,
                          const std::string& bytes);

// Stores `bytes` as the page's 3D bundle and points its record at it, as a "3d" page switched
// on: "" when saved, else why it was refused (nothing is left behind then). The bundle must
// offer a model named exactly as the page, the object the app loads from it.
std::string SavePageBundle(const std::filesystem::path& content_dir, const std::string& name,
                           const std::string& bytes);

}  // namespace server
