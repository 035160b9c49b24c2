// VideoPlayManager's screen mode, orientation step, footer, social buttons, the content's way
// back to the cloud target and a quiet unload (the header lists the whole class). Nothing here
// calls into video_play_manager.cpp: that file calls these.
#include <algorithm>

#include "core/constant.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "leads/call_in_opt_in_controller.h"
#include "platform/url_opener.h"
#include "video/video_play_manager.h"

namespace {

// Uniform scale of the content in landscape, the same on both platforms; upright placements take
// thisLocalScale instead, 14 on Android and 12 elsewhere.
constexpr float kLandscapeScale = 21;
constexpr float kLandscapeLift = 2;
constexpr float kFooterWindowSeconds = 4;

const char* OrientationName(platform::DeviceOrientation orientation) {
    switch (orientation) {
        case platform::DeviceOrientation::Portrait:
            return "Portrait";
        case platform::DeviceOrientation::PortraitUpsideDown:
            return "PortraitUpsideDown";
        case platform::DeviceOrientation::LandscapeLeft:
            return "LandscapeLeft";
        case platform::DeviceOrientation::LandscapeRight:
            return "LandscapeRight";
        case platform::DeviceOrientation::FaceUp:
            return "FaceUp";
        case platform::DeviceOrientation::FaceDown:
            return "FaceDown";
        case platform::DeviceOrientation::Unknown:
            break;
    }
    return "Unknown";
}

bool IsLandscape(platform::DeviceOrientation orientation) {
    return orientation == platform::DeviceOrientation::LandscapeLeft ||
           orientation == platform::DeviceOrientation::LandscapeRight;
}

// Content angles and social-button z angle of the two landscape placements.
glm::vec3 LandscapeContentAngles(platform::DeviceOrientation orientation) {
    return orientation == platform::DeviceOrientation::LandscapeLeft ? glm::vec3(0, 90, -90)
                                                                     : glm::vec3(-180, 90, -90);
}
float LandscapeSocialAngle(platform::DeviceOrientation orientation) {
    return orientation == platform::DeviceOrientation::LandscapeLeft ? -90.0f : 90.0f;
}

}  // namespace

// Takes the content over to the AR camera and places it for the way the device is held now.
// Anything but the two landscapes, so also face up or unknown, gets the upright placement here,
// whereas FollowOrientation leaves the content alone for those. deviceOrientation is not written,
// so the next Update may place the content once more.
void VideoPlayManager::SetVideoOnScreen() {
    engine::Log("SetVideoOnScreen()");
    zPos = 22;
    ScreenOrMarker = "screen";
    engine::Transform& content = _Content->transform();
    // The new parent has to be set before the local position, angles and scale below, because
    // those are measured in the camera's space.
    content.SetParent(&ARCamera->transform(), engine::KeepWorldPose::Yes);
    thisLocalScale = Service<platform::Device>().IsAndroid() ? 14.0f : 12.0f;
    const auto orientation = Service<platform::Device>().PhysicalOrientation();
    float social_angle = 0;
    if (IsLandscape(orientation)) {
        content.SetLocalPosition({0, kLandscapeLift, zPos});
        runtime().tweens().RotateTo(content, LandscapeContentAngles(orientation), TIME);
        content.SetLocalScale(glm::vec3(kLandscapeScale));
        social_angle = LandscapeSocialAngle(orientation);
    } else {
        // This branch sets the angles at once, so a rotation still running from an earlier
        // placement has to end first or it would go on turning the content away from them.
        runtime().tweens().Cancel(content);
        content.SetLocalEulerAngles({-90, 0, 0});
        content.SetLocalPosition({0, 0, zPos});
        content.SetLocalScale(glm::vec3(thisLocalScale));
    }
    TurnScreenSocialButtons(social_angle);
    mainSocialContainer->SetActive(true);
    socialContainer->SetActive(false);
}

// The per-frame step: follows the device between portrait and landscape while on screen.
void VideoPlayManager::Update() {
    const auto& device = Service<platform::Device>();
    // Refreshed ahead of the early return, so a portrait placement by FollowOrientation finds the
    // scale for this platform.
    thisLocalScale = device.IsAndroid() ? 14.0f : 12.0f;
    const auto orientation = device.PhysicalOrientation();
    if (deviceOrientation == orientation)
        return;
    engine::Log(std::string("...ChangeOrientation\t\t") + OrientationName(orientation));
    // Stored before the marker check, so a turn made while the video is on the marker counts as
    // seen and is not replayed later. SetVideoOnScreen reads the orientation itself for that
    // reason.
    deviceOrientation = orientation;
    if (ScreenOrMarker == "marker")
        return;
    FollowOrientation(orientation);
}

void VideoPlayManager::FollowOrientation(platform::DeviceOrientation orientation) {
    engine::Transform& content = _Content->transform();
    float social_angle = 0;
    if (orientation == platform::DeviceOrientation::Portrait) {
        content.SetParent(&ARCamera->transform(), engine::KeepWorldPose::Yes);
        content.SetLocalPosition({0, 0, zPos});
        runtime().tweens().RotateTo(content, {-90, 90, -90}, TIME);
        content.SetLocalScale(glm::vec3(thisLocalScale));
    } else if (IsLandscape(orientation)) {
        // Landscape resets the depth, while portrait takes whatever depth zPos last held.
        zPos = 22;
        content.SetParent(&ARCamera->transform(), engine::KeepWorldPose::Yes);
        content.SetLocalPosition({0, kLandscapeLift, zPos});
        runtime().tweens().RotateTo(content, LandscapeContentAngles(orientation), TIME);
        content.SetLocalScale(glm::vec3(kLandscapeScale));
        social_angle = LandscapeSocialAngle(orientation);
    } else {
        return;  // face up, face down, upside down: the placement stays
    }
    TurnScreenSocialButtons(social_angle);
}

// Turns the on-screen set of buttons about z: 0 for upright, -90 for landscape left, 90 for
// landscape right. The btnSocial set is left as it is.
void VideoPlayManager::TurnScreenSocialButtons(float z_angle) {
    for (auto& button : mainBtnSocial)
        runtime().tweens().RotateTo(button->transform(), {0, 0, z_angle}, TIME);
}

void VideoPlayManager::Unload() {
    // Cleared ahead of the check, so the URL is forgotten even when nothing is playing.
    lastVideoUrl.clear();
    if (!isVideoPlaying)
        return;
    player().Stop();
    player().Unload();
    // The content goes back while isVideoPlaying is still true; the flag falls last, and a second
    // Unload then ends at the check above.
    ReturnContentToCloudTarget();
    isVideoPlaying = false;
}

void VideoPlayManager::BtnVideoEnd() {
    CallInOptInController::Instance->OnTrackerLost();
}

// A press on the video, also called by the play, pause and social buttons so that using them
// counts as a touch. With the footer closed it starts the opening, which OnPointerUp completes;
// with it open it just restarts the four-second window. A press 3 seconds into the window moves
// its end from 4 to 7 seconds.
void VideoPlayManager::OnPointerDown() {
    if (!_videoScreen->enabled)
        return;
    if (isOpen) {
        // Without this stop the earlier countdown would still clear isOpen at its old time.
        StopCoroutine(footer_window_);
        footer_window_ = StartCoroutine(HideFooter());
        return;
    }
    isDown = true;
    engine::Log("Down");
    objFooter->SetActive(true);
    videoFooter->SetTrigger("Open");
}

// Completes a press that began with the footer closed. A press during the open window leaves
// isDown false, so its release ends at the first check.
void VideoPlayManager::OnPointerUp() {
    if (!isDown)
        return;
    isDown = false;
    if (isOpen)
        return;
    engine::Log("Up");
    // Set on release, not on press, so the four seconds run from the moment the finger lifts.
    isOpen = true;
    footer_window_ = StartCoroutine(HideFooter());
}

// Ends the open window, after which the next press takes the opening path again. The footer object
// and its animator are not touched here.
engine::Routine VideoPlayManager::HideFooter() {
    co_await engine::WaitForSeconds(kFooterWindowSeconds);
    isOpen = false;
}

void VideoPlayManager::BtnPlay() {
    btnPlay->SetActive(false);
    btnPause->SetActive(true);
    player().Play();
    OnPointerDown();
}

void VideoPlayManager::BtnPause() {
    btnPause->SetActive(false);
    btnPlay->SetActive(true);
    player().Pause();
    OnPointerDown();
}

void VideoPlayManager::SetSocialButton() {
    const auto& platforms = Constant::socialPlatformList;
    engine::Log("LENGTH " + std::to_string(platforms.size()));
    // The shorter list decides: six platforms and four buttons fill four. The same index is used
    // on mainBtnSocial, which must therefore hold at least that many buttons. Buttons past the
    // count keep their state, so hiding leftovers is up to HideAllSocialButtons.
    const std::size_t shown = std::min<std::size_t>(platforms.size(), btnSocial.size());
    for (std::size_t i = 0; i < shown; ++i) {
        const std::string icon = "SocialButtons/icon-" + platforms[i];
        for (auto* button : {&btnSocial[i], &mainBtnSocial[i]}) {
            if (auto* image = (*button)->GetComponent<engine::ui::Image>())
                image->sprite = icon;
            (*button)->SetActive(true);
        }
    }
}

// A button is shown only for a link that exists; a call without one (a scenario running the
// operation directly) opens nothing.
void VideoPlayManager::ClickSocial(int k) {
    // k counts from 1. A k of 0 becomes -1 and wraps to the largest size_t, so the upper bound
    // check below turns it away too.
    const auto index = static_cast<std::size_t>(k - 1);
    if (index >= Constant::socialPlatformList.size() || index >= Constant::socialURLList.size())
        return;
    std::string url = Constant::socialURLList[index];
    // Drops the backslashes of an escaped link, so a\/b becomes a/b.
    std::erase(url, '\\');
    const std::string& platform = Constant::socialPlatformList[index];
    // Email and phone entries need a scheme put in front; other platforms open the stored link as
    // it stands.
    if (platform == "email")
        url = "mailto:" + url + "?subject=" + "" + "&body=" + "";
    else if (platform == "phone")
        url = "tel://" + url;
    Service<platform::UrlOpener>().Open(url);
    OnPointerDown();
}

// Back to the cloud target's origin, where the next presentation starts from.
void VideoPlayManager::ReturnContentToCloudTarget() {
    engine::Transform& content = _Content->transform();
    // A rotation left running would turn the content away from the zero angles set below.
    runtime().tweens().Cancel(content);
    // The target may be gone. The content then gets no parent, and the zero pose below puts it at
    // the world's origin.
    auto* rest = _CloudRecoTarget.TryGet();
    content.SetParent(rest ? &rest->transform() : nullptr, engine::KeepWorldPose::No);
    content.SetLocalPosition({0, 0, 0});
    content.SetLocalEulerAngles({0, 0, 0});
    content.SetLocalScale({1, 1, 1});
}

void VideoPlayManager::HideAllSocialButtons() {
    for (auto& button : btnSocial)
        button->SetActive(false);
    for (auto& button : mainBtnSocial)
        button->SetActive(false);
}
