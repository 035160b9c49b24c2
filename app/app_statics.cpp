/*
 * Hands the app's reset over to the engine's registered static resets.
 */
#include "app/app_statics.h"

#include "engine/static_resets.h"

namespace app {

void ResetAppStatics() {
    engine::ResetStatics();
}

}  // namespace app
