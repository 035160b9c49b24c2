#pragma once
// Subscription: a listener's hold on a source of events (a device service's Signal, a
// tracker's status changes, the world's event hub). Move-only: the listener stays subscribed
// while the handle lives and is removed when the handle is destroyed, reset or assigned over,
// so a component that keeps its handles as members unsubscribes when it goes. A handle that
// outlives its source does nothing at its end.

#include <functional>
#include <utility>

namespace engine {

class Subscription {
  public:
    Subscription() = default;
    // `cancel` removes the listener; it runs once, at the handle's end.
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            Reset();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { Reset(); }

    // Unsubscribes now; the handle is empty afterwards.
    void Reset() noexcept {
        if (auto cancel = std::exchange(cancel_, nullptr))
            cancel();
    }
    bool Active() const { return static_cast<bool>(cancel_); }

  private:
    std::function<void()> cancel_;
};

}  // namespace engine
