#pragma once
// The scanner scene with a flat page found, as the video tests drive it: VideoPlayManager
// and CylinderVideoPlayManager are called directly with records the tests build, the way
// the marker pipeline calls them.

#include <string>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include "core/web_conventions.h"
#include "engine/runtime.h"
#include "leads/call_in_opt_in_controller.h"
#include "scanner/app_manager.h"
#include "tests/support/world.h"
#include "video/cylinder_video_play_manager.h"
#include "video/video_play_manager.h"

namespace video_test {

inline constexpr const char* kVideoUrl = "https://content.test/Video/page1.mp4";

class VideoWorld : public ::testing::Test {
  protected:
    void SetUp() override {
        world.Start();
        world.Frame();  // the scene's components have started
        auto& scene = world.runtime().scenes().ActiveScene();
        page = &scene.CreateGameObject("page1");
        // The lead controller holds an action offered once the content goes, so telling it
        // the content is gone starts its timer.
        auto armed = std::make_shared<MarkerInfo>();
        armed->on_exit = true;
        armed->duration = 600;
        CallInOptInController::Instance->SetMarkerInfo(armed);
        video()._ImageRecoTarget = *page;
    }

    // A mapped landscape record for page1 that loops, as the server sends it.
    static MarkerInfoRef Record(std::string url = kVideoUrl) {
        auto info = std::make_shared<MarkerInfo>();
        info->assets_url = std::move(url);
        info->assets_name = "page1";
        info->marker_type = "video";
        info->videoData.video_width = 1920;
        info->videoData.video_height = 1080;
        info->videoData.scale = 1;
        info->videoData.is_loop = 1;
        info->videoData.video_mapping_set = true;
        return info;
    }

    VideoPlayManager& video() { return *VideoPlayManager::Instance; }
    CylinderVideoPlayManager& cylinder() { return *CylinderVideoPlayManager::Instance; }
    platform::SimVideoPlayer& player() { return world.device().video; }
    engine::Transform& content() { return world.Object("VideoPlayManager._Content").transform(); }
    std::size_t UsageReports() {
        return world.web().RequestsTo(core::ApiUrl("registerUser.php")).size();
    }

    // Whether the lead controller has been told that the content is gone.
    bool LeadToldContentGone() {
        return CallInOptInController::Instance->RunningCoroutineCount() > 0;
    }

    test_support::World world;
    engine::GameObject* page = nullptr;
};

// Same rotation, whatever Euler angles name it.
inline bool SameRotation(glm::quat actual, glm::vec3 expected_euler) {
    const glm::quat expected = engine::Transform::EulerToQuat(expected_euler);
    return std::abs(glm::dot(actual, expected)) > 0.9999f;
}

inline void ExpectNear(glm::vec3 actual, glm::vec3 expected, const char* what) {
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(actual[axis], expected[axis], 1e-4f) << what << " axis " << axis;
}

}  // namespace video_test
