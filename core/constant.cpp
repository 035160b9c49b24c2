/*
 * Builds the app's endpoint URLs from four bases and holds them in urls_. The same shape checks
 * run at compile time on the build settings and at run time on bases given to Configure. The
 * public URL names in the header are references into urls_, so assigning a new ComposedUrls
 * updates them all without rebinding. Reset returns to the build's bases and clears the shared
 * values.
 */
#include "core/constant.h"

#include <stdexcept>
#include <string_view>

#include "build_settings.h"
#include "engine/static_resets.h"

namespace {

constexpr std::string_view kHttps = "https://";
constexpr std::string_view kRebrandPath = "/Shared/Rebrand/";
// Nothing compares the two texts, so a change to one must be made in the other by hand.
constexpr std::string_view kTenant = "Lumora";  // same text as Constant::REBRAND_ID

// The size test keeps the index in range: the bare scheme is 8 characters and is refused, as is a
// slash directly after it. The scheme must be lower case.
constexpr bool HasHost(std::string_view url) {
    return url.starts_with(kHttps) && url.size() > kHttps.size() && url[kHttps.size()] != '/';
}

constexpr bool HasNoBlanks(std::string_view url) {
    for (char c : url) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative and be
        // refused as blanks. Spaces, control characters and DEL are refused.
        if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f') {
            return false;
        }
    }
    return true;
}

constexpr bool IsContentServerRoot(std::string_view url) {
    return HasHost(url) && HasNoBlanks(url) && url.ends_with('/');
}
constexpr bool IsAccountApiRoot(std::string_view url) {
    return HasHost(url) && HasNoBlanks(url) && url.ends_with("/api/");
}
constexpr bool IsWebHost(std::string_view url) {
    return HasHost(url) && HasNoBlanks(url);
}

// A badly shaped build setting stops the build, which is why Reset can compose the defaults
// without checking them.
static_assert(IsContentServerRoot(build_settings::kContentServer),
              "LUMORA_CONTENT_SERVER must be an https URL ending with /");
static_assert(IsWebHost(build_settings::kShareHost), "LUMORA_SHARE_HOST must be an https URL");
static_assert(IsAccountApiRoot(build_settings::kAccountApi),
              "LUMORA_ACCOUNT_API must be an https URL ending with /api/");
static_assert(IsWebHost(build_settings::kAccountSite), "LUMORA_ACCOUNT_SITE must be an https URL");

std::string WithoutTrailingSlashes(std::string url) {
    // The bound keeps the scheme plus at least one character, so the scheme's own slashes are not
    // eaten. A one-letter host followed by two slashes goes from 11 characters to 9.
    while (url.ends_with('/') && url.size() > kHttps.size() + 1) {
        url.pop_back();
    }
    return url;
}

void Require(bool ok, std::string_view setting, std::string_view value, std::string_view shape) {
    if (!ok) {
        throw std::invalid_argument(std::string(setting) + " must be " + std::string(shape) +
                                    ", got \"" + std::string(value) + "\"");
    }
}

}  // namespace

Constant::ComposedUrls Constant::urls_ = Constant::Compose(Constant::DefaultBases());

ConstantBases Constant::DefaultBases() {
    return ConstantBases{build_settings::kContentServer, build_settings::kShareHost,
                         build_settings::kAccountApi, build_settings::kAccountSite};
}

Constant::ComposedUrls Constant::Compose(const ConstantBases& bases) {
    // Slashes are trimmed first because the path brings its own: host h/ gives
    // h/Shared/Rebrand/Lumora, and the timestamp URL then ends in /getTimeStamp.php.
    const std::string share =
        WithoutTrailingSlashes(bases.share_host) + std::string(kRebrandPath) + std::string(kTenant);
    const std::string site = WithoutTrailingSlashes(bases.account_site);
    ComposedUrls urls;
    // The content server and account API bases keep their closing slash, unlike share and site.
    urls.BASE_URL = bases.content_server;
    urls.LUMORA_API = bases.account_api;
    urls.LUMORA_FORGOT = site + "/my-account/lost-password/";
    urls.LUMORA_REGISTER = site + "/subscribe/";
    urls.CYLINDER_TIMESTAMP = share + "/getTimeStamp.php";
    urls.CYLINDER_DAT = share + "/KorvexDeviceData.dat";
    urls.CYLINDER_XML = share + "/KorvexDeviceData.xml";
    urls.GETTING_STARTED = share + "/Getting-Started.php";
    urls.PRIVACY_POLICY = share + "/Privacy-Policy.php";
    urls.IOS_UPDATE = share + "/Update-iOS.php";
    urls.ANDROID_UPDATE = share + "/Update-Android.php";
    urls.MAINMENU_PATH = share + "/getMainMenu.php";
    urls.SIDEMENU_PATH = share + "/getSideMenu.php";
    urls.LUMORA_URL = site;
    return urls;
}

void Constant::Configure(const ConstantBases& bases) {
    Require(IsContentServerRoot(bases.content_server), "content_server", bases.content_server,
            "an https URL ending with \"/\"");
    Require(IsWebHost(bases.share_host), "share_host", bases.share_host, "an https URL");
    Require(IsAccountApiRoot(bases.account_api), "account_api", bases.account_api,
            "an https URL ending with \"/api/\"");
    Require(IsWebHost(bases.account_site), "account_site", bases.account_site, "an https URL");
    // Assigned only after all four checks have passed. References to the URLs stay valid, but a
    // string_view or c_str() taken earlier may not.
    urls_ = Compose(bases);
}

namespace {
const engine::StaticReset kResetConstant(&Constant::Reset);
}  // namespace

// Lists the mutable members by hand: a new one must be added here, and the flag values must match
// the initialisers in the header.
void Constant::Reset() {
    urls_ = Compose(DefaultBases());
    SHOW_REGISTER = false;
    SHOW_MARKERLESS = true;
    SHOW_MAINMENU = true;
    isSDK = false;
    PN_DATETIME_ABSENT = false;
    SESSION_CHECKED_AT_LAUNCH = false;
    for (std::string* value :
         {&PN_TITLE, &PN_BODY, &PN_DATETIME, &MARKER_NAME, &EXPIRES, &SESSIONID, &STARTDATETIME}) {
        value->clear();
    }
    for (std::vector<std::string>* list :
         {&socialPlatformIDList, &socialPlatformList, &socialURLList, &dateArray, &msgArray,
          &descArray, &imageArray, &mainMenuName, &mainMenuLink, &mainMenuColor, &sideMenuName,
          &sideMenuLink, &sideMenuColor}) {
        list->clear();
    }
}
