#pragma once
// What the login and the session check show of an account's state, through the scene objects
// they hold: the app-wide alert, the subscription footer strip and the drawer's "Logout" entry.

#include <string>

#include "engine/game_object.h"
#include "engine/ref.h"

namespace accounts {

// Makes the alert's object visible and shows it in plain mode (closing returns to scanning).
void ShowAlert(const engine::Ref<engine::GameObject>& alert, std::string title, std::string text);
// Shows the footer strip with this text.
void ShowFooter(const engine::Ref<engine::GameObject>& footer, std::string text);

enum class LogoutEntry { Shown, Hidden };
// Shows or hides the "Logout" entry of the SideMenu on `side_menu`.
void SetLogoutEntry(const engine::Ref<engine::GameObject>& side_menu, LogoutEntry entry);

}  // namespace accounts
