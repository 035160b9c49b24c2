#pragma once
// VideoPlayManager: the flat-page video controller. The marker pipeline hands it a page's
// record; it loads the video into the phone's video texture player, shows it on a panel that
// lies on (or stands up from) the recognised page ("marker" mode) or is held full screen in
// front of the AR camera ("screen" mode, following the device between portrait and the two
// landscape orientations), with its footer (play, pause), its social buttons and its close
// button, and reports each newly loaded video to the usage-tracking endpoint.
//
// One per scanner scene, on "VideoPlayerManager"; others reach it through Instance.
// Touches: its scene references, the video player (shared with the cylinder controller:
// it reacts only to the video it loaded), AppManager's overlays, the cloud target's status
// handler (muted while a video starts on screen), CallInOptInController, the URL opener,
// Constant's social lists. Not for cylinder targets (CylinderVideoPlayManager).
//
// Files: video_play_manager.cpp (presenting on the page, loading, the player's events,
// hiding, loss, cloud mute, the close button's unload), video_play_manager_screen.cpp (screen
// mode, orientation, footer, social buttons, the content's return, the quiet unload); the
// first calls into the second, never the other way round.

#include <array>
#include <optional>
#include <string>

#include "engine/animator.h"
#include "engine/camera.h"
#include "engine/component.h"
#include "engine/material.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "engine/ui/image.h"
#include "formats/records.h"
#include "platform/device.h"
#include "platform/video_player.h"
#include "video/curved_canvas.h"
#include "video/video_player_link.h"

class VideoPlayManager : public engine::Component {
  public:
    static engine::Ref<VideoPlayManager> Instance;

    // --- presenting (the pipeline's calls) ---

    // Entry point of the marker pipeline for non-cylinder video markers: an inactive marker
    // is hidden, any other one played and sized.
    void SetMarkerInfo(MarkerInfoRef info);
    // Loads (or resumes, for the URL loaded last) and applies the presentation.
    void PlayVideo(std::string url);
    // Size, aspect and offsets of the panel from the record.
    void scaleVideo();
    // Attaches the content to the recognised page.
    void SetVideoOnMarker();
    // Hides and pauses the video, keeping it loaded for a resume.
    void HideVideo();
    // The page was lost: hide, or carry on full screen, as the record says.
    void OnTrackingLost();
    // A slider in the scene bends the curved canvas (rounded to whole degrees).
    void OnSliderValue(float value);
    // Logs the URL and asks the player to size its texture; nothing calls it.
    void OnTrakingFound(std::string url);
    // End action of looping videos.
    void Nothing() {}

    // --- screen mode, footer, social buttons, unloading ---

    // Holds the content full screen in front of the AR camera.
    void SetVideoOnScreen();
    void OnPointerDown();
    void OnPointerUp();
    void BtnPlay();
    void BtnPause();
    // Shows as many social buttons (of both sets, at most four) as the marker has links.
    void SetSocialButton();
    // Open the k-th social link: "mailto:" for "email", "tel://" for "phone", else as it is.
    void ClickSocial1() { ClickSocial(1); }
    void ClickSocial2() { ClickSocial(2); }
    void ClickSocial3() { ClickSocial(3); }
    void ClickSocial4() { ClickSocial(4); }
    // Close button and end of a non-looping video: back to scanning, video released.
    void BtnUnload();
    // Same as BtnUnload; the app's life cycle calls it at start, on pause and on focus loss.
    void BtnStop() { BtnUnload(); }
    // Stops and releases any video silently (before a cylinder video is shown).
    void Unload();
    // Only tells the lead-capture controller that the content is gone.
    void BtnVideoEnd();

    // --- state ---
    // An empty record from creation on (a record handed over before the first frame stays).
    MarkerInfoRef markerInfo = std::make_shared<MarkerInfo>();
    bool isVideoPlaying = false;  // a video is loaded and presented (also while paused)
    std::string lastVideoUrl;     // equal URLs resume instead of reloading
    std::string ScreenOrMarker = "marker";
    float videoWidthScaling = 0;
    float videoHeightScaling = 0;
    float WidthScaleCorrection = 0;
    float HeightScaleCorrection = 0;
    float zPos = 22;
    float thisLocalScale = 0;  // portrait screen-mode scale: 14 on Android, 12 elsewhere
    float TIME = 0.5f;         // seconds of every rotation tween
    bool TrackingStopped = false;
    bool isOpen = false;  // footer window open
    bool isDown = false;
    std::optional<platform::DeviceOrientation> deviceOrientation;  // seen last frame

    // --- scene references ---
    engine::Ref<engine::GameObject> _Content;
    engine::Ref<engine::GameObject> panelVideo;
    engine::Ref<engine::ui::Image> _videoScreen;
    engine::Ref<CurvedCanvas> curvedCanvas;
    engine::Material matChromaKey;
    engine::Material matNormal;
    engine::Ref<engine::GameObject> socialContainer;
    engine::Ref<engine::GameObject> mainSocialContainer;
    std::array<engine::Ref<engine::GameObject>, 4> btnSocial;      // btnSocial1..4
    std::array<engine::Ref<engine::GameObject>, 4> mainBtnSocial;  // mainBtnSocial1..4
    engine::Ref<engine::GameObject> btnClose;
    engine::Ref<engine::GameObject> btnMarkerless;
    engine::Ref<engine::GameObject> btnPlay;
    engine::Ref<engine::GameObject> btnPause;
    engine::Ref<engine::GameObject> objFooter;
    engine::Ref<engine::Animator> videoFooter;         // "Open"
    engine::Ref<engine::GameObject> cloudRecoTarget;   // carries a TrackingSwitch
    engine::Ref<engine::GameObject> _CloudRecoTarget;  // the content's resting place
    // Where a marker video is attached: the device-database image target found last.
    engine::Ref<engine::GameObject> _ImageRecoTarget;
    engine::Ref<engine::Camera> ARCamera;

  protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

  private:
    platform::VideoPlayer& player() const { return Service<platform::VideoPlayer>(); }
    void OnLoad();
    void OnFirstFrame();
    void LoadOrResume(const std::string& url);
    void ReturnContentToCloudTarget();
    void HideAllSocialButtons();
    void ClickSocial(int k);
    void FollowOrientation(platform::DeviceOrientation orientation);
    void PlaceLandscape(float z_angle_of_content, float social_z_angle);
    void TurnScreenSocialButtons(float z_angle);
    void SetCloudTargetTracking(bool on);
    engine::Routine UpdateTracking();
    engine::Routine DelayStopTracking();
    engine::Routine reStartTracking();
    engine::Routine HideFooter();

    video::VideoPlayerLink link_;
    engine::RoutineHandle footer_window_;
};
