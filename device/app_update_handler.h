#pragma once
// The app-version check: shows the app's version and, once per start of its scene, asks the
// content server for the tenant's current version. A higher one (compared as decimal numbers)
// shows the update prompt, which offers only the store page (BtnUpdate) or quitting
// (BtnCancel). With Constant::isSDK nothing is sent. A version text that is not a decimal
// number ends the check without a request (the app's) or without a change (the server's).
//
// Touches its scene references, the web client, the URL opener and the device (quit).

#include <optional>
#include <string_view>

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/ui/text.h"

class AppUpdateHandler : public engine::Component {
  public:
    static engine::Ref<AppUpdateHandler> Instance;
    // Result of the last completed check: true when an update was offered.
    static inline bool isAppUpdate = false;

    engine::Ref<engine::GameObject> updateAlert;
    engine::Ref<engine::ui::Text> appVersion;

    // Opens the Android or iOS update page of the rebrand share; the prompt stays.
    void BtnUpdate();
    // Quits the app.
    void BtnCancel();

    // "2.5" -> 2.5f; nullopt for anything that is not a plain decimal number.
    static std::optional<float> ReadVersion(std::string_view text);

  protected:
    void Awake() override;
    void Start() override;

  private:
    engine::Routine CheckAppVersion();
};
