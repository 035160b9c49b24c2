#pragma once
// ReadSocialGroups: the second reading of a marker reply, which fills Constant's three social
// lists (socialPlatformIDList, socialPlatformList, socialURLList) from its "socialData" member.
// It is the body of AppManager::Processjson and runs before the record is read; the reading
// itself is ReadSocialLists (formats/social_groups.h), which the content check shares.
//
// Steps: log the reply text; empty the three lists; parse; stop successfully when "socialData"
// is absent, null or "" (no social buttons); otherwise read "group1" .. "groupN", N being the
// member count of "socialData", appending "platformID", "platform" and "socialURL" as text (a
// string without its quotes, a number as its decimal text).
//
// Failures (the caller logs Error() as its one line and dispatches nothing):
//   - the reply is not a JSON object;
//   - "socialData" is anything but an object, null or "" (a number, an array, another text);
//   - a group is missing or not an object, or one of its three values is missing, null, or
//     neither a string nor a number. The lists keep the groups read before it; a failing group
//     adds nothing, so the three lists always have the same length.

#include <string_view>

#include "formats/read_result.h"

ReadOutcome ReadSocialGroups(std::string_view reply_text);
