#pragma once
// The server-defined main menu. Placeholder until the menus land: it records the calls.

#include "engine/component.h"

class MainMenu : public engine::Component {
  public:
    void showMenu();
    void hideMenu();
};
