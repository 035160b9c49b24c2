#pragma once
// The scanner's controller, as far as the 3D view reaches into it. Placeholder with only the
// members the 3D view uses, until the scanner's controller lands.

#include "engine/animator.h"
#include "engine/component.h"
#include "engine/ref.h"

class AppManager : public engine::Component {
  public:
    static engine::Ref<AppManager> Instance;

    // The current marker has been lost since it was last found.
    bool isMarkerLost = false;
    engine::Ref<engine::GameObject> panel_ScanLine;
    engine::Ref<engine::Animator> panel_ScanLineAnimation;
    engine::Ref<engine::GameObject> panel_Loading;

  protected:
    void Awake() override;
};
