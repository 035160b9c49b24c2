/*
 * Presents a page's video from its record. PlayVideo loads or resumes it and attaches the content
 * to the page or the screen; the player's ready event then sizes the panel and starts playback,
 * and the first frame makes the image visible. HideVideo pauses and keeps lastVideoUrl, so the
 * same URL can resume, while BtnUnload clears it and releases the video. Both touch the shared
 * player only while isVideoPlaying is set. TrackingStopped links the delayed mute of the cloud
 * target to the delayed restart that follows an unload.
 */
#include "video/video_play_manager.h"

#include <cmath>

#include "core/constant.h"
#include "core/scanner_link.h"
#include "core/tracking_switch.h"
#include "core/web_conventions.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "leads/call_in_opt_in_controller.h"
#include "video/video_controller_awake.h"
#include "video/video_usage_report.h"

namespace {

// Used for the wait before the mute, the wait before its second pass, and the wait before tracking
// restarts.
constexpr float kCloudMuteDelaySeconds = 1;

}  // namespace

engine::Ref<VideoPlayManager> VideoPlayManager::Instance;

void VideoPlayManager::Awake() {
    video::AwakeVideoController(*this, Instance, link_, player(), "VideoPlayManager",
                                {&VideoPlayManager::OnLoad, &VideoPlayManager::OnFirstFrame});
}

void VideoPlayManager::OnDestroy() {
    link_.Disconnect();
}

void VideoPlayManager::SetMarkerInfo(MarkerInfoRef info) {
    markerInfo = std::move(info);
    engine::Log("SetMarkerInfo\t" + markerInfo->assets_url);
    if (markerInfo->active == 0) {
        engine::Log("NOT ACTIVE NOT ACTIVE");
        HideVideo();
        return;
    }
    PlayVideo(markerInfo->assets_url);
    // Must follow PlayVideo: SetVideoOnMarker zeroes the content's position, and this call then
    // writes the record's offsets.
    scaleVideo();
}

void VideoPlayManager::PlayVideo(std::string url) {
    const VideoData& data = markerInfo->videoData;
    btnMarkerless->SetActive(false);
    player().SetRenderTarget(_videoScreen->gameObject().name());
    link_.SetEndAction(data.is_loop, [this] { BtnUnload(); });
    btnClose->SetActive(true);
    curvedCanvas->Angle = data.curve_val;
    _videoScreen->material = data.green_screen ? matChromaKey.name : matNormal.name;
    LoadOrResume(url);
    if (data.video_mapping_set) {
        engine::Log("pre SetVideoOnMarker()");
        SetVideoOnMarker();
    } else {
        engine::Log("pre SetVideoOnScreen()");
        SetVideoOnScreen();
        StartCoroutine(DelayStopTracking());
    }
    // Starting from no buttons makes the result depend on this record alone: two links after a
    // record with four leave two.
    HideAllSocialButtons();
    SetSocialButton();
}

// The same video as before resumes where it was paused; a new one loads only while no other
// video is presented (a presented video stays and takes the new record's presentation).
void VideoPlayManager::LoadOrResume(const std::string& url) {
    // Reached after HideVideo, which keeps the URL. Returning early here means that a resume sends
    // no usage report.
    if (url == lastVideoUrl) {
        engine::Log("...Old");
        panelVideo->SetActive(true);
        player().Play();
        isVideoPlaying = true;
        ScannerLink::Report(ScannerLink::Events().contentShowing);
        return;
    }
    if (isVideoPlaying)
        return;
    engine::Log("...New");
    // Stored before Load, because the link matches the player's events against this URL.
    lastVideoUrl = url;
    // Hidden until OnFirstFrame, so the panel shows no picture before the new video has one.
    _videoScreen->enabled = false;
    panelVideo->SetActive(true);
    player().Load(url);
    // Set while still loading, so a different URL arriving before the first frame is turned away
    // above.
    isVideoPlaying = true;
    StartCoroutine(UpdateTracking());
}

void VideoPlayManager::SetVideoOnMarker() {
    ScreenOrMarker = "marker";
    engine::GameObject* page =
        ScannerLink::Target().isCloudData ? _CloudRecoTarget.TryGet() : _ImageRecoTarget.TryGet();
    engine::Transform& content = _Content->transform();
    // A rotation tween still running from screen mode would go on changing the pose set below.
    runtime().tweens().Cancel(content);
    // With no page the content moves to the scene root. The world pose kept here is replaced at
    // once by the local resets.
    content.SetParent(page ? &page->transform() : nullptr, engine::KeepWorldPose::Yes);
    content.SetLocalEulerAngles({0, 0, 0});
    content.SetLocalPosition({0, 0, 0});
    content.SetLocalScale({1, 1, 1});
    mainSocialContainer->SetActive(false);
    socialContainer->SetActive(true);
}

// A record without a usable aspect ratio (a width or height of 0 or below) is shown square.
void VideoPlayManager::scaleVideo() {
    const VideoData& data = markerInfo->videoData;
    const float w = data.video_width;
    const float h = data.video_height;
    // Written as a negated comparison so that NaN also counts as unusable.
    if (!(w > 0) || !(h > 0)) {
        videoWidthScaling = videoHeightScaling = 1;
        WidthScaleCorrection = HeightScaleCorrection = 1;
    } else if (w >= h) {
        videoWidthScaling = 1;
        // 1920 x 1080 gives a height scaling of 0.5625 and a correction of about 1.78; their
        // product is 1.
        videoHeightScaling = h / w;
        WidthScaleCorrection = 1;
        HeightScaleCorrection = w / h;
    } else {
        videoWidthScaling = w / h;
        videoHeightScaling = 1;
        WidthScaleCorrection = h / w;
        HeightScaleCorrection = 1;
    }
    // The record's yoffset goes to z and its zoffset to y: a panel laid flat has its height along
    // z, so yoffset shifts it within the page and zoffset off it.
    _Content->transform().SetLocalPosition({data.xoffset, data.zoffset, data.yoffset});
    // At scale 2 a 1920 x 1080 video gets (2, 1.125, 1).
    panelVideo->transform().SetLocalScale(
        {data.scale * videoWidthScaling, data.scale * videoHeightScaling, 1});
    socialContainer->transform().SetLocalScale({WidthScaleCorrection, HeightScaleCorrection, 1});
}

void VideoPlayManager::OnLoad() {
    // Runs first because the standing position below needs videoHeightScaling: 0.28 for a square
    // video, 0.1575 for 1920 x 1080.
    scaleVideo();
    engine::Transform& panel = panelVideo->transform();
    if (markerInfo->videoData.rotation) {
        panel.SetLocalEulerAngles({0, 0, 0});
        panel.SetLocalPosition({0, 0.28f * videoHeightScaling, 0});
    } else {
        panel.SetLocalEulerAngles({90, 0, 0});
        panel.SetLocalPosition({0, 0, 0});
    }
    engine::Log("OnLoad.......");
    player().Play();
    btnPlay->SetActive(false);
    btnPause->SetActive(true);
}

void VideoPlayManager::OnFirstFrame() {
    _videoScreen->enabled = true;
    OnPointerDown();
    OnPointerUp();
    ScannerLink::Report(ScannerLink::Events().contentShowing);
    engine::Log("OnFirstFrame.......");
}

engine::Routine VideoPlayManager::UpdateTracking() {
    co_await video::SendVideoUsageReport(this, markerInfo->assets_name);
}

void VideoPlayManager::HideVideo() {
    engine::Log("Hide");
    btnClose->SetActive(false);
    panelVideo->SetActive(false);
    ScannerLink::Report(ScannerLink::Events().scanLineWanted, ScanLineEntrance::None);
    ScannerLink::Report(ScannerLink::Events().contentShowing);
    HideAllSocialButtons();
    CallInOptInController::Instance->OnTrackerLost();
    // With nothing presented here, a pause could hit the cylinder controller's video.
    if (!isVideoPlaying)
        return;
    player().Pause();
    ReturnContentToCloudTarget();
    isVideoPlaying = false;
}

void VideoPlayManager::OnTrackingLost() {
    engine::Log("OnTrackingLost()");
    engine::Log("Field Of View\t" + core::FormatFloat(ARCamera->fieldOfView));
    // A panel that is already hidden must not be brought back in screen mode by a late loss.
    if (!panelVideo->activeSelf())
        return;
    if (markerInfo->videoData.shouldVideoHideOnMarkerLost)
        HideVideo();
    else
        SetVideoOnScreen();
}

void VideoPlayManager::OnSliderValue(float value) {
    // Halves round away from zero: 12.5 becomes 13.
    curvedCanvas->Angle = static_cast<int>(std::lround(value));
}

void VideoPlayManager::OnTrakingFound(std::string url) {
    engine::Log("OnTrackingFound Video\t" + url);
    player().ResizeTexture();
}

void VideoPlayManager::SetCloudTargetTracking(bool on) {
    // cloudRecoTarget carries the switch; _CloudRecoTarget is a separate reference, the content's
    // resting place.
    auto& handler = cloudRecoTarget->RequireComponent<TrackingSwitch>();
    if (on)
        handler.StartTracking();
    else
        handler.StopTracking();
}

// A video that starts on screen mutes the cloud target, so the page under the camera does
// not report itself again while the reader watches.
engine::Routine VideoPlayManager::DelayStopTracking() {
    engine::Log("DelayStopTracking");
    co_await engine::WaitForSeconds(kCloudMuteDelaySeconds);
    // reStartTracking reads this flag to learn whether there is a mute to undo.
    TrackingStopped = true;
    OnTrackingLost();
    SetCloudTargetTracking(false);
    // Two seconds after the start the loss handling runs once more, without a second mute.
    co_await engine::WaitForSeconds(kCloudMuteDelaySeconds);
    TrackingStopped = true;
    OnTrackingLost();
}

engine::Routine VideoPlayManager::reStartTracking() {
    co_await engine::WaitForSeconds(kCloudMuteDelaySeconds);
    if (!TrackingStopped)
        co_return;
    TrackingStopped = false;
    SetCloudTargetTracking(true);
}

void VideoPlayManager::BtnUnload() {
    engine::Log("Unload");
    if (Constant::SHOW_MARKERLESS)
        btnMarkerless->SetActive(true);
    objFooter->SetActive(false);
    btnClose->SetActive(false);
    panelVideo->SetActive(false);
    HideAllSocialButtons();
    lastVideoUrl.clear();
    ScannerLink::Report(ScannerLink::Events().scanLineWanted, ScanLineEntrance::Replay);
    ScannerLink::Report(ScannerLink::Events().contentShowing);
    // The resets above also serve calls made with no video, such as BtnStop at app start; the
    // player and the tracking restart are then left alone.
    if (!isVideoPlaying)
        return;
    CallInOptInController::Instance->OnTrackerLost();
    player().Stop();
    player().Unload();
    ReturnContentToCloudTarget();
    isVideoPlaying = false;
    StartCoroutine(reStartTracking());
}
