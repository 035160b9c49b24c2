#pragma once
// GroundPlaneUI: the placement screen's texts and controls — title by mode, instructions by
// mode and floor hit, the tracker status line, the screen reticle, the three mode toggles and
// the reset button — and the question whether the finger is on one of its controls.
//
// Hit areas of controls: a RectTransform's anchoredPosition is its centre in screen pixels
// (origin bottom left) and sizeDelta its size; only objects active in the hierarchy count.
//
// Touches: its widgets, the pose-status events of the ground-plane tracker, the frame's
// touches. Not for: changing modes (the toggles call PlaneManager).

#include <string>

#include <glm/glm.hpp>

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/subscription.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "engine/ui/toggle.h"
#include "markerless/product_placement.h"
#include "markerless/touch_handler.h"
#include "platform/ar_ground_plane.h"

class GroundPlaneUI : public engine::Component {
  public:
    engine::Ref<engine::ui::Text> m_Title;
    engine::Ref<engine::ui::Text> m_TrackerStatus;
    engine::Ref<engine::ui::Text> m_Instructions;
    engine::Ref<engine::ui::CanvasGroup> m_ScreenReticle;
    engine::Ref<engine::ui::Button> m_ResetButton;
    engine::Ref<engine::ui::Toggle> m_PlacementToggle;
    engine::Ref<engine::ui::Toggle> m_GroundToggle;
    engine::Ref<engine::ui::Toggle> m_MidAirToggle;
    engine::Ref<engine::ui::Canvas> m_GraphicRaycaster;  // the screen UI the pointer is cast into
    engine::Ref<engine::ui::EventSystem> m_EventSystem;
    engine::Ref<ProductPlacement> m_ProductPlacement;
    engine::Ref<TouchHandler> m_TouchHandler;
    engine::Ref<engine::ui::Image> m_TrackerStatusImage;

    void UpdateTitle();
    // Makes the mode controls usable once the floor has been seen; returns true.
    bool InitializeUI();
    // True when the finger (or pointer) is on a button, or on a toggle or inside one.
    bool IsCanvasButtonPressed() const;
    void Reset();
    void OnDevicePoseStatusChanged(platform::PoseStatus status, platform::PoseStatusDetail detail);

  protected:
    void Start() override;
    void LateUpdate() override;

  private:
    std::string PlacedInstructions() const;
    glm::vec2 PointerPosition() const;
    engine::Subscription pose_listener_;
};
