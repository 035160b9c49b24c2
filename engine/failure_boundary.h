#pragma once
// The runtime's failure boundary: every dispatch point (one lifecycle call, one routine step,
// one event handler such as a button click) runs through Guarded(). An exception thrown
// inside — a malformed reply, a MissingReference — becomes exactly one error log line
//   "Exception in <where>: <what>"
// and the frame goes on. State changed before the throw stays changed.
//
// Not for: ordinary error handling in controllers. Web failures are values, not exceptions.

#include <exception>
#include <string_view>

namespace engine {

// Writes the error line for the exception being handled. Call only inside a catch block.
void LogCurrentException(std::string_view where, std::string_view member);

// Runs f(); on an exception writes "Exception in <where>.<member>: <what>" (or
// "Exception in <where>: <what>" when member is empty) and returns false.
template <class F>
bool Guarded(std::string_view where, std::string_view member, F&& f) noexcept {
    try {
        f();
        return true;
    } catch (...) {
        LogCurrentException(where, member);
        return false;
    }
}

}  // namespace engine
