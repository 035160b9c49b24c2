#pragma once
// The side drawer with its "###" actions. Placeholder until the menus land: it records calls.

#include "engine/component.h"
#include "engine/ref.h"

class SideMenu : public engine::Component {
  public:
    static engine::Ref<SideMenu> Instance;

    void showLogout();
    void hideLogout();

  protected:
    void Awake() override;
};
