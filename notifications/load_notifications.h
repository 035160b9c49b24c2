#pragma once
// The notification list's loader: when the list scene starts it fires "show" on the header,
// asks the content server for this device's messages and parses the "group1".."groupN" reply
// into Constant's dateArray/msgArray/descArray/imageArray, then has CreateUnit lay out the
// rows. The device keeps no copy: every start of the scene fetches anew.
//
// Reply keys that are not read as a notification group (an extra status key, a gap in the
// numbering, a group that is not an object) are skipped, each with one log line. A reply
// without "group1" (a body that is not a JSON object included) shows the no-notifications text.
// Touches its scene references, the four lists, the web client and the log.

#include <string>
#include <string_view>

#include "engine/animator.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "notifications/create_unit.h"

namespace notifications {

// Clears the four lists and fills them from a reply body, group by group (skips logged);
// false when the reply has no "group1" (then the lists stay empty).
bool FillNotificationLists(std::string_view body);

}  // namespace notifications

class LoadNotifications : public engine::Component {
  public:
    engine::Ref<engine::Animator> HeaderAnimation;
    engine::Ref<engine::GameObject> NotificationText;  // shown only for an empty list
    engine::Ref<CreateUnit> InstantCreate;

    engine::Routine GetNotifications(std::string udid);
    void Processjson(std::string jsonString);

  protected:
    void Start() override;
};
