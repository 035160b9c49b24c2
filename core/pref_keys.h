#pragma once
// The eight keys the app keeps in the stored preferences, with the value a key reads as when it
// was never written. Controllers use these names instead of repeating the texts; nothing is
// written back when a default is read.

#include <string_view>

namespace pref_keys {

// Strings.
inline constexpr std::string_view kSessionId = "SESSIONID";  // "" means not logged in
inline constexpr std::string_view kSid = "SID";              // sent back to the session check
inline constexpr std::string_view kUserId = "USERID";
inline constexpr std::string_view kEmail = "Email";          // address the device signed up with
inline constexpr std::string_view kTimeStamp = "TimeStamp";  // device-database timestamp seen last

// Integers.
inline constexpr std::string_view kIsFb = "IsFB";              // 1: signed up via social login
inline constexpr std::string_view kRegistered = "Registered";  // 1: registration done
inline constexpr std::string_view kFirstTime = "FirstTime";    // non-zero: intro still to show

inline constexpr int kIsFbDefault = 0;
inline constexpr int kRegisteredDefault = 0;
inline constexpr int kFirstTimeDefault = 1;
// Every string key defaults to "".

}  // namespace pref_keys
