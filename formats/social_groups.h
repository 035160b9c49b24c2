#pragma once
// ReadSocialLists: a marker reply's "socialData" member read into three parallel lists
// (platform ids, platform names, URLs), as the app's social buttons use them.
//
// The lists are appended to: "group1" .. "groupN", N being the member count of "socialData",
// each adding "platformID", "platform" and "socialURL" as text (a string without its quotes, a
// number as its decimal text). Succeeds with nothing appended when "socialData" is absent, null
// or "" (no social buttons).
//
// Failures (Error() is one line; nothing is logged here):
//   - the reply is not a JSON object;
//   - "socialData" is anything but an object, null or "" (a number, an array, another text);
//   - a group is missing or not an object, or one of its three values is missing, null, or
//     neither a string nor a number. The lists keep the groups read before it; a failing group
//     adds nothing, so the three lists always have the same length.

#include <string>
#include <string_view>
#include <vector>

#include "formats/read_result.h"

struct SocialLists {
    std::vector<std::string>& platform_ids;
    std::vector<std::string>& platforms;
    std::vector<std::string>& urls;
};

ReadOutcome ReadSocialLists(std::string_view reply_text, SocialLists lists);
