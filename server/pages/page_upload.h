#pragma once
// A page picture an author uploads, read before anything else looks at it: its name and its
// bytes are outside input. The picture is decoded with the server's own JPEG and PNG readers
// (server/cloud/grey_picture.h), never trusted by its file name or declared type, and refused
// whole at the first fault with one plain sentence; nothing is written here.
//
//   const auto upload = server::ReadPageUpload(form_name, body);
//   if (!upload.refusal.empty()) reply(400, upload.refusal);

#include <opencv2/core.hpp>
#include <string>
#include <string_view>

namespace server {

struct PageUploadLimits {
    static constexpr std::size_t kMaxBytes = 8u << 20;  // 8 MiB
    static constexpr int kMaxSide = 4096;               // pixels, as the device database holds
    static constexpr int kMinSide = 64;
    static constexpr std::size_t kMaxNameBytes = 64;
};

struct PageUpload {
    std::string name;
    cv::Mat grey;         // 8-bit grey, as the tracker sees the page
    std::string refusal;  // "" when the upload is sound
};

// Page names become file names in the content folder: 1 to 64 letters, digits, '_', '-' or
// spaces (not first or last), so no name can climb out of the folder or hide a file.
bool IsPageName(std::string_view name);

PageUpload ReadPageUpload(std::string_view name, std::string_view bytes);

}  // namespace server
