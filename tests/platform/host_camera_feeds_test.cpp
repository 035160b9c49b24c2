// The desktop's camera sources as the tracker sees them: a video file through FFmpeg (frame
// colours, its rate, its end, rewinding), a folder of numbered pictures in every format it
// takes, and a webcam's two pixel layouts (YUYV, Motion-JPEG) turned into grey and RGB.

#include "platform/host/host_camera_feeds.h"
#include "platform/host/v4l2_camera_feed.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/scenario/scenario_session.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The pixel at the centre of a frame, and what the frame says its grey is there.
struct Centre {
    int r, g, b, grey;
};

// Both sides are widened before the multiplication, so the product is formed in size_t and
// compares with vector sizes without a sign mismatch.
std::size_t Pixels(const CameraFrame& frame) {
    return static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
}

Centre CentreOf(const CameraFrame& frame) {
    // Rows lie without gaps, so a 64x48 frame has its centre at 24 * 64 + 32 = 1568 in grey and at
    // three times that, 4704, in rgb.
    const auto at = static_cast<std::size_t>((frame.height / 2) * frame.width + frame.width / 2);
    return {frame.rgb[at * 3], frame.rgb[at * 3 + 1], frame.rgb[at * 3 + 2], frame.grey[at]};
}

// The sizes are asserted first because CentreOf indexes both buffers unchecked. A failed ASSERT
// leaves only this helper, and the calling test goes on.
void ExpectColour(const CameraFrame& frame, int r, int g, int b, int tolerance) {
    ASSERT_EQ(frame.rgb.size(), Pixels(frame) * 3);
    ASSERT_EQ(frame.grey.size(), Pixels(frame));
    const Centre centre = CentreOf(frame);
    EXPECT_NEAR(centre.r, r, tolerance);
    EXPECT_NEAR(centre.g, g, tolerance);
    EXPECT_NEAR(centre.b, b, tolerance);
    // The BT.601 luma weights: 200, 40, 90 gives 59.8 + 23.48 + 10.26 = 93.54. The expectation
    // comes from the wanted colour, not the one read, so a wrong grey shows even where the RGB is
    // right.
    EXPECT_NEAR(centre.grey, 0.299 * r + 0.587 * g + 0.114 * b, tolerance);
}

// ASSERT needs a void function, so failures here are only recorded. The result is null when no
// feed could be made, which callers must check before use; a feed whose Open failed is still
// returned.
std::unique_ptr<CameraFeed> Opened(const std::string& source) {
    std::string error;
    auto feed = MakeHostCameraFeed(source, error);
    EXPECT_TRUE(feed) << error;
    if (feed) {
        EXPECT_TRUE(feed->Open(error)) << error;
    }
    return feed;
}

// Frame n of the clip is one flat colour: red 25 n, green 255 - 25 n, blue 128, 10 a second.
TEST(VideoFileFeed, ReadsEveryFrameInColourAtTheFilesRateAndRewinds) {
    const fs::path clip = fs::path(LUMORA_SOURCE_DIR) / "tests/data/video/colours.mp4";
    auto feed = Opened("file:" + clip.string());
    ASSERT_TRUE(feed);
    EXPECT_DOUBLE_EQ(feed->DeclaredFps(), 10.0);
    for (int n = 0; n < 10; ++n) {
        const auto frame = feed->Read();
        ASSERT_TRUE(frame) << "frame " << n;
        EXPECT_EQ(frame->number, n);
        EXPECT_EQ(frame->width, 64);
        EXPECT_EQ(frame->height, 48);
        // Frame 4, for example, should be 100, 155, 128. Lossy video needs some tolerance, but 6
        // stays well below the 25 between neighbouring frames, so a skipped or repeated frame
        // still fails.
        ExpectColour(*frame, 25 * n, 255 - 25 * n, 128, 6);
    }
    EXPECT_FALSE(feed->Read());
    // Rewinding is tried after the end was reached, and the frame numbers must start from 0 again
    // along with the pictures.
    ASSERT_TRUE(feed->Rewind());
    const auto first = feed->Read();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->number, 0);
    ExpectColour(*first, 0, 255, 128, 6);
}

TEST(VideoFileFeed, SaysWhyAFileCannotBeOpened) {
    app::ScratchDir dir("camera_file");
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // feed opens the file.
    std::ofstream(dir.Path() / "not_a_video.mp4") << "<html>not a video</html>";
    for (const auto& [file, reason] :
         {std::pair{"missing.mp4", "no video file at"}, {"not_a_video.mp4", "cannot open file:"}}) {
        std::string error;
        auto feed = MakeHostCameraFeed("file:" + (dir.Path() / file).string(), error);
        // Making the feed succeeds even for a missing file; the failure belongs to Open, which
        // fills in the reason.
        ASSERT_TRUE(feed);
        EXPECT_FALSE(feed->Open(error));
        EXPECT_NE(error.find(reason), std::string::npos) << error;
        EXPECT_FALSE(feed->IsOpen());
    }
}

TEST(PictureFolderFeed, ReadsEachFormatInTheOrderOfTheNumbersInTheNames) {
    app::ScratchDir dir("camera_folder");
    // BGR, as OpenCV writes them; the feed hands out RGB.
    const cv::Mat colour(24, 32, CV_8UC3, cv::Scalar(90, 40, 200));
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    struct Case {
        const char* name;
        const cv::Mat& picture;
    };
    // The names are out of order on purpose, and 9 against 10 tells numeric order from text order,
    // which would put frame_10 first.
    const Case cases[] = {{"frame_10.png", colour},
                          {"frame_9.jpg", colour},
                          {"frame_11.bmp", colour},
                          {"frame_12.ppm", colour},
                          {"frame_13.pgm", grey}};
    for (const Case& c : cases)
        ASSERT_TRUE(cv::imwrite((dir.Path() / c.name).string(), c.picture)) << c.name;
    std::ofstream(dir.Path() / "notes_14.txt") << "not a picture, not read";
    auto feed = Opened("folder:" + dir.Path().string());
    ASSERT_TRUE(feed);
    const int expected_grey = grey.at<std::uint8_t>(0, 0);
    for (const char* name : {"frame_9.jpg", "frame_10.png", "frame_11.bmp", "frame_12.ppm"}) {
        const auto frame = feed->Read();
        ASSERT_TRUE(frame) << name;
        EXPECT_EQ(frame->width, 32);
        EXPECT_EQ(frame->height, 24);
        SCOPED_TRACE(name);
        // JPEG loses a little colour and gets 4; the other formats are lossless, and 1 covers the
        // rounding of grey.
        ExpectColour(*frame, 200, 40, 90, std::string(name).ends_with(".jpg") ? 4 : 1);
    }
    const auto last = feed->Read();
    ASSERT_TRUE(last);
    // A single-channel picture comes out with red, green and blue all equal to its grey, and since
    // the luma weights add up to 1 the expected grey is that same value.
    ExpectColour(*last, expected_grey, expected_grey, expected_grey, 1);
    EXPECT_FALSE(feed->Read());
}

TEST(PictureFolderFeed, EndsAtAPictureOfAnotherSizeOrOneThatDoesNotDecode) {
    app::ScratchDir dir("camera_folder_end");
    cv::imwrite((dir.Path() / "f1.png").string(), cv::Mat(24, 32, CV_8UC3, cv::Scalar(1, 2, 3)));
    cv::imwrite((dir.Path() / "f2.png").string(), cv::Mat(48, 64, CV_8UC3, cv::Scalar(1, 2, 3)));
    std::ofstream(dir.Path() / "f3.png") << "not a picture";
    auto feed = Opened("folder:" + dir.Path().string());
    ASSERT_TRUE(feed);
    EXPECT_TRUE(feed->Read());
    // f2 is 64x48 after the 32x24 of f1, so the feed ends there although the picture itself is
    // sound.
    EXPECT_FALSE(feed->Read());
    ASSERT_TRUE(feed->Rewind());
    fs::remove(dir.Path() / "f2.png");
    std::string error;
    // The same feed is opened again with f2 gone, so the read after f1 now meets f3, whose content
    // is no picture.
    ASSERT_TRUE(feed->Open(error)) << error;
    EXPECT_TRUE(feed->Read());
    EXPECT_FALSE(feed->Read());
}

TEST(WebcamFrames, YuyvTurnsIntoRgbAndGreyAndRowsMayBePadded) {
    // Pure red in BT.601's studio range, two pixels per four bytes; each row padded to 24 bytes.
    constexpr int kWidth = 8;
    constexpr int kHeight = 4;
    constexpr int kStride = 24;
    // The filler makes a reader that ignores the stride fail: with rows taken as 16 bytes, the
    // centre pixel would start at byte 2 * 16 + 4 * 2 = 40, which is padding of the second row.
    std::vector<std::uint8_t> bytes(kStride * kHeight, 0xEE);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth / 2; ++x) {
            std::uint8_t* pair = &bytes[static_cast<std::size_t>(y * kStride + x * 4)];
            // The order is Y, U, Y, V, with both pixels sharing U and V. The grey must be
            // stretched to full range: red's is about 76, and the raw Y of 81 would miss the
            // tolerance of 3.
            pair[0] = 81, pair[1] = 90, pair[2] = 81, pair[3] = 240;
        }
    }
    const auto frame = FrameFromYuyv(bytes, kWidth, kHeight, kStride);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, kWidth);
    EXPECT_EQ(frame->height, kHeight);
    ExpectColour(*frame, 255, 0, 0, 3);
    // The last row needs no padding; one byte short of its pixels is too few.
    const std::size_t needed = kStride * (kHeight - 1) + kWidth * 2;
    // That is 24 * 3 + 16 = 88 of the 96 bytes.
    EXPECT_TRUE(FrameFromYuyv(std::span(bytes).first(needed), kWidth, kHeight, kStride));
    EXPECT_FALSE(FrameFromYuyv(std::span(bytes).first(needed - 1), kWidth, kHeight, kStride));
    EXPECT_FALSE(FrameFromYuyv(bytes, kWidth, kHeight, kWidth));  // a stride shorter than a row
    EXPECT_FALSE(FrameFromYuyv(bytes, 7, kHeight, kStride));      // half a pixel pair
}

TEST(WebcamFrames, MotionJpegDecodesWithinItsSizeLimit) {
    std::vector<std::uint8_t> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", cv::Mat(48, 64, CV_8UC3, cv::Scalar(90, 40, 200)), jpeg));
    const auto frame = FrameFromJpeg(jpeg, 64, 48);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 64);
    EXPECT_EQ(frame->height, 48);
    ExpectColour(*frame, 200, 40, 90, 4);
    // The size passed in is an upper bound: 64x48 fits exactly above, and one column less refuses
    // the same bytes.
    EXPECT_FALSE(FrameFromJpeg(jpeg, 63, 48));
    // Twenty bytes start like a JPEG but stop before any picture data.
    EXPECT_FALSE(FrameFromJpeg(std::span(jpeg).first(20), 64, 48));
    const std::vector<std::uint8_t> not_jpeg(100, 7);
    EXPECT_FALSE(FrameFromJpeg(not_jpeg, 64, 48));
}

TEST(WebcamFeed, ANodeThatIsNoCameraIsRefusedWithItsName) {
    // /dev/null exists and can be opened, so the refusal has to come from finding that it is no
    // video device.
    auto feed = MakeV4l2CameraFeed("/dev/null");
    std::string error;
    EXPECT_FALSE(feed->Open(error));
    EXPECT_NE(error.find("v4l2:/dev/null"), std::string::npos) << error;
    EXPECT_FALSE(feed->IsOpen());
    EXPECT_FALSE(feed->Read());
}

}  // namespace
}  // namespace platform
