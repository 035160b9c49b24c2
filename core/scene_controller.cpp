/*
 * Takes a push notification from the launch intent and shows it after a short wait. Awake settles
 * which instance lives; Start and each resume then lead to TakeInLaunchIntent, which compares the
 * intent's date-time with the one kept in Constant, stores a new notification and starts the wait.
 * The pop-up reads its texts from Constant when the wait ends, so it shows what is stored at that
 * moment.
 */
#include "core/scene_controller.h"

#include <map>
#include <optional>
#include <string>

#include "core/constant.h"
#include "engine/log.h"
#include "engine/runtime.h"
#include "platform/device.h"

engine::Ref<SceneController> SceneController::_instance;
engine::Ref<SceneController> SceneController::instance;

namespace {

constexpr float kNotificationDelay = 1.0f;

using Extras = std::map<std::string, std::string>;

// Keeps an absent extra apart from an empty one, a difference TakenInBefore depends on.
std::optional<std::string> Extra(const Extras& extras, const char* key) {
    auto found = extras.find(key);
    if (found == extras.end())
        return std::nullopt;
    return found->second;
}

std::string ExtraOrEmpty(const Extras& extras, const char* key) {
    return Extra(extras, key).value_or("");
}

// A missing "datetime" equals only a missing one taken in before; "" at a fresh start is not
// one, so a notification without a date-time that launches the app is still shown once.
bool TakenInBefore(const std::optional<std::string>& datetime) {
    // With "" stored and the flag set, an intent lacking "datetime" counts as seen and one with an
    // empty "datetime" does not; with the flag clear it is the other way round.
    const bool stored_absent = Constant::PN_DATETIME_ABSENT && Constant::PN_DATETIME.empty();
    if (!datetime)
        return stored_absent;
    return !stored_absent && Constant::PN_DATETIME == *datetime;
}

}  // namespace

void SceneController::Awake() {
    if (_instance && _instance.TryGet() != this) {
        // Start and OnApplicationPause test this flag, so a duplicate does not take in the intent
        // even if they are still called on it.
        is_duplicate_ = true;
        engine::Destroy(gameObject());
        return;
    }
    _instance = *this;
    instance = *this;
    runtime().scenes().DontDestroyOnLoad(gameObject());
    isOnAndroid = Service<platform::Device>().IsAndroid();
}

void SceneController::Start() {
    // Start-up counts as the first "not paused" report.
    if (!is_duplicate_ && ReadsLaunchIntents())
        TakeInLaunchIntent();
}

void SceneController::OnApplicationPause(bool paused) {
    if (is_duplicate_ || !ReadsLaunchIntents())
        return;
    if (paused)
        engine::Log("Application Paused");
    else
        TakeInLaunchIntent();
}

bool SceneController::ReadsLaunchIntents() const {
    return isOnAndroid && !Service<platform::Device>().IsEditor();
}

void SceneController::TakeInLaunchIntent() {
    engine::Log("Application Resumed");
    const auto extras = Service<platform::Device>().LaunchExtras();
    const std::optional<std::string> datetime = Extra(extras, "datetime");
    engine::Log(Constant::PN_DATETIME + " === " + datetime.value_or(""));
    // Repeated resumes can read the same extras again. Only the latest date-time is remembered, so
    // an older one coming back counts as new.
    if (TakenInBefore(datetime)) {
        engine::Log("Same PN - do not display");
        return;
    }
    Constant::PN_TITLE = ExtraOrEmpty(extras, "Title");
    Constant::PN_BODY = ExtraOrEmpty(extras, "Body");
    Constant::PN_DATETIME = datetime.value_or("");
    Constant::PN_DATETIME_ABSENT = !datetime;
    // The values above are stored even without "sceneToOpen", so such a notification counts as
    // taken in although no pop-up follows.
    if (!ExtraOrEmpty(extras, "sceneToOpen").empty())
        WaitThenShowNotification();
}

void SceneController::WaitThenShowNotification() {
    engine::Log("WaitThenShowNotification");
    StartCoroutine(ShowNotificationAfterWait());
}

engine::Routine SceneController::ShowNotificationAfterWait() {
    co_await engine::WaitForSeconds(kNotificationDelay);
    ShowNotification();
}

void SceneController::ShowNotification() {
    engine::Log("ShowNotification");
    // The texts are set before the pop-up is activated, so it does not appear with old ones.
    NotificationTitle->SetText(Constant::PN_TITLE);
    NotificationBody->SetText(Constant::PN_BODY);
    NotificationPopup->SetActive(true);
}
