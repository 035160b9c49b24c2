/*
 * Keeps a local target database current and loads it into the tracker. Two paths run side by side
 * from Start: the stored pair is loaded once the tracker runs, and a coroutine compares timestamps
 * and downloads a new pair when they differ. Both end in LoadDataSet, which activates the dataset
 * and wires handlers to the new target objects. Dataset ids are collected on the way so that
 * OnDestroy can remove them. Awake has to come first, because it sets the folder path that both
 * paths build on.
 */
#include "tracking/dynamic_data_set_loader.h"

#include <string_view>
#include <system_error>
#include <utility>

#include "core/constant.h"
#include "core/pref_keys.h"
#include "core/scanner_link.h"
#include "core/web_conventions.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "platform/ar_tracker.h"
#include "platform/settings.h"
#include "platform/web.h"
#include "tracking/custom_trackable_event_handler.h"
#include "tracking/device_pair_install.h"
#include "tracking/hide_target_preview.h"
#include "tracking/target_objects.h"
#include "video/cylinder_video_play_manager.h"

namespace fs = std::filesystem;

engine::Ref<DynamicDataSetLoader> DynamicDataSetLoader::Instance;

namespace {

// The share answers these files as JSON-typed requests.
platform::NameValues ShareHeaders() {
    return {{"Content-Type", "application/json"}};
}

// A timestamp is one short line of text: at most this many bytes, its line end included.
constexpr std::size_t kMaxTimeStampBytes = 256;

// Length of the UTF-8 sequence that starts `text` at `at`, or 0 when it is not a well-formed
// one (overlong forms, surrogates and code points past U+10FFFF are refused).
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at) {
    // Reads through unsigned char, since plain char may be signed and a byte such as 0xE2 would
    // then compare as negative.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead < 0x80)
        return 1;
    // 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could only begin overlong forms, so
    // none of them counts as a lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After 0xE0, a second byte below 0xA0 would encode a value under U+0800, which fits in
        // two bytes.
        if (lead == 0xE0)
            low = 0xA0;
        // After 0xED, a second byte from 0xA0 up would reach the surrogates, which begin at
        // U+D800.
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After 0xF0, a second byte below 0x90 would encode a value under U+10000, which fits in
        // three bytes.
        if (lead == 0xF0)
            low = 0x90;
        // After 0xF4, a second byte above 0x8F would pass U+10FFFF.
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // The length test must come first, as it keeps the reads inside the text. With only E2 82
    // left, the length is 3 and the sequence is refused before a third byte is read.
    if (at + length > text.size() || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    }
    return length;
}

}  // namespace

namespace tracking {

std::string TimeStampProblem(std::string_view reply) {
    if (reply.empty())
        return "empty";
    if (reply.size() > kMaxTimeStampBytes)
        return std::to_string(reply.size()) + " bytes, more than a line of " +
               std::to_string(kMaxTimeStampBytes);
    // Only one trailing line end is stripped: "v1\r\n" is checked as "v1", while "a\nb" is refused
    // for the control character at byte 1.
    std::string_view line = reply;
    if (line.ends_with("\r\n"))
        line.remove_suffix(2);
    else if (line.ends_with('\n'))
        line.remove_suffix(1);
    for (std::size_t at = 0; at < line.size();) {
        const auto c = static_cast<unsigned char>(line[at]);
        if (c < 0x20 || c == 0x7F)
            return "control character at byte " + std::to_string(at);
        const std::size_t length = Utf8SequenceAt(line, at);
        if (length == 0)
            return "not UTF-8 at byte " + std::to_string(at);
        // Steps over the whole sequence, so a continuation byte is not mistaken for a lead.
        at += length;
    }
    return "";
}

}  // namespace tracking

void DynamicDataSetLoader::Awake() {
    Instance = *this;
    localPath = (Service<platform::Settings>().DataDir() / "Database").string();
    std::error_code error;
    // A folder that already exists is no error. A real failure is logged and the start goes on.
    fs::create_directories(localPath, error);
    if (error)
        engine::LogError("Cannot create " + localPath + ": " + error.message());
    // Must run before Start, which may load the stored pair at once.
    tracking::FinishInterruptedInstall(localPath + "/DeviceData");
}

void DynamicDataSetLoader::Start() {
    auto& tracker = Service<platform::ArTracker>();
    started_listener_ = tracker.Started().Add("DynamicDataSetLoader.OnTrackerStarted",
                                              [this] { OnTrackerStarted(); });
    // A scene started again (Reset, back from markerless mode or the notification list) finds
    // the tracker running since an earlier start: it will not report its start once more.
    if (tracker.HasStarted())
        OnTrackerStarted();
    StartCoroutine(CheckTimeStamp());
}

void DynamicDataSetLoader::OnDestroy() {
    // Dropped first, so that a late start report cannot load a dataset into a loader that is going
    // away.
    started_listener_.Reset();
    DestroyLoadedDatasets();
}

// The scene's target objects are gone with it; their datasets go too.
void DynamicDataSetLoader::DestroyLoadedDatasets() {
    if (loaded_datasets_.empty())
        return;
    auto& tracker = Service<platform::ArTracker>();
    tracker.StopObjectTracker();
    // The exchange empties the member while the loop walks the old list, so a second call returns
    // at the check above and no dataset is destroyed twice.
    for (int dataset : std::exchange(loaded_datasets_, {}))
        tracker.DestroyDataset(dataset);
    tracker.StartObjectTracker();
}

engine::Routine DynamicDataSetLoader::CheckTimeStamp() {
    auto request = Service<platform::Web>().Get(Constant::CYLINDER_TIMESTAMP, ShareHeaders());
    co_await request;
    if (core::ReplyFailed(request))
        co_return;
    const std::string timestamp = request.Text();
    // The raw text is compared, line end included, so "7" and "7\n" count as different timestamps.
    if (timestamp == Service<engine::Prefs>().GetString(pref_keys::kTimeStamp))
        co_return;
    if (const std::string problem = tracking::TimeStampProblem(timestamp); !problem.empty()) {
        engine::LogError("Device database timestamp reply refused (" + problem +
                         "), the stored pair is kept");
        co_return;
    }
    // Passed on through a member because BtnDownloadDataSet takes no argument. SaveMarkerCo
    // empties it as it begins, so a download requested directly finds "" and leaves the preference
    // alone.
    timestamp_to_store_ = timestamp;
    BtnDownloadDataSet();
}

void DynamicDataSetLoader::BtnDownloadDataSet() {
    StartCoroutine(SaveMarkerCo(localPath + "/DeviceData"));
}

// savePath is a stem without extension. It is taken by value so that the coroutine keeps its own
// copy; a reference to the caller's temporary would dangle after the first co_await.
engine::Routine DynamicDataSetLoader::SaveMarkerCo(std::string savePath) {
    const std::string timestamp = std::exchange(timestamp_to_store_, "");
    const tracking::IncomingPair incoming(savePath);
    auto& web = Service<platform::Web>();

    auto dat_request = web.Download(Constant::CYLINDER_DAT, incoming.Dat(), ShareHeaders(),
                                    platform::kMaxDatabaseFileBytes);
    co_await dat_request;
    if (core::ReplyFailed(dat_request))
        co_return;

    auto xml_request = web.Download(Constant::CYLINDER_XML, incoming.Xml(), ShareHeaders(),
                                    platform::kMaxDatabaseFileBytes);
    co_await xml_request;
    if (core::ReplyFailed(xml_request)) {
        // The DAT has already arrived at this point, so it is removed together with the remains of
        // the XML download.
        incoming.Discard();
        co_return;
    }

    // A maintenance page or a cut-off file must not replace a pair that works.
    const std::string unreadable = Service<platform::ArTracker>().CheckDataset(incoming.Xml());
    if (!unreadable.empty()) {
        engine::LogError("Downloaded device database not used, the stored one is kept: " +
                         unreadable);
        incoming.Discard();
        co_return;
    }
    if (const std::string failed = incoming.Install(); !failed.empty()) {
        engine::LogError(failed);
        // Leaves before the timestamp is stored, so the next start still sees a difference and
        // downloads again.
        co_return;
    }
    if (!timestamp.empty()) {
        auto& prefs = Service<engine::Prefs>();
        prefs.SetString(pref_keys::kTimeStamp, timestamp);
        prefs.Save();
    }
    LoadDataSet(savePath + ".xml");
}

void DynamicDataSetLoader::OnTrackerStarted() {
    LoadStoredPairOnce();
}

void DynamicDataSetLoader::LoadStoredPairOnce() {
    // The exchange returns the old value, so the first call goes on and later ones stop here. The
    // flag is set even when the files turn out to be missing.
    if (std::exchange(stored_pair_tried_, true))
        return;
    const std::string dat = localPath + "/DeviceData.dat";
    const std::string xml = localPath + "/DeviceData.xml";
    std::error_code ignored;
    if (fs::exists(dat, ignored) && fs::exists(xml, ignored))
        LoadDataSet(xml);
}

void DynamicDataSetLoader::LoadDataSet(std::string savePath) {
    engine::Log("LoadDataSet start");
    auto& tracker = Service<platform::ArTracker>();
    const platform::DatasetLoad load = tracker.LoadDataset(fs::absolute(savePath));
    if (!load.Ok()) {
        engine::LogError("<color=yellow>Failed to load dataset: ''</color>");
        engine::LogError(load.error);
        return;
    }
    engine::Log("LoadDataSet loaded");
    // Recorded before activation, so a dataset that fails to activate is still destroyed with the
    // loader.
    loaded_datasets_.push_back(load.dataset);
    tracker.StopObjectTracker();
    // A failed activation is only logged, because the object tracker was stopped above and has to
    // be started again for datasets loaded earlier.
    if (!tracker.ActivateDataset(load.dataset))
        engine::LogError("<color=yellow>Failed to Activate DataSet:</color>");
    if (!tracker.StartObjectTracker())
        engine::LogError("<color=yellow>Tracker Failed to Start.</color>");
    AttachHandlersToNewTargets();
}

void DynamicDataSetLoader::AttachHandlersToNewTargets() {
    const auto behaviours =
        tracking::SyncTargetObjects(gameObject().scene(), Service<platform::ArTracker>());
    for (ArTargetBehaviour* behaviour : behaviours) {
        engine::GameObject& target = behaviour->gameObject();
        // The default name marks an object not yet wired. Renaming it below makes later loads skip
        // it, so its handler and listeners are not added twice.
        if (target.name() != tracking::kNewGameObjectName)
            continue;
        target.SetName(behaviour->TrackableName());
        auto& handler = target.AddComponent<CustomTrackableEventHandler>();
        target.AddComponent<HideTargetPreview>();
        engine::Log(target.name() + " (CustomTrackableEventHandler)");

        // Copied into the cylinder listener, which outlives this pass of the loop, so capturing
        // the local by reference would dangle.
        const engine::Ref<CylinderVideoPlayManager> cylinder = CylinderVideoPlayManager::Instance;
        handler.trackingFoundEvent.AddListener([](std::string trackable, bool value) {
            ScannerLink::Report(ScannerLink::Events().deviceTargetFound, trackable, value);
        });
        handler.trackingLostEvent.AddListener([](std::string trackable, bool value) {
            ScannerLink::Report(ScannerLink::Events().deviceTargetLost, trackable, value);
        });
        handler.trackingFoundEventCylinder.AddListener(
            [cylinder](engine::GameObject& object, float height, float bottom, float top) {
                cylinder->OnTrakingFound(object, height, bottom, top);
            });
    }
}
