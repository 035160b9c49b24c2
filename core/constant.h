#pragma once
// Constant: the app's shared configuration and the few values controllers hand to one another.
//
// Groups, in declaration order:
//   1. URL and file constants: composed from four bases (content server root, rebrand share host,
//      account service API root, account web site). Read-only to the app; the bases default to
//      the build settings and may be replaced once at start-up with Configure().
//   2. Feature flags: the values this build ships with. Mutable so tests can switch them.
//   3. Run-time shared values: written by the controllers that own them, "" at start.
//   4. Shared string lists: the current marker's social links, the notification list, the main
//      and side menu entries. A writer clears a group before filling it; entries at one index
//      across a group belong together.
//   5. Declared but unread by the app: LUMORA_URL, BACKGROUND_COLOR, SESSIONID, STARTDATETIME.
//
// Not for: stored preferences (see core/pref_keys.h) or anything a controller keeps for itself.
// Tests call Constant::Reset() between cases; nothing else should.

#include <string>
#include <vector>

// The four endpoint bases. share_host is the rebrand share's web host without the tenant path;
// "/Shared/Rebrand/" + REBRAND_ID is appended to it.
struct ConstantBases {
    std::string content_server;  // https, ends with "/"
    std::string share_host;      // https
    std::string account_api;     // https, ends with "/api/"
    std::string account_site;    // https
};

class Constant {
    struct ComposedUrls;

  public:
    Constant() = delete;

    // Replaces the bases and recomputes every composed URL. Throws std::invalid_argument naming
    // the setting when a base is not an https URL of the required shape; nothing changes then.
    // A trailing "/" on share_host or account_site is dropped (every path below starts with "/").
    static void Configure(const ConstantBases& bases);

    // The bases of this build (its build settings).
    static ConstantBases DefaultBases();

    // Restores the default bases and shipped flags, and empties the run-time values and lists.
    static void Reset();

  private:
    struct ComposedUrls {
        std::string BASE_URL;
        std::string LUMORA_API;
        std::string LUMORA_FORGOT;
        std::string LUMORA_REGISTER;
        std::string CYLINDER_TIMESTAMP;
        std::string CYLINDER_DAT;
        std::string CYLINDER_XML;
        std::string GETTING_STARTED;
        std::string PRIVACY_POLICY;
        std::string IOS_UPDATE;
        std::string ANDROID_UPDATE;
        std::string MAINMENU_PATH;
        std::string SIDEMENU_PATH;
        std::string LUMORA_URL;
    };
    static ComposedUrls Compose(const ConstantBases& bases);
    static ComposedUrls urls_;  // defined in constant.cpp, built from the build settings

  public:
    // 1. URL and file constants.
    static inline const std::string& BASE_URL = urls_.BASE_URL;
    static inline const std::string APP_URL = "AppAPIV6.17";
    static inline const std::string REBRAND_ID = "Lumora";
    static inline const std::string& LUMORA_API = urls_.LUMORA_API;
    static inline const std::string& LUMORA_FORGOT = urls_.LUMORA_FORGOT;
    static inline const std::string& LUMORA_REGISTER = urls_.LUMORA_REGISTER;
    static inline const std::string& CYLINDER_TIMESTAMP = urls_.CYLINDER_TIMESTAMP;
    static inline const std::string& CYLINDER_DAT = urls_.CYLINDER_DAT;
    static inline const std::string& CYLINDER_XML = urls_.CYLINDER_XML;
    static inline const std::string& GETTING_STARTED = urls_.GETTING_STARTED;
    static inline const std::string& PRIVACY_POLICY = urls_.PRIVACY_POLICY;
    static inline const std::string PRIMARY_COLOR = "#00adef";
    static inline const std::string PLAYPAUSE_COLOR = "#00adef";
    static inline const std::string& IOS_UPDATE = urls_.IOS_UPDATE;
    static inline const std::string& ANDROID_UPDATE = urls_.ANDROID_UPDATE;
    static inline const std::string& MAINMENU_PATH = urls_.MAINMENU_PATH;
    static inline const std::string& SIDEMENU_PATH = urls_.SIDEMENU_PATH;

    // 2. Feature flags (shipped values).
    static inline bool SHOW_REGISTER = false;
    static inline bool SHOW_MARKERLESS = true;
    static inline bool SHOW_MAINMENU = true;
    static inline bool isSDK = false;

    // 3. Run-time shared values.
    static inline std::string PN_TITLE;
    static inline std::string PN_BODY;
    static inline std::string PN_DATETIME;
    // True when the date-time taken in last came from a launch intent that carried none; it
    // counts only while PN_DATETIME is "". A later intent without one is then the same, while
    // one arriving at a fresh start ("" but never taken in) is new.
    static inline bool PN_DATETIME_ABSENT = false;
    static inline std::string MARKER_NAME;
    // True once the session check has answered the launch's foreground notice; later starts of
    // the scanner scene (Reset, back from another scene) are no launch and check nothing.
    static inline bool SESSION_CHECKED_AT_LAUNCH = false;
    static inline std::string EXPIRES;

    // 4. Shared string lists.
    static inline std::vector<std::string> socialPlatformIDList;
    static inline std::vector<std::string> socialPlatformList;
    static inline std::vector<std::string> socialURLList;
    static inline std::vector<std::string> dateArray;
    static inline std::vector<std::string> msgArray;
    static inline std::vector<std::string> descArray;
    static inline std::vector<std::string> imageArray;
    static inline std::vector<std::string> mainMenuName;
    static inline std::vector<std::string> mainMenuLink;
    static inline std::vector<std::string> mainMenuColor;
    static inline std::vector<std::string> sideMenuName;
    static inline std::vector<std::string> sideMenuLink;
    static inline std::vector<std::string> sideMenuColor;

    // 5. Declared, not read by the app.
    static inline const std::string& LUMORA_URL = urls_.LUMORA_URL;
    static inline const std::string BACKGROUND_COLOR = "#00adef";
    static inline std::string SESSIONID;
    static inline std::string STARTDATETIME;
};
