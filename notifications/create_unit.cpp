/*
 * Builds the notification rows from Constant::dateArray, then sizes their container and starts the
 * show animation. The lists must be filled before createMenu runs.
 */
#include "notifications/create_unit.h"

#include "core/constant.h"
#include "engine/ui/rect_transform.h"
#include "menus/set_unit_data.h"

namespace {

constexpr float kRowSpacing = 190.0f;
constexpr float kFirstRowY = -10.0f;
constexpr float kRowX = 20.0f;

}  // namespace

void CreateUnit::createMenu() {
    const auto count = Constant::dateArray.size();
    for (std::size_t i = 0; i < count; ++i) {
        engine::GameObject& row = engine::Instantiate(myPrefab, ParentContainer->transform());
        row.transform().SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        // The row gets only its index, which ties it to one entry of the lists.
        row.RequireComponent<SetUnitData>().setText(static_cast<int>(i));
        // Rows go downwards: index 2 sits at y = -10 - 380 = -390.
        row.transform().SetLocalPosition(
            {kRowX, kFirstRowY - kRowSpacing * static_cast<float>(i), 0.0f});
    }
    // Three entries give a height of 570; none gives 0, and the animation still fires.
    ParentContainer->RequireComponent<engine::ui::RectTransform>().sizeDelta = {
        100.0f, kRowSpacing * static_cast<float>(count)};
    NotificationAnimation->SetTrigger("Show");
}
