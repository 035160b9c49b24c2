#pragma once
// The app's central controller. Placeholder until the app core lands: it holds the Instance and
// records the calls the side menu makes (one log line each), so the menus compile and run.

#include "engine/component.h"
#include "engine/ref.h"

class AppManager : public engine::Component {
  public:
    static engine::Ref<AppManager> Instance;

    void GoToNotifications();
    void OnRestartButtonClick();
    void OnLoggingOutClick();
    void ShowMainMenu();

  protected:
    void Awake() override;
};
