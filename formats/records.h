#pragma once
// The content records the server describes markers and the markerless catalogue with, and their
// reading from reply text. Plain data: public fields, initial values as the app expects them
// when a member is absent, no behaviour.
//
// Reading rules (ReadMarkerInfo, ReadMarkerlessData):
//   - each field takes the member of exactly its name (case included); other members are ignored;
//   - an absent member, or a member that is null, leaves the field at its initial value;
//   - integer fields take a JSON number with an integral value that fits an int (3 and 3.0 read
//     as 3; 3.5 is a wrong type); float fields take any JSON number; booleans take true/false
//     only; text fields take strings only; nested records take objects;
//   - a member of any other JSON type, or a reply that is not a JSON object, fails the whole
//     reading with one error line and no record;
//   - nested records are always present, empty when their member is absent;
//   - MarkerInfo.socialData is not read here (its groups reach the app through
//     ReadSocialGroups); whatever the reply holds under "socialData" does not affect this reading.
//
// One MarkerInfo is shared by the marker pipeline and every controller it is handed to, so a
// change made by one is seen by all: it travels as a MarkerInfoRef.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/read_result.h"

struct VideoData {
    bool shouldVideoHideOnMarkerLost = false;
    std::string video_path;
    float video_width = 0;
    float video_height = 0;
    bool video_mapping_set = false;
    bool green_screen = false;
    int curve_val = 0;
    std::string hex_color;
    float chroma_range = 0;
    float chroma_hue_range = 0;
    bool rotation = false;
    int is_loop = 0;
    float xoffset = 0;
    float yoffset = 0;
    float zoffset = 0;
    float scale = 0;
    float pitch = 0;
    float roll = 0;
    float yaw = 0;
};

struct SocialGroup {
    std::string platform;
    std::string socialURL;
};

// Never filled from a reply: the social links live in Constant's three social lists.
struct SocialData {
    SocialGroup group1;
    SocialGroup group2;
    SocialGroup group3;
    SocialGroup group4;
};

struct SocialDataStructure {
    std::string socialMedia;
};

struct OptIn {
    int action_type = 0;  // 0 phone only, 1 e-mail only, 2 both
    std::string userPhone;
    std::string userEmail;
};

struct CallIn {
    int action_type = 0;  // 0 phone call, 1 e-mail, 2 web page
    std::string mobile_no;
    std::string email_id;
    std::string url;
    std::string extBrowser;  // "1": the device's browser
};

struct MarkerInfo {
    int active = 1;
    int error_code = 0;
    std::string assets_url;
    std::string assets_name;
    std::string marker_type;
    int premium = 0;
    bool isCylinder = false;
    VideoData videoData;
    SocialData socialData;
    int activity_type = 0;  // 1 opt-in, 2 call-in, other values none
    bool on_exit = false;
    int duration = 0;
    std::string message;
    std::string button_text;
    OptIn Opt_in;
    CallIn call_in_action;
    float SideLength = 0;
    float BottomDiameter = 0;
    float TopDiameter = 0;
};

using MarkerInfoRef = std::shared_ptr<MarkerInfo>;

struct Markerless {
    std::string title;
    std::string assetbundle;  // marker name as it stands; see CleanedName for the bundle's name
    std::string thumbnail;
    float scale = 0;
};

struct MarkerlessList {
    std::vector<Markerless> markerless;
};

struct MarkerlessData {
    MarkerlessList list;
};

// The reply of "get-marker-info.php" as a fresh shared record.
ReadResult<MarkerInfoRef> ReadMarkerInfo(std::string_view reply_text);

// The reply of "getMarkerless.php"; "{}" gives an empty catalogue. Array elements must be objects.
ReadResult<MarkerlessData> ReadMarkerlessData(std::string_view reply_text);
