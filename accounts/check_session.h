#pragma once
// Keeps the login state in step with the account service. At each start of the scanner it
// decides from the stored session alone whether the login panel shows; at launch (the first
// start after the process began) and on every return to the foreground
// it asks the account service whether the stored session is still valid, refreshes it, and
// tells the reader how many subscription days are left:
//
//   days left   alert (title / text)                                     footer strip
//   > 7         "Login successful!" / "Have a great day."                 hidden
//   2 to 7      "Login successful!" / "You have N days left. ..."         "Subscription expiring in
//   N days." 1           "Login successful!" / "Today is your last day. ..."       "Subscription
//   expiring. Click here"
//   <= 0        "Account Expired" / "Your subscription has expired. ..."  "Subscription expired.
//   Click here."
//
// The logout entry shows only once a reply has confirmed the session. Stored values are only
// ever logged redacted.
//
// Touches: the stored preferences, the web client, the calendar, and the login panel, alert,
// side-menu and footer objects it holds.

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/ref.h"
#include "engine/routine.h"

namespace accounts {
class AccountReply;
}

class CheckSession : public engine::Component {
  public:
    // Starts one validation request (for a control; nothing in the app calls it).
    void doCheckSession();

    engine::Ref<engine::GameObject> Panel_LOGIN;
    engine::Ref<engine::GameObject> Panel_Alert;
    engine::Ref<engine::GameObject> Panel_SideMenu;
    engine::Ref<engine::GameObject> Footer_Alert;

  protected:
    void Awake() override;
    // The stored-session rule once more, then, at the first start after launch only, the check
    // the phone runs when the app comes to the foreground (this runtime sends no pause
    // notification at launch). Later starts of the scene send nothing.
    void Start() override;
    void OnApplicationPause(bool pause) override;

  private:
    // No stored session: the login panel and a hidden logout entry. Otherwise the panel hides
    // and the logout entry shows. Sends nothing.
    void ApplyStoredSessionRule();
    void ShowLoginPanel();
    void CheckInForeground();
    engine::Routine CheckSessionValid();
    void OnValidSession(const accounts::AccountReply& reply);
    void ShowDaysLeft(float days_left);
    void LogStoredValues();
};
