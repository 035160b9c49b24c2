#pragma once
// SceneController: brings a push notification that launched or resumed the app to the screen.
// On Android (not in the editor), right after start-up and on every resume it reads the launch
// intent's text extras "sceneToOpen", "Title", "Body" and "datetime"; a "datetime" not taken in
// before is stored in Constant (PN_TITLE, PN_BODY, PN_DATETIME), and when "sceneToOpen" is set
// the pop-up shows the title and body 1 second later. No scene is opened.
//
// Only the first instance lives: it survives scene changes together with its pop-up (the
// pop-up is part of its own object tree); a later one, made by a reload of the scanner scene,
// destroys its own object at creation.
//
// Touches: Constant's PN_* values, the device's launch extras, its pop-up objects, the log.

#include "engine/component.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "engine/ui/text.h"

class SceneController : public engine::Component {
  public:
    static engine::Ref<SceneController> _instance;  // the one live instance
    static engine::Ref<SceneController> instance;   // the same, for readers

    // Shows the stored notification after 1 second.
    void WaitThenShowNotification();

    engine::Ref<engine::GameObject> NotificationPopup;
    engine::Ref<engine::ui::Text> NotificationTitle;
    engine::Ref<engine::ui::Text> NotificationBody;
    bool isOnAndroid = false;

  protected:
    void Awake() override;
    void Start() override;
    void OnApplicationPause(bool paused) override;

  private:
    bool ReadsLaunchIntents() const;
    void TakeInLaunchIntent();
    void ShowNotification();
    engine::Routine ShowNotificationAfterWait();

    bool is_duplicate_ = false;
};
