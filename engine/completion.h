#pragma once
// What a routine may co_await besides the runtime's own waits: any object that can say
// whether its work is done (a web request, an async scene load, a video becoming ready).
// The runtime checks it once per frame after pumping the device services and resumes the
// routine in the first frame where IsDone() is true.

#include <concepts>

namespace engine {

template <class T>
concept Completion = requires(const T& t) {
    { t.IsDone() } -> std::convertible_to<bool>;
};

}  // namespace engine
