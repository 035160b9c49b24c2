#pragma once
// Object3DHandler: the 3D model of a "3d" marker on the recognised page, and the marker's social
// links as up to four buttons of the 3D social menu. The downloader hands the model to
// OnDownload (the marker pipeline names it as the callback); the handler places a copy under
// spawnPos, doubles the model's tap part "btn1", fills the buttons from Constant's social lists,
// opens a pressed link and reports the press to the content server. A model that arrives after
// the page was lost is removed at once.
//
// Touches: AppManager (isMarkerLost, panel_Loading, the scan line), Constant's social lists and
// marker name, the URL opener, the web client, its own scene objects.

#include <array>
#include <string>

#include "engine/animator.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/routine.h"

class Object3DHandler : public engine::Component {
  public:
    static engine::Ref<Object3DHandler> Instance;

    // The downloader's hand-over of a loaded model (a template): places a copy.
    void OnDownload(engine::GameObject& obj);
    // Fills and shows the social buttons from Constant's lists.
    void SetSocialButton();

    void ClickSocial1() { ClickSocial(0); }
    void ClickSocial2() { ClickSocial(1); }
    void ClickSocial3() { ClickSocial(2); }
    void ClickSocial4() { ClickSocial(3); }

    // Pointer events on the 3D view: down opens the social menu, up does nothing.
    void On3DPointerDown();
    void On3DPointerUp() {}

    // Removes the model and brings the scan line back (stops every routine of the handler).
    void OnTrackinLost();
    // Removes the model only.
    void DeleteObject();
    // Closes the social menu after 4 s.
    engine::Routine Hide3DSocialMenu();
    // Reports a press of a social button.
    engine::Routine SocialClickTracking(std::string socialID);

    engine::Ref<engine::GameObject> spawnPos;
    engine::Ref<engine::GameObject> objAR;
    engine::Ref<engine::GameObject> btnSocial1;
    engine::Ref<engine::GameObject> btnSocial2;
    engine::Ref<engine::GameObject> btnSocial3;
    engine::Ref<engine::GameObject> btnSocial4;
    engine::Ref<engine::GameObject> socialBtnOnVideo1;
    engine::Ref<engine::GameObject> socialBtnOnVideo2;
    engine::Ref<engine::GameObject> socialBtnOnVideo3;
    engine::Ref<engine::GameObject> socialBtnOnVideo4;
    engine::Ref<engine::Animator> SocialMenu;
    bool isOpen = false;
    engine::Ref<engine::GameObject> btn1;

    // The icon resource of a platform word ("email" -> "SocialButtons/icon-email").
    static std::string IconOf(const std::string& platform);

  protected:
    void Awake() override;
    void Start() override;

  private:
    std::array<engine::Ref<engine::GameObject>*, 4> SocialButtons();
    void HideSocialButtons();
    void ShowSocialButton(std::size_t index);
    void ClickSocial(std::size_t index);
    void FindBtn1();
    // objAR unless it is gone or going at the end of this frame.
    engine::GameObject* LiveModel() const;
};
