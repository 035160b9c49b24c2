#pragma once
// The content server's action request "action.php", in its two key orders: the lead form that
// reports a call-in or an opt-in, and the social-click form the 3D view sends when a social
// button is pressed. The reader's e-mail and phone are percent-encoded; identifiers are not.

#include <string>
#include <string_view>

namespace leads {

// ...action.php?marker_name=M&unique_id=D&rebrand_id=R&email=E&phone=P&iscallin=0|1&t=T
std::string LeadFormUrl(std::string_view marker_name, std::string_view device_id,
                        std::string_view email, std::string_view phone, int is_call_in);

// ...action.php?marker_name=M&unique_id=D&rebrand_id=R&email=&phone=&iscallin=1&t=T&socialID=S
std::string SocialClickUrl(std::string_view marker_name, std::string_view device_id,
                           std::string_view social_id);

}  // namespace leads
