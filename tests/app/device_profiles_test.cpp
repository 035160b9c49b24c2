// Device profiles: each world has exactly one implementation per device interface, the profile
// picks and the simulated phone fills the rest, and only the chosen implementations are pumped.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/app_world.h"
#include "app/desktop/desktop_devices.h"
#include "app/scripted_devices.h"
#include "platform/device_choice.h"
#include "platform/host/host_web.h"
#include "tests/support/tls_test_server.h"

namespace app {
namespace {

// Builds whole app worlds under different device profiles and checks two things for each: which
// object answers for an interface, and which objects are pumped. Services are compared by address,
// so a test proves that the very object it expects was installed and not just one of the same
// type. The first test works below that level, on the choice object that refuses double and
// incomplete choices. The worlds take their devices from outside, so in each test the data folder
// and devices are declared before the world.
bool IsPumped(AppWorld& world, const engine::Pumpable& service) {
    const auto& pumped = world.runtime.services().Pumped();
    return std::find(pumped.begin(), pumped.end(), &service) != pumped.end();
}

platform::Settings SettingsIn(const test_support::TempDir& data) {
    platform::Settings settings = platform::Settings::Defaults();
    // Just the path goes into the settings, so the caller's TempDir has to live as long as the
    // world that uses it.
    settings.data_dir = data.Path().string();
    return settings;
}

TEST(DeviceChoice, AnInterfaceIsChosenOnceAndNoneIsLeftOpen) {
    platform::SimDeviceSet phone([] { return 0.0; });
    platform::DeviceChoice choice;
    choice.Use<platform::Web>(phone.web);
    try {
        // The very same object is refused too: the rule is one choice per interface, whatever is
        // passed the second time.
        choice.Use<platform::Web>(phone.web);
        // FAIL returns from the test and throws nothing, so the catch below cannot swallow it.
        FAIL() << "a second web client was accepted";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(),
                     "the device profile chose two implementations of Web; choose one");
    }
    choice.Use<platform::Device>(phone.device);
    engine::Services services;
    try {
        // Web and Device are chosen by now and the others are open, so the error must list the
        // open ones and leave Web out.
        choice.Install(services);
        FAIL() << "installed with interfaces open";
    } catch (const std::logic_error& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("no implementation of ArTracker, ArGroundPlane, VideoPlayer"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("Web"), std::string::npos) << text;
    }
    // The check for open interfaces has to come before the first installation; otherwise Web would
    // already be in the services when the error is thrown.
    EXPECT_FALSE(services.Has<platform::Web>()) << "nothing is installed from a half choice";
}

TEST(DeviceProfiles, ScriptedWorldRunsOnTheSimulatedPhoneAlone) {
    test_support::TempDir data;
    AppWorld world(SettingsIn(data));
    const engine::Services& services = world.runtime.services();
    EXPECT_EQ(&services.Get<platform::Web>(), &world.device.web);
    EXPECT_EQ(&services.Get<platform::ArTracker>(), &world.device.tracker);
    EXPECT_EQ(&services.Get<platform::Reachability>(), &world.device.reachability);
    EXPECT_TRUE(IsPumped(world, world.device.web));
    EXPECT_TRUE(IsPumped(world, world.device.video));
    // The real counterparts are not even created in this world, so all four pointers stay null.
    EXPECT_FALSE(world.network || world.images || world.real_video || world.vision);
}

TEST(DeviceProfiles, WithTheRealWebTheSimulatedStandInsNeitherServeNorRun) {
    test_support::TempDir data;
    platform::HostWeb web;
    AppWorld world(SettingsIn(data), &web, WorldTracker::Vision);
    const engine::Services& services = world.runtime.services();
    EXPECT_EQ(&services.Get<platform::Web>(), &web);
    // Stops the test here if one is null, as the lines below dereference network and compare
    // against the other two.
    ASSERT_TRUE(world.network && world.images && world.vision);
    EXPECT_EQ(&services.Get<platform::Reachability>(), &world.network->Probe());
    EXPECT_EQ(&services.Get<platform::ImageLoader>(), world.images.get());
    EXPECT_EQ(&services.Get<platform::ArTracker>(), world.vision.get());
    // A simulated device that was replaced must not be pumped, or it would go on running beside
    // the real one.
    EXPECT_FALSE(IsPumped(world, world.device.web));
    EXPECT_FALSE(IsPumped(world, world.device.reachability));
    // The simulated tracker is the camera tracker's state: it still runs, under it.
    EXPECT_TRUE(IsPumped(world, world.device.tracker));
    EXPECT_TRUE(IsPumped(world, world.device.video)) << "videos stay scripted unless asked";
}

TEST(DeviceProfiles, TheWindowPumpsNoSimulatedVideoPushOrTracker) {
    test_support::TempDir data;
    const platform::Settings settings = SettingsIn(data);
    AppWorld* made = nullptr;
    // The devices need a clock before the world that owns the time exists. The lambda reads made
    // by reference, so it gives 0.0 until the pointer is set below and the world's own time from
    // then on.
    DesktopDevices devices(settings, [&made] { return made ? made->runtime.time().Now() : 0.0; },
                           {});
    AppWorld world(settings, devices);
    made = &world;
    const engine::Services& services = world.runtime.services();
    EXPECT_EQ(&services.Get<platform::Web>(), &devices.web);
    EXPECT_EQ(&services.Get<platform::VideoPlayer>(), &devices.video);
    EXPECT_EQ(&services.Get<platform::ArTracker>(), &devices.tracker);
    EXPECT_EQ(&services.Get<platform::PushMessaging>(), &devices.push);
    EXPECT_EQ(&services.Get<platform::Browser>(), &devices.browser);
    EXPECT_EQ(&services.Get<platform::Audio>(), &devices.audio);
    // The devices have different types, so each is cast to the common base to fit in one list.
    for (const engine::Pumpable* idle :
         {static_cast<const engine::Pumpable*>(&world.device.video),
          static_cast<const engine::Pumpable*>(&world.device.push),
          static_cast<const engine::Pumpable*>(&world.device.tracker),
          static_cast<const engine::Pumpable*>(&world.device.reachability),
          static_cast<const engine::Pumpable*>(&world.device.web)})
        EXPECT_FALSE(IsPumped(world, *idle));
    EXPECT_TRUE(IsPumped(world, devices.video));
    EXPECT_TRUE(IsPumped(world, devices.tracker));
    EXPECT_TRUE(IsPumped(world, world.device.ground_plane)) << "the floor stays simulated";
}

}  // namespace
}  // namespace app
