/*
 * Refills Constant's three social lists in place; they are emptied before the parse, so a failing
 * reply cannot leave an earlier reply's entries behind.
 */
#include "core/social_groups.h"

#include "core/constant.h"
#include "engine/log.h"
#include "formats/social_groups.h"

ReadOutcome ReadSocialGroups(std::string_view reply_text) {
    engine::Log(reply_text);
    Constant::socialPlatformIDList.clear();
    Constant::socialPlatformList.clear();
    Constant::socialURLList.clear();
    return ReadSocialLists(reply_text, {Constant::socialPlatformIDList,
                                        Constant::socialPlatformList, Constant::socialURLList});
}
