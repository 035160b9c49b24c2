#include "device/location_handler.h"

engine::Ref<LocationHandler> LocationHandler::Instance;

void LocationHandler::Awake() {
    Instance = *this;
}
