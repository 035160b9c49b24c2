/*
 * Fetches this device's notifications and turns the reply into rows on screen. Start launches the
 * GetNotifications coroutine, which hands a good reply to Processjson; that fills the shared
 * Constant lists through FillNotificationLists and then has the rows built from them. The four
 * lists run in parallel, so one index means the same notification in each. A failed request ends
 * the coroutine early, leaving lists, text and rows untouched.
 */
#include "notifications/load_notifications.h"

#include <set>

#include "core/constant.h"
#include "core/web_conventions.h"
#include "engine/log.h"
#include "formats/reply_json.h"
#include "notifications/create_unit.h"
#include "platform/device.h"
#include "platform/web.h"

namespace {

// A group member as text: strings as they are, numbers and booleans as their JSON text,
// anything else (missing, null) as "".
std::string MemberText(const nlohmann::json& group, const char* member) {
    const auto found = group.find(member);
    if (found == group.end())
        return "";
    // Strings are taken directly because dump() would keep their JSON quote marks.
    if (found->is_string())
        return found->get<std::string>();
    if (found->is_number() || found->is_boolean())
        return found->dump();
    return "";
}

void ClearNotificationLists() {
    Constant::dateArray.clear();
    Constant::msgArray.clear();
    Constant::descArray.clear();
    Constant::imageArray.clear();
}

}  // namespace

void LoadNotifications::Start() {
    HeaderAnimation->SetTrigger("show");
    StartCoroutine(GetNotifications(Service<platform::Device>().UniqueId()));
}

// The id is taken by value so that it lives in the coroutine's frame across the wait, after Start
// has returned.
engine::Routine LoadNotifications::GetNotifications(std::string udid) {
    auto url = core::Query(core::ApiUrl("get-notification.php"))
                   .Add("udid", udid)
                   .Add("t", core::RandomT())
                   .Take();
    engine::Log("Calling: " + url);
    auto request = Service<platform::Web>().Get(url);
    co_await request;
    if (core::ReplyFailed(request))
        co_return;
    engine::Log(request.Text());
    Processjson(request.Text());
}

namespace notifications {

bool FillNotificationLists(std::string_view body) {
    // Clearing comes before parsing, so an unreadable reply cannot leave an earlier fetch's
    // entries behind.
    ClearNotificationLists();
    auto parsed = core::ParseReplyJson(body);
    if (!parsed) {
        engine::LogError(parsed.Error());
    } else if (!parsed->is_object()) {
        engine::LogError("Notification reply is " + std::string(core::KindName(*parsed)) +
                         ", not an object");
    }
    // A reply that cannot be read has no "group1" either: the reader sees the empty list.
    if (!parsed || !parsed->is_object() || !parsed->contains("group1"))
        return false;
    const nlohmann::json& root = *parsed;
    std::set<std::string> read;
    // The member count bounds the numbers tried. With "status", "group1" and "group2" the size is
    // 3: groups 1 and 2 are read, "group3" is not found and is passed over.
    for (std::size_t i = 1; i <= root.size(); ++i) {
        const std::string key = "group" + std::to_string(i);
        const auto group = root.find(key);
        if (group == root.end() || !group->is_object())
            continue;
        // Each group pushes to all four lists, with "" for a missing text member, which keeps the
        // indexes aligned.
        Constant::dateArray.push_back(MemberText(*group, "date"));
        Constant::msgArray.push_back(MemberText(*group, "msg_title"));
        Constant::descArray.push_back(MemberText(*group, "msg_desc"));
        Constant::imageArray.push_back(core::ContentFileUrl(MemberText(*group, "marker_image")));
        read.insert(key);
    }
    for (const auto& [key, value] : root.items()) {
        if (!read.contains(key))
            engine::Log("Notification reply: skipped \"" + key + "\" (not a notification group)");
    }
    return true;
}

}  // namespace notifications

void LoadNotifications::Processjson(std::string jsonString) {
    if (!notifications::FillNotificationLists(jsonString)) {
        NotificationText->SetActive(true);
        engine::Log("No");
        return;
    }
    NotificationText->SetActive(false);
    // Must follow the fill, since the rows are laid out from Constant::dateArray.
    InstantCreate->createMenu();
}
