/*
 * Dismisses the warning by deactivating the object that carries this component.
 */
#include "menus/warning_popup.h"

#include "engine/game_object.h"

void WarningPopup::closeForm() {
    gameObject().SetActive(false);
}
