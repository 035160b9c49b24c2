// The notification list scene: the header, the no-notifications text, the scrolling list with
// its rows' container, the back button and the black overlay of the fade back to "Main".
#include "engine/animator.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "menus/set_unit_data.h"
#include "notifications/create_unit.h"
#include "notifications/load_notifications.h"
#include "notifications/notification_scripts.h"
#include "scenes/app_scenes.h"
#include "scenes/bind.h"

namespace scenes {
namespace {

engine::ui::Text& TextChild(engine::Scene& scene, engine::GameObject& parent, const char* name) {
    return scene.CreateGameObject(name, &parent.transform()).AddComponent<engine::ui::Text>();
}

engine::GameObject& NotificationRow(engine::Scene& scene, engine::Transform* parent) {
    engine::GameObject& row = scene.CreateGameObject("NotificationRow", parent);
    auto& unit = row.AddComponent<SetUnitData>();
    Bind(unit.date_txt, TextChild(scene, row, "date_txt"), "SetUnitData.date_txt");
    Bind(unit.msg_txt, TextChild(scene, row, "msg_txt"), "SetUnitData.msg_txt");
    Bind(unit.desc_txt, TextChild(scene, row, "desc_txt"), "SetUnitData.desc_txt");
    Bind(unit.thisImage,
         scene.CreateGameObject("thisImage", &row.transform()).AddComponent<engine::ui::Image>(),
         "SetUnitData.thisImage");
    return row;
}

}  // namespace

void BuildNotificationScene(engine::Scene& scene) {
    engine::GameObject& canvas = scene.CreateGameObject("NotificationCanvas");
    engine::GameObject& header = scene.CreateGameObject("Header", &canvas.transform());
    auto& header_animation = header.AddComponent<engine::Animator>();
    engine::GameObject& empty_text =
        scene.CreateGameObject("NotificationText", &canvas.transform());
    empty_text.AddComponent<engine::ui::Text>().SetText("No notifications yet");
    empty_text.SetActive(false);

    engine::GameObject& list = scene.CreateGameObject("NotificationList", &canvas.transform());
    auto& list_animation = list.AddComponent<engine::Animator>();
    engine::GameObject& rows = scene.CreateGameObject("ParentContainer", &list.transform());
    rows.AddComponent<engine::ui::RectTransform>();
    auto& create = list.AddComponent<CreateUnit>();
    create.myPrefab = NotificationRow;
    Bind(create.ParentContainer, rows, "CreateUnit.ParentContainer");
    Bind(create.NotificationAnimation, list_animation, "CreateUnit.NotificationAnimation");

    auto& load = list.AddComponent<LoadNotifications>();
    Bind(load.HeaderAnimation, header_animation, "LoadNotifications.HeaderAnimation");
    Bind(load.NotificationText, empty_text, "LoadNotifications.NotificationText");
    Bind(load.InstantCreate, create, "LoadNotifications.InstantCreate");

    engine::GameObject& blackout = scene.CreateGameObject("BlackOut", &canvas.transform());
    auto& blackout_animation = blackout.AddComponent<engine::Animator>();
    blackout.SetActive(false);
    engine::GameObject& back = scene.CreateGameObject("BackBtn", &canvas.transform());
    auto& scripts = list.AddComponent<NotificationScripts>();
    Bind(scripts.BackBtn, back, "NotificationScripts.BackBtn");
    Bind(scripts.BlackOut, blackout, "NotificationScripts.BlackOut");
    Bind(scripts.BlackOutAnimation, blackout_animation, "NotificationScripts.BlackOutAnimation");
    Bind(scripts.NotificationAnimation, list_animation,
         "NotificationScripts.NotificationAnimation");
    Bind(scripts.HeaderAnimation, header_animation, "NotificationScripts.HeaderAnimation");
    BindClick(back, "NotificationScripts.BackToMain",
              [ref = engine::Ref<NotificationScripts>(scripts)] { ref->BackToMain(); });
}

}  // namespace scenes
