#pragma once
// CanvasGroup: alpha and interactivity for a whole branch of UI. A group with
// interactable == false makes every Button below it refuse clicks.

#include "engine/component.h"

namespace engine::ui {

class CanvasGroup : public Component {
  public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
};

}  // namespace engine::ui
