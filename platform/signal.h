#pragma once
// An ordered list of listeners that a device service raises (a tracker status change, a video
// becoming ready, a push message). Listeners are called in the order added, on the main
// thread; the id from Add removes one again. A listener may add or remove listeners while
// it runs: the change applies from the next Raise.
//
// Not for: events between controllers (they call each other through their Instance).

#include <functional>
#include <map>

namespace platform {

template <class... Args>
class Signal {
  public:
    using Listener = std::function<void(Args...)>;

    int Add(Listener listener) {
        const int id = next_id_++;
        listeners_.emplace(id, std::move(listener));
        return id;
    }
    void Remove(int id) { listeners_.erase(id); }
    void Clear() { listeners_.clear(); }
    int Count() const { return static_cast<int>(listeners_.size()); }

    void Raise(Args... args) const {
        const auto listeners = listeners_;
        for (const auto& [id, listener] : listeners)
            listener(args...);
    }

  private:
    int next_id_ = 1;
    std::map<int, Listener> listeners_;
};

}  // namespace platform
