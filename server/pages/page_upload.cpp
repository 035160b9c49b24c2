/*
 * Turns an uploaded name and its bytes into either a checked grey picture or a refusal.
 * ReadPageUpload goes through the name, the byte count, the file signature, the file's end and the
 * declared size, and only then decodes. The helpers read raw PNG and JPEG bytes without decoding
 * them. Later steps index into the bytes on the strength of earlier ones, so the order must stay.
 */
#include "server/pages/page_upload.h"

#include <algorithm>
#include <cstdint>

#include "server/cloud/grey_picture.h"

namespace server {

namespace {

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

// The caller must make sure that four bytes exist from `at`. The cast keeps a byte such as 0x89
// from being sign-extended where char is signed, which would set the upper bits of the value.
std::uint32_t BigEndian32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// Where the PNG's chunks end (just past IEND and its CRC), or npos when they do not end.
std::size_t PngEnd(std::string_view bytes) {
    std::size_t at = kPngSignature.size();
    while (at + 12 <= bytes.size()) {
        // Held in 64 bits so that at + 12 + length cannot wrap: a length of 0xFFFFFFFF puts next
        // far past the end, and the file is refused.
        const std::uint64_t length = BigEndian32(bytes, at);
        const std::string_view type = bytes.substr(at + 4, 4);
        const std::uint64_t next = at + 12 + length;
        if (next > bytes.size()) {
            return std::string_view::npos;
        }
        if (type == "IEND") {
            return static_cast<std::size_t>(next);
        }
        at = static_cast<std::size_t>(next);
    }
    return std::string_view::npos;
}

// At least four bytes, so that taking the last two in ReadPageUpload cannot underflow.
bool IsJpeg(std::string_view bytes) {
    return bytes.size() >= 4 && bytes.substr(0, 3) == "\xFF\xD8\xFF";
}

}  // namespace

bool IsPageName(std::string_view name) {
    if (name.empty() || name.size() > PageUploadLimits::kMaxNameBytes || name.front() == ' ' ||
        name.back() == ' ') {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == ' ';
    });
}

PageUpload ReadPageUpload(std::string_view name, std::string_view bytes) {
    PageUpload upload;
    const auto refuse = [&](std::string why) {
        upload.refusal = std::move(why);
        upload.grey.release();
        return upload;
    };
    if (!IsPageName(name)) {
        return refuse(
            "a page name is 1 to 64 letters, digits, '_', '-' or spaces (not at either end)");
    }
    upload.name = std::string(name);
    if (bytes.empty()) {
        return refuse("no picture was sent");
    }
    if (bytes.size() > PageUploadLimits::kMaxBytes) {
        return refuse("the picture is larger than 8 MiB");
    }
    const bool png = bytes.substr(0, kPngSignature.size()) == kPngSignature;
    if (!png && !IsJpeg(bytes)) {
        return refuse("the picture is not a PNG or JPEG file");
    }
    // A file that is a picture and something else (an archive or a page appended) is refused:
    // what is published is the picture alone.
    if (png && (bytes.size() < 33 || bytes.substr(12, 4) != "IHDR" ||
                PngEnd(bytes) == std::string_view::npos)) {
        // 33 bytes are the signature (8) and a whole IHDR chunk (4 + 4 + 13 + 4), so the width at
        // 16 and the height at 20 can be read below.
        return refuse("the picture is damaged and cannot be read");
    }
    if (png ? PngEnd(bytes) != bytes.size() : bytes.substr(bytes.size() - 2) != "\xFF\xD9") {
        return refuse("the picture has data after its end");
    }
    const cv::Size declared = png ? cv::Size(static_cast<int>(BigEndian32(bytes, 16)),
                                             static_cast<int>(BigEndian32(bytes, 20)))
                                  : JpegSize(bytes);
    // A PNG side of 2^31 or more turns negative in the cast to int. Testing the declared size
    // first keeps a huge picture from being decoded at all.
    if (declared.width > PageUploadLimits::kMaxSide ||
        declared.height > PageUploadLimits::kMaxSide || declared.width < 0 || declared.height < 0) {
        return refuse("the picture is larger than 4096 pixels on a side");
    }
    upload.grey = DecodeGreyPicture(bytes, PageUploadLimits::kMaxSide);
    if (upload.grey.empty()) {
        return refuse("the picture is damaged and cannot be read");
    }
    if (upload.grey.cols < PageUploadLimits::kMinSide ||
        upload.grey.rows < PageUploadLimits::kMinSide) {
        return refuse("the picture is smaller than 64 pixels on a side");
    }
    return upload;
}

}  // namespace server
