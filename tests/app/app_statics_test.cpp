// The one reset point of the app's process-wide state: whatever a run left behind, the next
// run in the same process (`lumora demo` plays every scenario in one) starts from the defaults.
#include "app/app_statics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/constant.h"
#include "device/app_update_handler.h"
#include "engine/log.h"
#include "markerless/markerless_handler.h"
#include "markerless/plane_manager.h"
#include "markerless/touch_handler.h"

namespace {

using Strings = std::vector<std::string>;

// Every value ResetAppStatics owns, as a reader of it would see it.
struct Statics {
    // Read() fixes the order. A failure such as "text 5" counts from zero along its list, which
    // makes it Constant::PN_TITLE. A new process-wide string needs a place both there and in
    // Disturb().
    Strings texts;
    std::vector<bool> flags;
    std::vector<Strings> lists;
    PlaneMode plane_mode;
    std::vector<int> counts;
    // What MaskSecrets() makes of kSecret. The set of registered secrets is seen only by its
    // effect: the text comes back unchanged until kSecret is registered, and altered after that.
    std::string masked;

    // The defaulted comparison takes in each member, so a field added to this struct joins the
    // final check by itself.
    bool operator==(const Statics&) const = default;
};

constexpr const char* kSecret = "session-7f3a9c1e";

// Copies the values into a snapshot, so an earlier result stays as it was while Disturb() and
// ResetAppStatics() change the statics underneath.
Statics Read() {
    return {
        .texts = {Constant::BASE_URL, Constant::LUMORA_API, Constant::LUMORA_FORGOT,
                  Constant::MAINMENU_PATH, Constant::LUMORA_URL, Constant::PN_TITLE,
                  Constant::PN_BODY, Constant::PN_DATETIME, Constant::MARKER_NAME,
                  Constant::EXPIRES, Constant::SESSIONID, Constant::STARTDATETIME},
        .flags = {Constant::SHOW_REGISTER, Constant::SHOW_MARKERLESS, Constant::SHOW_MAINMENU,
                  Constant::isSDK, Constant::PN_DATETIME_ABSENT,
                  Constant::SESSION_CHECKED_AT_LAUNCH, PlaneManager::isLocked,
                  PlaneManager::GroundPlaneHitReceived, PlaneManager::AstronautIsPlaced,
                  PlaneManager::AnchorExists, AppUpdateHandler::isAppUpdate},
        .lists = {Constant::socialPlatformIDList, Constant::socialPlatformList,
                  Constant::socialURLList, Constant::dateArray, Constant::msgArray,
                  Constant::descArray, Constant::imageArray, Constant::mainMenuName,
                  Constant::mainMenuLink, Constant::mainMenuColor, Constant::sideMenuName,
                  Constant::sideMenuLink, Constant::sideMenuColor},
        .plane_mode = PlaneManager::planeMode,
        .counts = {TouchHandler::lastTouchCount, MarkerlessHandler::MARKERLESS_COUNT},
        .masked = engine::MaskSecrets(kSecret),
    };
}

// What a run can leave behind: every value off its default.
void Disturb() {
    // The first five texts of Read() get no assignment below. This call has to move all of them,
    // so the addresses must differ from the default ones.
    Constant::Configure({"https://other.example/", "https://share.other.example",
                         "https://accounts.other.example/api/", "https://shop.other.example"});
    for (std::string* text :
         {&Constant::PN_TITLE, &Constant::PN_BODY, &Constant::PN_DATETIME, &Constant::MARKER_NAME,
          &Constant::EXPIRES, &Constant::SESSIONID, &Constant::STARTDATETIME})
        *text = "left over";
    // Flipping moves a flag whichever way its default points, where a fixed true would miss one
    // that starts true. A second call in a row would flip them back.
    for (bool* flag : {&Constant::SHOW_REGISTER, &Constant::SHOW_MARKERLESS,
                       &Constant::SHOW_MAINMENU, &Constant::isSDK, &Constant::PN_DATETIME_ABSENT,
                       &Constant::SESSION_CHECKED_AT_LAUNCH, &PlaneManager::isLocked,
                       &PlaneManager::GroundPlaneHitReceived, &PlaneManager::AstronautIsPlaced,
                       &PlaneManager::AnchorExists, &AppUpdateHandler::isAppUpdate})
        *flag = !*flag;
    // Appending makes a list longer than its default, whether that is empty or filled, so the two
    // can't compare equal.
    for (Strings* list :
         {&Constant::socialPlatformIDList, &Constant::socialPlatformList, &Constant::socialURLList,
          &Constant::dateArray, &Constant::msgArray, &Constant::descArray, &Constant::imageArray,
          &Constant::mainMenuName, &Constant::mainMenuLink, &Constant::mainMenuColor,
          &Constant::sideMenuName, &Constant::sideMenuLink, &Constant::sideMenuColor})
        list->push_back("left over");
    PlaneManager::planeMode = PlaneMode::MIDAIR;
    TouchHandler::lastTouchCount = 2;
    MarkerlessHandler::MARKERLESS_COUNT = 7;
    engine::RegisterSecret(kSecret);
}

TEST(AppStatics, ResetPutsEveryProcessWideValueBackToItsDefault) {
    // An earlier test in this process may have moved the statics, so the baseline is taken after a
    // reset and not from whatever is found.
    app::ResetAppStatics();
    const Statics defaults = Read();
    EXPECT_EQ(defaults.masked, kSecret);
    // Pins the mode to PLACEMENT. Disturb() sets MIDAIR, so the mode surely moves and needs no
    // check of its own among those below.
    EXPECT_EQ(defaults.plane_mode, PlaneMode::PLACEMENT);

    Disturb();
    const Statics disturbed = Read();
    // Each value really moved (a value the disturbance missed would prove nothing).
    for (std::size_t i = 0; i < defaults.texts.size(); ++i)
        EXPECT_NE(disturbed.texts[i], defaults.texts[i]) << "text " << i;
    for (std::size_t i = 0; i < defaults.flags.size(); ++i)
        EXPECT_NE(disturbed.flags[i], defaults.flags[i]) << "flag " << i;
    for (std::size_t i = 0; i < defaults.lists.size(); ++i)
        EXPECT_NE(disturbed.lists[i], defaults.lists[i]) << "list " << i;
    EXPECT_NE(disturbed.counts, defaults.counts);
    EXPECT_NE(disturbed.masked, defaults.masked);

    app::ResetAppStatics();
    EXPECT_EQ(Read(), defaults);
}

}  // namespace
