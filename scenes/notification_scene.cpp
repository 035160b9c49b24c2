// The notification list scene: the header, the no-notifications text, the scrolling list with
// its rows' container, the back button and the black overlay of the fade back to "Main".
#include "engine/animator.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "menus/set_unit_data.h"
#include "notifications/create_unit.h"
#include "notifications/load_notifications.h"
#include "notifications/notification_scripts.h"
#include "scenes/app_scenes.h"
#include "scenes/bind.h"
#include "scenes/looks.h"

namespace scenes {
namespace {

// Returns the text and not its object, so callers can bind it directly and reach the object
// through gameObject() for placing.
engine::ui::Text& TextChild(engine::Scene& scene, engine::GameObject& parent, const char* name) {
    return scene.CreateGameObject(name, &parent.transform()).AddComponent<engine::ui::Text>();
}

// A card per message, hanging from the list's top-left (the list spaces the rows): picture on
// the left, title, text and date beside it.
engine::GameObject& NotificationRow(engine::Scene& scene, engine::Transform* parent) {
    // Each call builds a complete new row. The texts and the picture get no content here;
    // SetUnitData receives handles to them, and these four must be bound before anyone can fill
    // the row.
    engine::GameObject& row = scene.CreateGameObject("NotificationRow", parent);
    looks::Place(row, looks::kTopLeft, looks::kTopLeft, {1040, 170});
    looks::Panel(row, looks::kWhite, 24);
    auto& unit = row.AddComponent<SetUnitData>();
    auto& date = TextChild(scene, row, "date_txt");
    // The anchor is the right edge, so the negative x offset moves the date inwards and it stays
    // at that edge if the card's width changes.
    looks::Place(date.gameObject(), looks::kTopRight, looks::kTopRight, {300, 50}, {-24, -14});
    looks::Style(date.gameObject(), 28, looks::kMuted, engine::ui::TextAnchor::MiddleRight);
    Bind(unit.date_txt, date, "SetUnitData.date_txt");
    auto& title = TextChild(scene, row, "msg_txt");
    looks::Place(title.gameObject(), looks::kTopLeft, looks::kTopLeft, {560, 60}, {190, -14});
    looks::Style(title.gameObject(), 38, looks::kInk, engine::ui::TextAnchor::MiddleLeft,
                 engine::ui::FontStyle::Bold);
    Bind(unit.msg_txt, title, "SetUnitData.msg_txt");
    auto& body = TextChild(scene, row, "desc_txt");
    // The offset of -74 is the title's -14 less its height of 60, so the text starts exactly where
    // the title's box ends. Change the title's height and this number together.
    looks::Place(body.gameObject(), looks::kTopLeft, looks::kTopLeft, {820, 90}, {190, -74});
    looks::Style(body.gameObject(), 32, looks::kMuted, engine::ui::TextAnchor::UpperLeft);
    Bind(unit.desc_txt, body, "SetUnitData.desc_txt");
    auto& picture = scene.CreateGameObject("thisImage", &row.transform());
    looks::Place(picture, {0, 0.5f}, {0, 0.5f}, {140, 140}, {24, 0});
    // With the pivot on the left edge, the offset of 24 is the picture's left margin: it covers 24
    // to 164, which leaves 26 before the texts at 190. Place has to come first, because the
    // RectTransform is used here without a null check.
    picture.GetComponent<engine::ui::RectTransform>()->pivot = {0, 0.5f};
    Bind(unit.thisImage, looks::Panel(picture, looks::kWhite, 20), "SetUnitData.thisImage");
    return row;
}

// Where the list's parts sit and how they are painted.
void LayOutNotificationScreen(engine::GameObject& canvas) {
    canvas.AddComponent<engine::ui::Canvas>().sortingOrder = 5;  // over the scanner below it
    looks::Panel(canvas, glm::vec4(0.95f, 0.96f, 0.98f, 1.0f));
    engine::Scene& scene = canvas.scene();
    // The parts are looked up by path, and one that is not found is skipped without an error.
    // Renaming an object in BuildNotificationScene therefore silently loses its layout unless the
    // path here changes too.
    if (auto* header = scene.Find("NotificationCanvas/Header")) {
        // Both anchors lie on the top edge and the pivot is at the top, so the header spans the
        // full width and hangs 200 down.
        looks::Stretch(*header, {0, 1}, {1, 1}, {0, 200}, {0, 0}, {0.5f, 1});
        looks::Panel(*header, looks::kBrand);
        // The title is created during layout and bound to no controller, so laying out the same
        // canvas twice would add a second one.
        auto& title = scene.CreateGameObject("Title", &header->transform());
        looks::Fill(title);
        looks::Style(title, 58, looks::kWhite, engine::ui::TextAnchor::MiddleCenter,
                     engine::ui::FontStyle::Bold)
            .SetTextWithoutNotify("Notifications");
    }
    if (auto* empty = scene.Find("NotificationCanvas/NotificationText")) {
        looks::Place(*empty, looks::kCentre, looks::kCentre, {900, 120});
        looks::Style(*empty, 44, looks::kMuted);
    }
    // The list is 230 shorter than the canvas and moved down by half of that, 115. Its bottom edge
    // thus stays on the canvas's bottom edge and its top lies 230 below the top, 30 under the
    // header.
    if (auto* list = scene.Find("NotificationCanvas/NotificationList"))
        looks::Stretch(*list, {0, 0}, {1, 1}, {0, -230}, {0, -115});
    // Both anchors and the pivot are the list's top-left corner, so nothing stretches and
    // sizeDelta is the container's real size. The cards are wider than its 100 and extend beyond
    // it from that corner.
    if (auto* rows = scene.Find("NotificationCanvas/NotificationList/ParentContainer"))
        looks::Stretch(*rows, {0, 1}, {0, 1}, {0, 0}, {0, 0}, {0, 1}).sizeDelta = glm::vec2(100.0f);
    if (auto* blackout = scene.Find("NotificationCanvas/BlackOut")) {
        looks::Fill(*blackout);
        looks::Panel(*blackout, looks::kDim);
    }
    if (auto* back = scene.Find("NotificationCanvas/BackBtn")) {
        looks::Place(*back, looks::kTopLeft, looks::kTopLeft, {120, 120}, {30, -40});
        looks::IconButton(*back, "\u2190", glm::vec4(1, 1, 1, 0.2f));
    }
}

}  // namespace

// Objects and components are created before they are bound, so the order follows who needs whom.
// The list object carries all three controllers and its animator, and the layout comes last
// because it looks up the finished objects.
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
    // This is the function itself and not a finished row: whoever creates a row calls it with the
    // scene and the parent.
    create.myPrefab = NotificationRow;
    Bind(create.ParentContainer, rows, "CreateUnit.ParentContainer");
    Bind(create.NotificationAnimation, list_animation, "CreateUnit.NotificationAnimation");

    // The loader holds a handle to the CreateUnit above, so that component has to exist first.
    auto& load = list.AddComponent<LoadNotifications>();
    Bind(load.HeaderAnimation, header_animation, "LoadNotifications.HeaderAnimation");
    Bind(load.NotificationText, empty_text, "LoadNotifications.NotificationText");
    Bind(load.InstantCreate, create, "LoadNotifications.InstantCreate");

    engine::GameObject& blackout = scene.CreateGameObject("BlackOut", &canvas.transform());
    auto& blackout_animation = blackout.AddComponent<engine::Animator>();
    // The overlay gets its animator before it is switched off and must be switched on again before
    // the fade can be seen.
    blackout.SetActive(false);
    engine::GameObject& back = scene.CreateGameObject("BackBtn", &canvas.transform());
    auto& scripts = list.AddComponent<NotificationScripts>();
    Bind(scripts.BackBtn, back, "NotificationScripts.BackBtn");
    Bind(scripts.BlackOut, blackout, "NotificationScripts.BlackOut");
    Bind(scripts.BlackOutAnimation, blackout_animation, "NotificationScripts.BlackOutAnimation");
    // These are the same two animators that CreateUnit and LoadNotifications hold, so what one
    // controller sets on them affects the others too.
    Bind(scripts.NotificationAnimation, list_animation,
         "NotificationScripts.NotificationAnimation");
    Bind(scripts.HeaderAnimation, header_animation, "NotificationScripts.HeaderAnimation");
    // The handler keeps its own handle, since the local reference is gone once the build returns.
    BindClick(back, "NotificationScripts.BackToMain",
              [ref = engine::Ref<NotificationScripts>(scripts)] { ref->BackToMain(); });
    LayOutNotificationScreen(canvas);
}

}  // namespace scenes
