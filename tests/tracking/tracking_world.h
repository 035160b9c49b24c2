#pragma once
// The tracking tests' world: the scanner scene on the simulated phone with the share's device
// database pair served from the rebrand share, and helpers to store a pair, start the scanner with
// the camera on and count pipeline calls.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "devdb/device_database.h"
#include "tests/support/files.h"
#include "tests/support/world.h"

namespace tracking_test {

namespace fs = std::filesystem;
using devdb::DeviceTarget;
using platform::TargetStatus;

// page1 (image), mug (cylinder: side 9.5, top 8, bottom 7.25), page2 (image).
std::vector<DeviceTarget> SampleTargets();
DeviceTarget Image(std::string name);

struct Pair {
    std::string xml;
    std::string dat;
};
// A file's bytes ("" when missing).
using test_support::ReadFile;

// The pair's bytes as the maker writes them.
Pair MakePair(const std::vector<DeviceTarget>& targets);

// How many components of type T the object carries.
template <class T>
std::size_t CountComponents(const engine::GameObject& object) {
    std::size_t count = 0;
    for (const auto& component : object.components())
        count += dynamic_cast<const T*>(component.get()) != nullptr;
    return count;
}

class TrackingWorld : public ::testing::Test {
  protected:
    fs::path DatabaseFolder() const { return world.app->DataDir() / "Database"; }
    fs::path StoredXml() const { return DatabaseFolder() / "DeviceData.xml"; }
    fs::path StoredDat() const { return DatabaseFolder() / "DeviceData.dat"; }

    // The share answers the timestamp and the pair.
    void ServeShare(const std::string& timestamp, const Pair& pair);
    // A pair and its timestamp as an earlier run left them.
    void StorePair(const std::string& timestamp, const Pair& pair);

    // Loads the scanner and runs frames until the tracker has started and the share has
    // answered.
    void StartScanner();
    // StartScanner with the stored pair equal to the share's, then the AR camera on.
    void StartWithLoadedTargets(const std::vector<DeviceTarget>& targets = SampleTargets());
    void CameraOn() { world.Call("StartTracker.Start_Tracker"); }
    void Settle() { world.Advance(0.5); }

    platform::SimArTracker& tracker() { return world.device().tracker; }
    void See(const std::string& target, TargetStatus status) {
        tracker().SetStatus(target, status);
    }

    // AppManager.OnTrackingFound calls for the target, as its log shows them.
    int FoundCalls(const std::string& target) const;
    // AppManager.OnTrackingLost ran since the last found page.
    bool PipelineHoldsALostPage() const;

    test_support::World world;
};

}  // namespace tracking_test
