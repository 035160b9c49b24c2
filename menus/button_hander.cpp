/*
 * Turns pointer calls into events that carry the object's name.
 */
#include "menus/button_hander.h"

#include "engine/log.h"

void ButtonHander::OnPointerDown() {
    engine::Log("On Click");
    OnClick.Invoke(name(), "OnClick");
}

void ButtonHander::OnPointerUp() {
    OnUp.Invoke(name(), "OnUp");
}
