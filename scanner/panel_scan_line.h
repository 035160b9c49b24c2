#pragma once
// Shows and hides the scan-line overlay; bound to controls and animation events of the scene.

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/ref.h"

class Panel_ScanLine : public engine::Component {
  public:
    void ShowMe();
    void HideMe();

    engine::Ref<engine::GameObject> ScanUI;
};
