#pragma once
// The connectivity watcher: drives the reachability checker (a probe every 10 s, 10 s
// time-out, the empty-204 method, its own log output off) and shows "No Network Connectivity"
// on its alert panel whenever the last result is anything but connected (a log-in portal's
// walled garden included), hiding it again once a probe finds the connection back.
//
// Lives on a root scene object that survives scene changes. Touches the reachability service
// (subscriptions dropped when destroyed) and its own panel.

#include <string>

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/subscription.h"
#include "engine/ui/text.h"

class InternetChecker : public engine::Component {
  public:
    static engine::Ref<InternetChecker> Instance;

    engine::Ref<engine::ui::Text> txtDiscription;
    engine::Ref<engine::GameObject> panel_Alert;

    // Connected hides the panel; any other status shows it.
    void ParseStatus();

  protected:
    void Awake() override;
    void Start() override;

  private:
    void InternetAvailable();
    void InternetIsNotAvailable();
    void ShowMsg(const std::string& message);

    engine::Subscription status_subscription_;
    engine::Subscription probe_subscription_;
};
