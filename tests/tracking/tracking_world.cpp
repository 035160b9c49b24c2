/*
 * Builds small target sets, turns them into xml and dat bytes through a temporary folder, and puts
 * those bytes where the scanner looks: on the simulated share, in the app's database folder, or
 * both. Storing and serving come before the scanner starts, and the camera goes on last.
 */
#include "tests/tracking/tracking_world.h"

#include <fstream>

#include "core/constant.h"
#include "core/pref_keys.h"
#include "scanner/app_manager.h"
#include "tests/support/files.h"
#include "tests/support/tls_test_server.h"

namespace tracking_test {
namespace {

// The temporary stream closes at the end of the statement, so the bytes are written out before the
// caller goes on.
void WriteFile(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

// The picture's 4 x 2 pixels take the 8 values listed, and keep the 2:1 shape of the 20 by 10
// target.
DeviceTarget Image(std::string name) {
    DeviceTarget target;
    target.name = std::move(name);
    target.width = 20.0f;
    target.height = 10.0f;
    target.picture = {4, 2, {0, 40, 80, 120, 160, 200, 240, 255}};
    return target;
}

std::vector<DeviceTarget> SampleTargets() {
    DeviceTarget mug;
    mug.name = "mug";
    mug.kind = devdb::TargetKind::Cylinder;
    mug.side_length = 9.5f;
    mug.top_diameter = 8.0f;
    mug.bottom_diameter = 7.25f;
    return {Image("page1"), mug, Image("page2")};
}

using test_support::ReadFile;

// A failed write is recorded without stopping the test. Both files are read into strings while the
// local folder still exists.
Pair MakePair(const std::vector<DeviceTarget>& targets) {
    test_support::TempDir folder;
    const std::string error = devdb::WriteDeviceDatabase(targets, folder.Path() / "pair");
    EXPECT_EQ(error, "");
    return {ReadFile(folder.Path() / "pair.xml"), ReadFile(folder.Path() / "pair.dat")};
}

void TrackingWorld::ServeShare(const std::string& timestamp, const Pair& pair) {
    world.web().Route(Constant::CYLINDER_TIMESTAMP, {.body = timestamp});
    world.web().Route(Constant::CYLINDER_DAT, {.body = pair.dat});
    world.web().Route(Constant::CYLINDER_XML, {.body = pair.xml});
}

// The folder is created first because opening an output stream does not create missing
// directories.
void TrackingWorld::StorePair(const std::string& timestamp, const Pair& pair) {
    fs::create_directories(DatabaseFolder());
    WriteFile(StoredXml(), pair.xml);
    WriteFile(StoredDat(), pair.dat);
    world.prefs().SetString(pref_keys::kTimeStamp, timestamp);
}

void TrackingWorld::StartScanner() {
    world.Start();
    Settle();
}

// Both sides get "ts-1" and the same bytes, so the stored pair already matches the share at start.
void TrackingWorld::StartWithLoadedTargets(const std::vector<DeviceTarget>& targets) {
    const Pair pair = MakePair(targets);
    StorePair("ts-1", pair);
    ServeShare("ts-1", pair);
    StartScanner();
    CameraOn();
}

int TrackingWorld::FoundCalls(const std::string& target) const {
    return world.log.Count("OnTrackingFound: " + target);
}

bool TrackingWorld::PipelineHoldsALostPage() const {
    return AppManager::Instance->isMarkerLost;
}

}  // namespace tracking_test
