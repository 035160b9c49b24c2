#pragma once
// The subscription strip at the bottom of the scanner: one line of text. The login and the
// session check put their subscription notices in it; tapping it is bound in the scene.
// Touches only its own object and text.

#include <string>

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/text.h"

class Footer_Alert : public engine::Component {
  public:
    // Shows the strip with this text.
    void ShowPanel(std::string theTitle);
    void HidePanel();

    engine::Ref<engine::ui::Text> Title;

  protected:
    // The scene starts without the strip.
    void Start() override;
};
