#include "core/app_manager.h"

#include "engine/log.h"

engine::Ref<AppManager> AppManager::Instance;

void AppManager::Awake() {
    Instance = *this;
}
void AppManager::GoToNotifications() {
    engine::Log("AppManager.GoToNotifications");
}
void AppManager::OnRestartButtonClick() {
    engine::Log("AppManager.OnRestartButtonClick");
}
void AppManager::OnLoggingOutClick() {
    engine::Log("AppManager.OnLoggingOutClick");
}
void AppManager::ShowMainMenu() {
    engine::Log("AppManager.ShowMainMenu");
}
