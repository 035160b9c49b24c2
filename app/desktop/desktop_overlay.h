#pragma once
// DesktopOverlay: the window's own interface over the app's — the bar "Back to Lumora" while
// a page is open in the system browser (pressing it closes the in-app browser), and a notice
// about the camera, shown while the app has its camera on (the scanner), across the view
// where the picture would be. Its objects survive scene changes and are drawn above every
// canvas.

#include <string>

#include "engine/ref.h"
#include "engine/scene_manager.h"
#include "engine/ui/text.h"
#include "platform/host/host_browser.h"

namespace app {

class DesktopOverlay {
  public:
    static constexpr int kSortingOrder = 30000;

    // Builds the objects in the active scene and keeps them across loads.
    DesktopOverlay(engine::SceneManager& scenes, platform::HostBrowser& browser);

    enum class CameraUse { Off, On };
    // Each frame: shows the bar while the browser is open, the notice while the camera is on.
    void Update(CameraUse camera);
    // The camera notice ("" = none).
    void SetNotice(const std::string& text);

  private:
    platform::HostBrowser* browser_;
    engine::Ref<engine::GameObject> bar_;
    engine::Ref<engine::GameObject> notice_;
    engine::Ref<engine::ui::Text> notice_text_;
};

}  // namespace app
