// Files from outside that the desktop and the server read, as fuzzing found them: a
// calibration file declaring a huge matrix, a feature cache file of a page with no features.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/host/host_camera_feeds.h"
#include "server/cloud/cloud_feature_cache.h"
#include "tests/support/tls_test_server.h"

namespace {

TEST(CalibrationFile, AMatrixOfAHugeOrUnreadableSizeIsRefusedBeforeItIsRead) {
    test_support::TempDir dir;
    const auto file = (dir.Path() / "camera.yml").string();
    const std::string head = "%YAML:1.0\ncamera_matrix: !!opencv-matrix\n   rows: ";
    const std::string tail =
        "\n   cols: 3\n   dt: d\n   data: [ 500., 0., 320., 0., 500., 240., 0., 0., 1. ]\n"
        "image_width: 640\nimage_height: 480\n";
    for (const char* rows : {";", "2000000000", "-3"}) {
        std::ofstream(file) << head << rows << tail;
        platform::CameraIntrinsics intrinsics;
        std::string error;
        EXPECT_FALSE(platform::LoadCameraCalibration(file, intrinsics, error)) << rows;
        EXPECT_NE(error.find("\"camera_matrix\" must be a 3x3 matrix"), std::string::npos) << error;
    }
    // A key with no name: OpenCV's reader throws a standard exception, not its own.
    std::ofstream(file) << "%YAML:1.0\ncamera_matrix: !!opencv-matrix\n   rows: 3\n   cols: 3\n"
                           "   dt: d\n   data: [ 500., 0., 320., 0., 500., 240., 0., 0., 1. ]\n"
                           "other: !!opencv-matrix\n   rows: 1\n   : tdd\n";
    platform::CameraIntrinsics intrinsics;
    std::string error;
    EXPECT_FALSE(platform::LoadCameraCalibration(file, intrinsics, error));
    EXPECT_NE(error.find("not a calibration file"), std::string::npos) << error;

    std::ofstream(file) << head << "3" << tail;
    ASSERT_TRUE(platform::LoadCameraCalibration(file, intrinsics, error)) << error;
    EXPECT_EQ(intrinsics.fx, 500.0);
    EXPECT_EQ(intrinsics.width, 640);
}

// OpenCV's YAML reader never returns on a document that ends before the file and is followed by
// a "-" line; each of these hung it. They are refused with an error text, and a well-formed file
// with comments, a byte order mark and a closing "..." still reads.
TEST(CalibrationFile, AYamlLayoutItsReaderCannotFinishIsRefused) {
    test_support::TempDir dir;
    const auto file = (dir.Path() / "camera.xml").string();
    const std::string matrix =
        "camera_matrix: !!opencv-matrix\n   rows: 3\n   cols: 3\n   dt: d\n"
        "   data: [ 500., 0., 320., 0., 500., 240., 0., 0., 1. ]\n"
        "image_width: 640\nimage_height: 480\n";
    for (const std::string& body : {
             std::string("%YAML:1.0\n   ws: 1\n1, -,\n"),    // indented first key
             "%YAML:1.0\n" + matrix + "...\n-x\n",           // content after the end
             std::string("%YAML:1.0\n--- {a: 1}\n-x, -\n"),  // a flow document
         }) {
        std::ofstream(file, std::ios::binary) << body;
        platform::CameraIntrinsics intrinsics;
        std::string error;
        EXPECT_FALSE(platform::LoadCameraCalibration(file, intrinsics, error)) << body;
        EXPECT_NE(error.find("not a calibration file"), std::string::npos) << error;
    }
    std::ofstream(file, std::ios::binary)
        << "\xEF\xBB\xBF%YAML:1.0\r\n---\n# from the desk camera\n"
        << matrix << "...\n\n";
    platform::CameraIntrinsics intrinsics;
    std::string error;
    ASSERT_TRUE(platform::LoadCameraCalibration(file, intrinsics, error)) << error;
    EXPECT_EQ(intrinsics.cx, 320.0);
}

TEST(FeatureCacheFile, APageWithNoFeaturesReadsBack) {
    test_support::TempDir dir;
    const auto file = dir.Path() / "blank.features";
    const std::string digest(64, 'a');
    server::CachedPageFeatures blank;
    blank.picture_size = {640, 480};
    server::WritePageFeatures(file, digest, blank);
    const auto read = server::ReadPageFeatures(file, digest);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->picture_size, cv::Size(640, 480));
    EXPECT_TRUE(read->features.points.empty());
}

}  // namespace
