#include "core/app_manager.h"

#include "engine/log.h"

engine::Ref<AppManager> AppManager::Instance;

void AppManager::Awake() {
    Instance = *this;
}

void AppManager::OnTrackingFound(std::string trackable) {
    engine::Log("AppManager.OnTrackingFound " + trackable);
}
void AppManager::OnTrackingDeviceDBFound(std::string trackable, bool value) {
    engine::Log("AppManager.OnTrackingDeviceDBFound " + trackable + (value ? " true" : " false"));
}
void AppManager::OnTrackingDeviceDBLost(std::string trackable, bool value) {
    engine::Log("AppManager.OnTrackingDeviceDBLost " + trackable + (value ? " true" : " false"));
}
void AppManager::OnTrackingLost() {
    engine::Log("AppManager.OnTrackingLost");
}
