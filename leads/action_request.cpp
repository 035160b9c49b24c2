/*
 * Builds the two action.php query strings by chaining parameters in a fixed order onto the same
 * base URL.
 */
#include "leads/action_request.h"

#include "core/constant.h"
#include "core/web_conventions.h"

namespace leads {

// Wrapping email and phone in core::Typed sets them apart for percent-encoding; marker_name and
// device_id are added as plain values.
std::string LeadFormUrl(std::string_view marker_name, std::string_view device_id,
                        std::string_view email, std::string_view phone, int is_call_in) {
    return core::Query(core::ApiUrl("action.php"))
        .Add("marker_name", marker_name)
        .Add("unique_id", device_id)
        .Add("rebrand_id", Constant::REBRAND_ID)
        .Add("email", core::Typed{email})
        .Add("phone", core::Typed{phone})
        .Add("iscallin", is_call_in)
        .Add("t", core::RandomT())
        .Take();
}

// The empty email and phone are still sent as parameters, iscallin is fixed at 1, and socialID
// comes after t.
std::string SocialClickUrl(std::string_view marker_name, std::string_view device_id,
                           std::string_view social_id) {
    return core::Query(core::ApiUrl("action.php"))
        .Add("marker_name", marker_name)
        .Add("unique_id", device_id)
        .Add("rebrand_id", Constant::REBRAND_ID)
        .Add("email", "")
        .Add("phone", "")
        .Add("iscallin", 1)
        .Add("t", core::RandomT())
        .Add("socialID", social_id)
        .Take();
}

}  // namespace leads
