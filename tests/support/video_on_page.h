#pragma once
// The scanner's screen as a reader sees it after the first start, and a flat video shown on a
// page of it as a found page's marker info would show it. Tests and benches that draw the
// scanner or a video on a page start here.

#include <memory>
#include <string>

#include "engine/game_object.h"
#include "engine/scene.h"
#include "tests/support/world.h"
#include "video/video_play_manager.h"

namespace test_support {

// Starts the app and opens the scanner from the main menu with the first-run form and the
// login panel closed, then lets `settle` seconds pass.
inline void OpenScanningScreen(World& world, double settle = 1.0) {
    world.Start();
    world.Frame();
    world.Call("MainMenu.LoadScanner");
    world.Call("RegForm.closeForm");
    world.Call("Panel_LOGIN.HidePanel");
    world.Advance(settle);
}

// Makes the page object ("page1"), hands it to VideoPlayManager and gives it a video record of
// `width` x `height` at scale 1.
inline engine::GameObject& ShowVideoOnPage(World& world, const std::string& url, int width,
                                           int height) {
    engine::GameObject& page = world.runtime().scenes().ActiveScene().CreateGameObject("page1");
    auto& video = *VideoPlayManager::Instance;
    video._ImageRecoTarget = page;
    auto info = std::make_shared<MarkerInfo>();
    info->assets_url = url;
    info->assets_name = "page1";
    info->marker_type = "video";
    info->videoData.video_width = static_cast<float>(width);
    info->videoData.video_height = static_cast<float>(height);
    info->videoData.scale = 1;
    info->videoData.video_mapping_set = true;
    video.SetMarkerInfo(info);
    return page;
}

}  // namespace test_support
