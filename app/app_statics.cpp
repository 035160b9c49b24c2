/*
 * Puts global values back to their starting state, partly through their owners' reset functions,
 * so a static added elsewhere needs its own line here.
 */
#include "app/app_statics.h"

#include "core/constant.h"
#include "device/app_update_handler.h"
#include "engine/log.h"
#include "markerless/markerless_handler.h"
#include "markerless/plane_manager.h"
#include "markerless/touch_handler.h"

namespace app {

void ResetAppStatics() {
    Constant::Reset();
    PlaneManager::ResetStatics();
    TouchHandler::lastTouchCount = 0;
    AppUpdateHandler::isAppUpdate = false;
    MarkerlessHandler::MARKERLESS_COUNT = 0;
    engine::ClearSecrets();
}

}  // namespace app
