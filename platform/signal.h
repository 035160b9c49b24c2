#pragma once
// An ordered list of listeners that a device service raises (a tracker status change, a video
// becoming ready, a push message). Listeners are called in the order added, on the main
// thread, each inside the failure boundary: a listener that throws writes one error line
// ("Exception in PlaneManager.OnARStarted: <what>", named by the `who` given to Add, else by
// the signal's own name) and the other listeners and the rest of the frame still run.
// Add returns a Subscription that removes the listener when it ends. A listener may add or
// remove listeners while it runs: the change applies from the next Raise.
//
// Not for: events between controllers (they call each other through their Instance).

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "engine/failure_boundary.h"
#include "engine/subscription.h"

namespace platform {

template <class... Args>
class Signal {
  public:
    using Listener = std::function<void(Args...)>;

    explicit Signal(std::string name = "device event") : name_(std::move(name)) {}
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    Signal(Signal&&) noexcept = default;
    Signal& operator=(Signal&&) noexcept = default;

    [[nodiscard]] engine::Subscription Add(Listener listener) {
        return Add(name_, std::move(listener));
    }
    // `who` names the listener in its error line, e.g. "GroundPlaneUI.OnDevicePoseStatusChanged".
    [[nodiscard]] engine::Subscription Add(std::string who, Listener listener) {
        const int id = next_id_++;
        listeners_->emplace(id, Entry{std::move(who), std::move(listener)});
        return engine::Subscription([weak = std::weak_ptr<Listeners>(listeners_), id] {
            if (auto listeners = weak.lock())
                listeners->erase(id);
        });
    }
    void Clear() { listeners_->clear(); }
    int Count() const { return static_cast<int>(listeners_->size()); }

    void Raise(Args... args) const {
        const auto listeners = *listeners_;
        // (Not a structured binding: clang 14 cannot capture one in the lambda.)
        for (const auto& item : listeners) {
            const Entry& entry = item.second;
            engine::Guarded(entry.who, "", [&] { entry.listener(args...); });
        }
    }

  private:
    struct Entry {
        std::string who;
        Listener listener;
    };
    using Listeners = std::map<int, Entry>;

    std::string name_;
    int next_id_ = 1;
    std::shared_ptr<Listeners> listeners_ = std::make_shared<Listeners>();
};

}  // namespace platform
