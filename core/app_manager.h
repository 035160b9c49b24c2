#pragma once
// The scanner's marker pipeline. Placeholder until the app core lands: only the fields the
// video controllers reach (the scanner's overlays and the kind of the target found last).

#include "core/records.h"
#include "engine/animator.h"
#include "engine/component.h"
#include "engine/ref.h"

class AppManager : public engine::Component {
  public:
    static engine::Ref<AppManager> Instance;

    MarkerInfoRef markerInfo = std::make_shared<MarkerInfo>();
    bool isCylinder = false;
    bool isCloudData = false;

    engine::Ref<engine::GameObject> panel_ScanLine;
    engine::Ref<engine::Animator> panel_ScanLineAnimation;  // "Show", "Hide"
    engine::Ref<engine::GameObject> panel_Loading;
    engine::Ref<engine::GameObject> markerlessBtn;

  protected:
    void Awake() override;
};
