#pragma once
// Lays out the notification list: one row from myPrefab per entry of Constant::dateArray,
// 190 units apart from y = -10 at x = 20, filled by the row's SetUnitData; the container is
// sized to hold them all and the list's "Show" animation fires.

#include "engine/animator.h"
#include "engine/component.h"
#include "engine/ref.h"
#include "engine/scene.h"

class CreateUnit : public engine::Component {
  public:
    engine::Template myPrefab;  // carries SetUnitData
    engine::Ref<engine::GameObject> ParentContainer;
    engine::Ref<engine::Animator> NotificationAnimation;

    void createMenu();
};
