#pragma once
// Tints one background with the theme's PRIMARY_COLOR when asked (ColorBG); does nothing by
// itself. Touches only the image of the object it is given.

#include "engine/component.h"

class SetBGColor : public engine::Component {
  public:
    void ColorBG(engine::GameObject& targetObject);

    // The background rule itself: the object's image takes ToColor(PRIMARY_COLOR, 1).
    static void TintBackground(engine::GameObject& targetObject);
};
