#pragma once
// The intro overlay that explains the app on first use and can be opened again.
// Placeholder until the intro lands: it records the calls.

#include "engine/component.h"
#include "engine/ref.h"

class Intro : public engine::Component {
  public:
    void showIntroscreen();
    void hideIntroscreen();
    void ResetFirstTime();
};
