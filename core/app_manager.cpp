#include "core/app_manager.h"

#include "engine/log.h"

engine::Ref<AppManager> AppManager::Instance;

void AppManager::Awake() {
    Instance = *this;
}
void AppManager::ShowScanningAnimation() {
    engine::Log("AppManager.ShowScanningAnimation");
}
