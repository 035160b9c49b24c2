/*
 * Publishes the component in Awake through the static Instance reference.
 */
#include "core/app_manager.h"

engine::Ref<AppManager> AppManager::Instance;

void AppManager::Awake() {
    Instance = *this;
}
