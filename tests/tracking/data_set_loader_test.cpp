// The device-database loader: when the pair is fetched, how it is stored, when it is loaded,
// and what every target a load brings carries afterwards.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "core/constant.h"
#include "core/pref_keys.h"
#include "engine/scene_manager.h"
#include "tests/support/tls_test_server.h"
#include "tests/tracking/tracking_world.h"
#include "tracking/ar_target_behaviour.h"
#include "tracking/custom_trackable_event_handler.h"
#include "tracking/device_pair_install.h"
#include "tracking/dynamic_data_set_loader.h"
#include "tracking/hide_target_preview.h"

namespace tracking_test {
namespace {

// Judges a run by what it leaves behind: the requests the simulated web recorded, the log, and the
// stored timestamp. ShareRequests keeps the sending order and drops other URLs, so a test can
// compare the whole sequence with an expected list.
class DataSetLoader : public TrackingWorld {
  protected:
    std::vector<std::string> ShareRequests() {
        std::vector<std::string> urls;
        for (const auto& request : world.web().Requests()) {
            if (request.url == Constant::CYLINDER_TIMESTAMP ||
                request.url == Constant::CYLINDER_DAT || request.url == Constant::CYLINDER_XML)
                urls.push_back(request.url);
        }
        return urls;
    }
    // A load that fails does not write this line, so the count is of successful loads over the
    // whole life of the world, not since the last start.
    int Loads() const { return world.log.Count("LoadDataSet loaded"); }
    std::string StoredTimeStamp() { return world.prefs().GetString(pref_keys::kTimeStamp); }
};

TEST_F(DataSetLoader, FirstRunFetchesTheDatThenTheXmlStoresThemAndLoadsThem) {
    const Pair pair = MakePair(SampleTargets());
    ServeShare("2024-05-01 10:00", pair);
    StartScanner();
    EXPECT_EQ(ShareRequests(),
              (std::vector<std::string>{Constant::CYLINDER_TIMESTAMP, Constant::CYLINDER_DAT,
                                        Constant::CYLINDER_XML}));
    for (const auto& request : world.web().Requests()) {
        // Only the device-database requests: the scanner's menus and services send their own.
        if (request.url != Constant::CYLINDER_TIMESTAMP && request.url != Constant::CYLINDER_DAT &&
            request.url != Constant::CYLINDER_XML)
            continue;
        EXPECT_EQ(request.headers, (platform::NameValues{{"Content-Type", "application/json"}}));
    }
    // Both files are compared byte for byte, because a DAT and an XML that differ from the served
    // ones in any way may no longer belong together.
    EXPECT_EQ(ReadFile(StoredDat()), pair.dat);
    EXPECT_EQ(ReadFile(StoredXml()), pair.xml);
    EXPECT_EQ(StoredTimeStamp(), "2024-05-01 10:00");
    EXPECT_EQ(Loads(), 1);  // the start-up load found an empty folder
    EXPECT_TRUE(world.log.Contains("LoadDataSet start"));
    // The tracker's own call list confirms that it was given the stored XML's path, which the log
    // line alone would not show.
    const auto& calls = tracker().Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "LoadDataset " + StoredXml().string()),
              calls.end());
    EXPECT_EQ(world.Object("page1").GetComponent<ArTargetBehaviour>()->Dataset(), 1);
}

TEST_F(DataSetLoader, TheDatIsNotAskedForBeforeTheTimeStampReplyNorTheXmlBeforeTheDat) {
    const Pair pair = MakePair(SampleTargets());
    ServeShare("t2", pair);
    // Holds the DAT reply back for one second. At 0.5 s it is still pending, so only two requests
    // may exist; at 1.5 s it has arrived and the XML request must have followed.
    world.web().Route(Constant::CYLINDER_DAT, {.body = pair.dat, .delay_seconds = 1.0});
    world.Start();
    world.Advance(0.5);
    EXPECT_EQ(ShareRequests(),
              (std::vector<std::string>{Constant::CYLINDER_TIMESTAMP, Constant::CYLINDER_DAT}));
    world.Advance(1.0);
    EXPECT_EQ(ShareRequests().size(), 3u);
}

TEST_F(DataSetLoader, AnUnchangedTimeStampFetchesNothingAndLoadsTheStoredPair) {
    const Pair pair = MakePair(SampleTargets());
    // The stored and the served timestamp are both "t1", so the single timestamp request is the
    // only traffic expected and the one load must come from disk.
    StorePair("t1", pair);
    ServeShare("t1", pair);
    StartScanner();
    EXPECT_EQ(ShareRequests(), (std::vector<std::string>{Constant::CYLINDER_TIMESTAMP}));
    EXPECT_EQ(Loads(), 1);
    EXPECT_TRUE(world.Shown("mug"));
}

// A timestamp reply is one short line of text; anything else keeps the stored pair and its
// timestamp, with one line saying why, and downloads nothing.
struct RefusedReply {
    std::string body;
    std::string why;
};
class RefusedTimeStamp : public DataSetLoader,
                         public ::testing::WithParamInterface<RefusedReply> {};

TEST_P(RefusedTimeStamp, KeepsTheStoredPairAndDownloadsNothing) {
    const Pair pair = MakePair(SampleTargets());
    StorePair("t1", pair);
    ServeShare(GetParam().body, pair);
    StartScanner();
    EXPECT_EQ(StoredTimeStamp(), "t1");
    EXPECT_EQ(ShareRequests(), (std::vector<std::string>{Constant::CYLINDER_TIMESTAMP}));
    // The expected text stops after the reason, without a closing bracket, so "why" needs to match
    // only the start of what the loader says in the brackets.
    EXPECT_EQ(world.log.Count("Device database timestamp reply refused (" + GetParam().why), 1);
    EXPECT_EQ(Loads(), 1);  // the stored pair
}

// The byte positions count from 0. "<!DOCTYPE html>" fills bytes 0 to 14, so its newline is byte
// 15. "2024-05-01 10:" fills 0 to 13, so the three-byte sequence cut short starts at 14. C0 AF is
// an overlong encoding, invalid from its first byte at 1. The long reply is plain printable text
// and is refused for its size alone, 1 << 20 bytes.
INSTANTIATE_TEST_SUITE_P(
    Replies, RefusedTimeStamp,
    ::testing::Values(
        RefusedReply{"<!DOCTYPE html>\n<html><body>Down for maintenance</body></html>\n",
                     "control character at byte 15"},
        RefusedReply{std::string(1 << 20, '['), "1048576 bytes"},
        RefusedReply{"2024-05-01 10:\xE2\x82", "not UTF-8 at byte 14"},
        RefusedReply{"t\xC0\xAF", "not UTF-8 at byte 1"}, RefusedReply{"", "empty"}));

TEST(TimeStampReply, OneLineOfPrintableUtf8IsATimeStamp) {
    // An empty result means accepted. One line ending, LF or CRLF, is allowed at the very end, and
    // so are valid multi-byte characters such as C3 A9.
    for (const char* kept : {"2024-05-01 10:00", "t1\n", "t1\r\n", "2024-05-01 \xC3\xA9t\xC3\xA9"})
        EXPECT_EQ(tracking::TimeStampProblem(kept), "") << kept;
    // The second newline makes this more than one line, although "t1\n" on its own passes.
    EXPECT_NE(tracking::TimeStampProblem("t1\n\n"), "");
    EXPECT_NE(tracking::TimeStampProblem("\xED\xA0\x80"), "");  // a surrogate
}

TEST_F(DataSetLoader, ATrailingNewlineIsAChangeAndTheOldPairIsLoadedFirst) {
    const Pair old_pair = MakePair({Image("page1")});
    const Pair new_pair = MakePair({Image("page1"), Image("page3")});
    StorePair("t1", old_pair);
    // Timestamps are compared and stored exactly as received, without trimming: "t1" against
    // "t1\n" counts as a new version. The stored pair loads at start-up and the downloaded one
    // after it, which gives two loads.
    ServeShare("t1\n", new_pair);
    StartScanner();
    EXPECT_EQ(ShareRequests().size(), 3u);
    EXPECT_EQ(StoredTimeStamp(), "t1\n");
    EXPECT_EQ(Loads(), 2);
    EXPECT_EQ(ReadFile(StoredXml()), new_pair.xml);
    // The older dataset stays active beside the new one; its target keeps its handler.
    EXPECT_TRUE(tracker().IsDatasetActive(1));
    EXPECT_TRUE(tracker().IsDatasetActive(2));
    // page1 is in both datasets, so two objects bear the name and a lookup by unique name would
    // not do. Each must have exactly one handler: the second load may neither skip its own page1
    // nor wire the older one again.
    auto pages = world.runtime().scenes().FindObjectsByName("page1");
    ASSERT_EQ(pages.size(), 2u);
    for (auto* page : pages)
        EXPECT_EQ(CountComponents<CustomTrackableEventHandler>(*page), 1u);
    EXPECT_TRUE(world.Shown("page3"));
}

TEST_F(DataSetLoader, OnlyTheDatStoredLoadsNothingAtStartUp) {
    const Pair pair = MakePair(SampleTargets());
    StorePair("t1", pair);
    // The timestamps still match, so this start has no cause to download. The missing XML alone
    // must hold the load back, before even its start line is logged.
    std::filesystem::remove(StoredXml());
    ServeShare("t1", pair);
    StartScanner();
    EXPECT_EQ(Loads(), 0);
    EXPECT_FALSE(world.log.Contains("LoadDataSet start"));
}

TEST_F(DataSetLoader, AFailedXmlAfterTheDatLeavesThePairAndTimeStampForTheNextStart) {
    const Pair old_pair = MakePair({Image("page1")});
    const Pair new_pair = MakePair({Image("page1"), Image("page3")});
    StorePair("t1", old_pair);
    ServeShare("t2", new_pair);
    // The DAT has already arrived whole when the XML fails, so it must have been kept apart from
    // the stored files until both were there. Writing it straight over the old DAT would leave a
    // new DAT beside an old XML.
    world.web().Route(Constant::CYLINDER_XML, {.status = 503});
    StartScanner();
    EXPECT_TRUE(world.log.Contains("HTTP/1.1 503"));
    EXPECT_EQ(ReadFile(StoredDat()), old_pair.dat);  // no mixed pair
    EXPECT_EQ(ReadFile(StoredXml()), old_pair.xml);
    EXPECT_EQ(StoredTimeStamp(), "t1");  // the next start fetches the new pair again
    EXPECT_EQ(Loads(), 1);               // the stored pair, at start-up
    // Any other name in the folder would be a leftover of the abandoned download.
    for (const auto& entry : std::filesystem::directory_iterator(DatabaseFolder()))
        EXPECT_TRUE(entry.path().filename() == "DeviceData.dat" ||
                    entry.path().filename() == "DeviceData.xml")
            << entry.path();
}

// A 200 that is no device database (a maintenance page, a file cut short) never replaces a
// pair that works: the stored pair and timestamp stay, one line says why, nothing is left over.
TEST_F(DataSetLoader, ADownloadThatIsNoDatabaseKeepsTheStoredPairAndTimeStamp) {
    const Pair old_pair = MakePair({Image("page1")});
    const Pair new_pair = MakePair({Image("page1"), Image("page3")});
    const std::string html = "<html><body>Down for maintenance</body></html>";
    // Each entry gives the XML first, then the DAT. The first three put a web page in place of one
    // or both files, the fourth cuts the last 40 bytes off the DAT, and the fifth joins two files
    // that are each valid but come from different pairs, so checking the files one by one is not
    // enough.
    const Pair cases[] = {
        {html, html},
        {new_pair.xml, html},
        {html, new_pair.dat},
        {new_pair.xml, new_pair.dat.substr(0, new_pair.dat.size() - 40)},
        {new_pair.xml, old_pair.dat},
    };
    for (const Pair& served : cases) {
        SCOPED_TRACE(served.xml.substr(0, 20) + " / " + std::to_string(served.dat.size()));
        // Every case gets a world of its own, so the log counts, the preferences and the folder
        // hold nothing from the case before.
        test_support::World fresh;
        fs::create_directories(fresh.app->DataDir() / "Database");
        std::ofstream(fresh.app->DataDir() / "Database/DeviceData.xml", std::ios::binary)
            << old_pair.xml;
        std::ofstream(fresh.app->DataDir() / "Database/DeviceData.dat", std::ios::binary)
            << old_pair.dat;
        fresh.prefs().SetString(pref_keys::kTimeStamp, "t1");
        fresh.web().Route(Constant::CYLINDER_TIMESTAMP, {.body = "t2"});
        fresh.web().Route(Constant::CYLINDER_DAT, {.body = served.dat});
        fresh.web().Route(Constant::CYLINDER_XML, {.body = served.xml});
        fresh.Start();
        fresh.Advance(0.5);
        const fs::path folder = fresh.app->DataDir() / "Database";
        EXPECT_EQ(ReadFile(folder / "DeviceData.dat"), old_pair.dat);
        EXPECT_EQ(ReadFile(folder / "DeviceData.xml"), old_pair.xml);
        EXPECT_EQ(fresh.prefs().GetString(pref_keys::kTimeStamp), "t1");
        EXPECT_EQ(fresh.log.Count("Downloaded device database not used, the stored one is kept"),
                  1);
        EXPECT_EQ(fresh.log.Count("LoadDataSet loaded"), 1);  // the stored pair, at start-up
        // Two entries are the DAT and the XML checked above, so nothing of the refused download
        // remains.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
    }
}

// A kill while the pair is being replaced, at any moment, leaves the old pair or the new one
// once the loader has started again, never a DAT of one beside the XML of the other.
TEST(DevicePairInstall, AKillAtAnyMomentLeavesTheOldOrTheNewPair) {
    test_support::TempDir dir;
    const std::string stem = (dir.Path() / "DeviceData").string();
    // Makes contents that reveal their own number and any damage. For n = 27 the DAT is 3027 times
    // 'b' followed by "dat27". Length and letter change from one number to the next, so a cut or
    // mixed file cannot equal a whole one.
    const auto generation = [](int n, const char* extension) {
        return std::string(static_cast<std::size_t>(3000 + n % 97),
                           static_cast<char>('a' + n % 26)) +
               extension + std::to_string(n);
    };
    std::ofstream(stem + ".dat") << generation(0, "dat");
    std::ofstream(stem + ".xml") << generation(0, "xml");
    // The fixed seed repeats the same delays in every run, though where the kill lands still
    // depends on scheduling.
    std::mt19937 random(7);
    int last = 0;
    for (int round = 0; round < 20; ++round) {
        // The child sends one byte through this pipe after its first complete install, so the
        // parent never kills it before there is a new pair to find.
        int installed[2];
        ASSERT_EQ(pipe(installed), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(installed[0]);
            const tracking::IncomingPair incoming(stem);
            // The child loops without end and leaves only by SIGKILL, so it never returns into the
            // test framework as a second copy of the test run.
            for (int n = last + 1;; ++n) {
                // As the web client writes downloads: a ".part" file renamed once whole.
                for (const auto& [file, kind] :
                     {std::pair{incoming.Dat(), "dat"}, std::pair{incoming.Xml(), "xml"}}) {
                    fs::path part = file;
                    part += ".part";
                    std::ofstream(part, std::ios::binary) << generation(n, kind);
                    // Within one folder a rename puts the file in place in a single step, so the
                    // final name never shows a half-written download.
                    fs::rename(part, file);
                }
                incoming.Install();
                // Only the first install is announced; setting the descriptor to -1 makes later
                // rounds skip this.
                if (installed[1] >= 0) {
                    (void)!write(installed[1], "i", 1);
                    close(installed[1]);
                    installed[1] = -1;
                }
            }
        }
        // The parent must give up its own write end. If the child dies early, the read below then
        // returns 0 and the assertion fails, instead of waiting for ever.
        close(installed[1]);
        char byte = 0;
        ASSERT_EQ(read(installed[0], &byte, 1), 1);
        close(installed[0]);
        // Waits 0 to 2999 microseconds while the child keeps installing, so that over the rounds
        // the kill lands at different steps: writing, renaming or replacing.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        kill(child, SIGKILL);
        // Waiting for the child to be gone ensures that nothing still writes to the folder when
        // the recovery starts.
        waitpid(child, nullptr, 0);

        // Recovery comes before any reading, because the promise of a matching pair holds only
        // after it; right after the kill the two files may still differ.
        tracking::FinishInterruptedInstall(stem);
        const std::string dat = ReadFile(stem + ".dat");
        const std::string xml = ReadFile(stem + ".xml");
        // Takes the number after the last "dat", so "...dat27" gives 27. The XML must then carry
        // the same number, which is how a mixed pair is caught.
        const int n = std::stoi(dat.substr(dat.rfind("dat") + 3));
        EXPECT_EQ(dat, generation(n, "dat")) << "round " << round;
        EXPECT_EQ(xml, generation(n, "xml")) << "round " << round;
        // The parent waited for one install, so at least last + 1 was in place before the kill; an
        // older number would mean that the recovery went back past a finished install.
        EXPECT_GT(n, last) << "round " << round;
        last = n;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
    }
}

TEST_F(DataSetLoader, AFailedDatAsksForNoXml) {
    ServeShare("t2", MakePair(SampleTargets()));
    // Nothing is stored beforehand, so the empty timestamp and the absent DAT below show that the
    // failed download left no trace that a later start could take for a finished one.
    world.web().Route(Constant::CYLINDER_DAT, {.transport_error = "Connection reset by peer"});
    StartScanner();
    EXPECT_EQ(ShareRequests(),
              (std::vector<std::string>{Constant::CYLINDER_TIMESTAMP, Constant::CYLINDER_DAT}));
    EXPECT_TRUE(world.log.Contains("Connection reset by peer"));
    EXPECT_EQ(StoredTimeStamp(), "");
    EXPECT_FALSE(std::filesystem::exists(StoredDat()));
}

TEST_F(DataSetLoader, AFailedTimeStampStillLoadsTheStoredPair) {
    const Pair pair = MakePair(SampleTargets());
    StorePair("t1", pair);
    // With no usable timestamp the loader cannot tell whether the stored pair is current; it must
    // load it all the same and ask for neither file.
    world.web().Route(Constant::CYLINDER_TIMESTAMP, {.status = 500});
    StartScanner();
    EXPECT_EQ(ShareRequests(), (std::vector<std::string>{Constant::CYLINDER_TIMESTAMP}));
    EXPECT_EQ(Loads(), 1);
}

TEST_F(DataSetLoader, EveryNewTargetIsNamedWithOneHandlerAndOneListenerPerEvent) {
    StartWithLoadedTargets();
    for (const char* name : {"page1", "mug", "page2"}) {
        SCOPED_TRACE(name);
        engine::GameObject& target = world.Object(name);
        ASSERT_EQ(CountComponents<CustomTrackableEventHandler>(target), 1u);
        auto& handler = *target.GetComponent<CustomTrackableEventHandler>();
        // Exactly one listener matters: with two, a single sighting would run the same reaction
        // twice, and with none the page would be found without any effect.
        EXPECT_EQ(handler.trackingFoundEvent.ListenerCount(), 1u);
        EXPECT_EQ(handler.trackingLostEvent.ListenerCount(), 1u);
        EXPECT_EQ(handler.trackingFoundEventCylinder.ListenerCount(), 1u);
        EXPECT_NE(target.GetComponent<HideTargetPreview>(), nullptr);
        EXPECT_EQ(target.GetComponent<ArTargetBehaviour>()->HandlerCount(), 1u);
        EXPECT_TRUE(world.log.Contains(std::string(name) + " (CustomTrackableEventHandler)"));
    }
    // Catches a target that the naming missed, which the three lookups by name above would not
    // notice.
    EXPECT_TRUE(world.runtime().scenes().FindObjectsByName("New Game Object").empty());
}

// The tracker reports its start once per process; every start of the scanner scene still loads
// the stored pair, once, and its pages are recognised again.
TEST_F(DataSetLoader, EveryStartOfTheScannerLoadsTheStoredPairOnceAndItsPagesAreFound) {
    // One way out of the scanner scene and back into it. The steps run in order and the last one
    // must end with "Main" loaded.
    struct Leave {
        const char* how;
        std::vector<const char*> steps;  // operations, each followed by two seconds
    };
    const Leave leaves[] = {
        {"notification list and back",
         {"NotificationScripts.GotoNotificationScene", "NotificationScripts.BackToMain"}},
        {"markerless and back", {"AppManager.GoToMarkerless", "MarkerlessHandler.BtnBack"}},
        {"Reset", {"AppManager.OnRestartButtonClick"}},
    };
    StartWithLoadedTargets();
    ASSERT_EQ(Loads(), 1);
    // Counts the start made above. The log and the request list cover the whole test, so the
    // expected totals grow to 2, 3 and 4 over the three ways of leaving.
    int starts = 1;
    for (const Leave& leave : leaves) {
        SCOPED_TRACE(leave.how);
        for (const char* step : leave.steps) {
            world.Call(step);
            world.Advance(2.0);
        }
        ASSERT_TRUE(world.runtime().scenes().IsLoaded("Main"));
        ++starts;
        EXPECT_EQ(Loads(), starts);  // once for this start, not again for the earlier ones
        EXPECT_EQ(ShareRequests().size(), static_cast<std::size_t>(starts));  // timestamps only
        CameraOn();
        // Found calls add up over the starts, so only the difference shows that this sighting was
        // reported, and reported once.
        const int found_before = FoundCalls("page1");
        See("page1", TargetStatus::Tracked);
        EXPECT_EQ(FoundCalls("page1"), found_before + 1);
        // Takes the page out of view again, so the next round starts with it unseen and its
        // sighting counts as a new one.
        See("page1", TargetStatus::NoPose);
        Settle();
    }
}

TEST_F(DataSetLoader, TheDemoTenantsPublishedPairLoadsAndItsPagesCanBeSeen) {
    // Uses the files in the source tree rather than generated ones, so a change to the demo pair
    // that the loader cannot take fails here.
    const fs::path share = fs::path(LUMORA_SOURCE_DIR) / "demo/tenant/share";
    ServeShare(ReadFile(share / "timestamp.txt"), {ReadFile(share / "KorvexDeviceData.xml"),
                                                   ReadFile(share / "KorvexDeviceData.dat")});
    StartScanner();
    CameraOn();
    EXPECT_EQ(Loads(), 1);
    ASSERT_EQ(CountComponents<CustomTrackableEventHandler>(world.Object("page_video_loop")), 1u);
    See("page_video_loop", TargetStatus::Tracked);
    EXPECT_EQ(FoundCalls("page_video_loop"), 1);
}

struct BrokenPair {
    const char* label;
    std::string xml;
    bool keep_dat;
};

TEST_F(DataSetLoader, ABrokenPairFailsTheLoadAndLeavesTheTrackerAsItWas) {
    const Pair good = MakePair(SampleTargets());
    const Pair other = MakePair({Image("page9")});
    // The three fail for different reasons: text that does not parse, well-formed XML that names
    // target "a" twice, and a valid XML whose only target, page9, belongs to another DAT.
    const BrokenPair cases[] = {
        {"not XML", "this is not xml", true},
        {"a target twice",
         R"(<?xml version="1.0" encoding="UTF-8"?><DeviceDatabase version="1"><Tracking>)"
         R"(<ImageTarget name="a" size="1 1"/><ImageTarget name="a" size="1 1"/></Tracking></DeviceDatabase>)",
         true},
        {"XML of another DAT", other.xml, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test_support::World fresh;
        // A fresh world per case: the stored pair is the broken one.
        fs::create_directories(fresh.app->DataDir() / "Database");
        std::ofstream(fresh.app->DataDir() / "Database/DeviceData.xml", std::ios::binary) << c.xml;
        std::ofstream(fresh.app->DataDir() / "Database/DeviceData.dat", std::ios::binary)
            << good.dat;
        fresh.prefs().SetString(pref_keys::kTimeStamp, "t1");
        // The served timestamp equals the stored one, so no download replaces the broken pair and
        // the start-up load has to face it.
        fresh.web().Route(Constant::CYLINDER_TIMESTAMP, {.body = "t1"});
        fresh.Start();
        fresh.Advance(0.5);
        EXPECT_TRUE(fresh.log.Contains("<color=yellow>Failed to load dataset: ''</color>"));
        EXPECT_FALSE(fresh.log.Contains("LoadDataSet loaded"));
        // No target may remain from the failed load, not even those listed before the point where
        // it broke off.
        EXPECT_TRUE(fresh.device().tracker.Targets().empty());
    }
}

TEST_F(DataSetLoader, AFailedActivationOrRestartIsLoggedAndTheTargetsAreStillWired) {
    const Pair pair = MakePair(SampleTargets());
    StorePair("t1", pair);
    ServeShare("t1", pair);
    // Both failures are set up before the start because the load runs during it. Each is logged
    // without ending the load: the restart is still tried after the failed activation, and the
    // handlers are added after both.
    tracker().FailNextActivate();
    tracker().FailNextStart();
    StartScanner();
    EXPECT_TRUE(world.log.Contains("<color=yellow>Failed to Activate DataSet:</color>"));
    EXPECT_TRUE(world.log.Contains("<color=yellow>Tracker Failed to Start.</color>"));
    EXPECT_EQ(CountComponents<CustomTrackableEventHandler>(world.Object("page1")), 1u);
}

}  // namespace
}  // namespace tracking_test
