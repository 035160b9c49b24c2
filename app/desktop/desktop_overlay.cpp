/*
 * Builds a bar and a notice under one canvas in the active scene, then switches them on and off
 * rather than creating and destroying them. The bar follows the browser's open state, while the
 * notice needs both a text from SetNotice and the camera on. Update applies these conditions, so a
 * change in either shows or hides an object at the next call.
 */
#include "app/desktop/desktop_overlay.h"

#include "engine/game_object.h"
#include "engine/scene.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"

namespace app {
namespace {

engine::ui::Text& Label(engine::Scene& scene, engine::GameObject& parent, const std::string& text,
                        glm::vec4 colour) {
    engine::GameObject& label = scene.CreateGameObject("Text", &parent.transform());
    auto& widget = label.AddComponent<engine::ui::Text>();
    widget.SetTextWithoutNotify(text);
    widget.color = colour;
    widget.fontSize = 44.0f;
    widget.fontStyle = engine::ui::FontStyle::Bold;
    return widget;
}

}  // namespace

DesktopOverlay::DesktopOverlay(engine::SceneManager& scenes, platform::HostBrowser& browser)
    : browser_(&browser) {
    engine::Scene& scene = scenes.ActiveScene();
    engine::GameObject& root = scene.CreateGameObject("DesktopOverlay");
    root.AddComponent<engine::ui::Canvas>().sortingOrder = kSortingOrder;

    engine::GameObject& bar = scene.CreateGameObject("btnBackToLumora", &root.transform());
    bar.AddComponent<engine::ui::RectTransform>().Place({0, 0}, {1, 0}, {0.5f, 0}, {0, 150});
    bar.AddComponent<engine::ui::Image>().color = {0.0f, 0.43f, 0.75f, 1.0f};
    // The listener keeps this overlay's address, so the overlay must stay alive and in place while
    // the bar can be pressed. The bar itself is left to the next Update.
    bar.AddComponent<engine::ui::Button>().onClick.AddListener([this] { browser_->Close(); });
    Label(scene, bar, platform::HostBrowser::kBackBar, glm::vec4(1.0f));
    bar.SetActive(false);
    bar_ = bar;

    engine::GameObject& notice = scene.CreateGameObject("DesktopNotice", &root.transform());
    // Across the camera's view, below the scan line and above the scanner's buttons and the
    // content's social row: where the missing picture would be.
    notice.AddComponent<engine::ui::RectTransform>().Place({0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f},
                                                           {0, 170}, {0, -300});
    notice.AddComponent<engine::ui::Image>().color = {0.1f, 0.1f, 0.1f, 0.85f};
    notice_text_ = Label(scene, notice, "", glm::vec4(1.0f, 0.85f, 0.3f, 1.0f));
    notice.SetActive(false);
    notice_ = notice;

    // The bar and the notice are children of the root, so naming the root is enough to keep them.
    scenes.DontDestroyOnLoad(root);
}

void DesktopOverlay::Update(CameraUse camera) {
    // Set when the state differs, so a frame without a change leaves the object alone.
    if (bar_ && bar_->activeSelf() != browser_->IsOpen())
        bar_->SetActive(browser_->IsOpen());
    // An empty text keeps the notice's dark panel hidden even with the camera on.
    const bool notice_shown = !notice_text_->text().empty() && camera == CameraUse::On;
    if (notice_ && notice_->activeSelf() != notice_shown)
        notice_->SetActive(notice_shown);
}

void DesktopOverlay::SetNotice(const std::string& text) {
    if (notice_text_)
        notice_text_->SetTextWithoutNotify(text);
}

}  // namespace app
