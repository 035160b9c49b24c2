#pragma once
// CheckOrientation: keeps the scanner's logo and lead panels upright as the device turns. Every
// frame it eases ARlogo, panel_CTA and panel_Optin toward the angles of the device's physical
// orientation (portrait (0, 0, 0), landscape left (0, 0, -90), landscape right (0, 0, 90)) over
// 0.5 s; any other reading leaves them where they are. _Content is held but never turned.
// References that are unset or gone are skipped. Touches only those transforms.

#include "engine/component.h"
#include "engine/ref.h"

class CheckOrientation : public engine::Component {
  public:
    engine::Ref<engine::GameObject> ARlogo;
    engine::Ref<engine::GameObject> panel_CTA;
    engine::Ref<engine::GameObject> panel_Optin;
    engine::Ref<engine::GameObject> _Content;

  protected:
    void Update() override;
};
