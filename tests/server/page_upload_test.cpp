// Page pictures authors upload: sound ones are read as the tracker sees them, hostile ones are
// refused with one plain sentence.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "server/pages/page_upload.h"
#include "tools/feed/page_art.h"

namespace server_test {
namespace {

// Builds picture files in memory and passes them with a page name to server::ReadPageUpload, which
// answers with a refusal text or a grey picture. This helper encodes in the format named by the
// extension and returns the bytes as a string, which may contain NULs. Sound files must come back
// with an empty refusal. The refused ones are mostly made by cutting, extending or patching such
// encoded files, so that each differs from a sound upload in one known way.
std::string Encoded(const char* extension, const cv::Mat& picture) {
    std::vector<unsigned char> bytes;
    cv::imencode(extension, picture, bytes);
    return {bytes.begin(), bytes.end()};
}

// A PNG whose header declares `width` x `height` over one tiny compressed block: the shape of a
// decompression bomb, a few dozen bytes that would unpack to gigabytes.
std::string PngDeclaring(std::uint32_t width, std::uint32_t height) {
    const std::string small = Encoded(".png", cv::Mat(8, 8, CV_8U, cv::Scalar(128)));
    std::string bomb = small;
    for (int i = 0; i < 4; ++i) {
        // In a PNG the width fills bytes 16 to 19 and the height bytes 20 to 23, highest byte
        // first: 60000 is 0xEA60, stored as 00 00 EA 60. The header's checksum keeps its old
        // value, so the size must be judged before the file is treated as damaged.
        bomb[static_cast<std::size_t>(16 + i)] = static_cast<char>((width >> (24 - 8 * i)) & 0xff);
        bomb[static_cast<std::size_t>(20 + i)] = static_cast<char>((height >> (24 - 8 * i)) & 0xff);
    }
    return bomb;
}

TEST(PageUpload, APngOrJpegPageIsReadInGrey) {
    const cv::Mat page = lumora::feed::MakePageArt("upload_page");
    for (const char* extension : {".png", ".jpg"}) {
        SCOPED_TRACE(extension);
        // The name mixes capitals, digits, a space, a hyphen and an underscore, which covers every
        // kind of character a name may hold.
        const auto upload = server::ReadPageUpload("Chapter 2 page-4_b", Encoded(extension, page));
        EXPECT_EQ(upload.refusal, "");
        EXPECT_EQ(upload.name, "Chapter 2 page-4_b");
        // JPEG is lossy, so the size and the single 8-bit channel are compared, not the pixel
        // values.
        EXPECT_EQ(upload.grey.size(), page.size());
        EXPECT_EQ(upload.grey.type(), CV_8U);
    }
}

TEST(PageUpload, HostileUploadsAreRefusedWithAPlainReason) {
    const cv::Mat page = lumora::feed::MakePageArt("upload_page");
    const std::string png = Encoded(".png", page);
    const std::string jpeg = Encoded(".jpg", page);
    const std::string kName =
        "a page name is 1 to 64 letters, digits, '_', '-' or spaces (not at either end)";
    struct Case {
        const char* what;
        std::string name;
        std::string bytes;
        std::string refusal;
    };
    // Bad names come with a sound PNG, so only the name can cause the refusal. 0x80000000 is one
    // more than a 32-bit int can hold; as an int it would turn negative and pass a simple upper
    // limit. The first 33 bytes of a PNG are its 8-byte signature and 25-byte header chunk, and
    // the last 12 are its end chunk, so only the middle is noise. The explicit length 9 keeps the
    // NUL and what follows; without it the name would be just "page".
    const std::vector<Case> cases = {
        {"a GIF", "page", "GIF89a\x01\x00\x01\x00", "the picture is not a PNG or JPEG file"},
        {"a web page named .png", "page", "<html><script>alert(1)</script>",
         "the picture is not a PNG or JPEG file"},
        {"a zip bomb", "page", std::string("PK\x03\x04", 4) + std::string(4096, '\0'),
         "the picture is not a PNG or JPEG file"},
        {"huge dimensions", "page", PngDeclaring(60000, 60000),
         "the picture is larger than 4096 pixels on a side"},
        {"a side past the int range", "page", PngDeclaring(0x80000000u, 16),
         "the picture is larger than 4096 pixels on a side"},
        {"a PNG with a zip after it", "page", png + std::string("PK\x03\x04", 4) + "payload",
         "the picture has data after its end"},
        {"a JPEG with a script after it", "page", jpeg + "<script>alert(1)</script>",
         "the picture has data after its end"},
        {"a cut-off PNG", "page", png.substr(0, png.size() / 2),
         "the picture is damaged and cannot be read"},
        {"a PNG of noise after its header", "page",
         png.substr(0, 33) + std::string(200, 'x') + png.substr(png.size() - 12),
         "the picture is damaged and cannot be read"},
        {"too small", "page", Encoded(".png", cv::Mat(20, 20, CV_8U, cv::Scalar(0))),
         "the picture is smaller than 64 pixels on a side"},
        {"nothing", "page", "", "no picture was sent"},
        {"a name climbing out", "../../share/KorvexDeviceData", png, kName},
        {"a name with a folder", "pages/a", png, kName},
        {"a hidden name", ".htaccess", png, kName},
        {"an empty name", "", png, kName},
        {"a name with a NUL", std::string("page\0.png", 9), png, kName},
        {"a name with a leading space", " page", png, kName},
        {"a name too long", std::string(65, 'a'), png, kName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto upload = server::ReadPageUpload(c.name, c.bytes);
        EXPECT_EQ(upload.refusal, c.refusal);
        // A refused upload must not hand out a picture either, even where the bytes were sound and
        // only the name was wrong.
        EXPECT_TRUE(upload.grey.empty());
    }
}

}  // namespace
}  // namespace server_test
