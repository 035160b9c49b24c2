#pragma once
// The device services one world runs on: exactly one implementation per device interface,
// picked by a device profile and installed into a runtime in one go.
//
// A profile `Use`s the implementations it brings (the real web client, the window's video
// player, ...); the simulated phone then `Fill`s every interface still open. Choosing an
// interface twice is a programmer error, not an override: it throws std::logic_error naming the
// interface, and so does installing while one is still open. Only what was chosen is pumped, so
// an implementation that serves nobody never runs.
//
//   platform::DeviceChoice choice;
//   choice.Use<Web>(host_web).Pumped(host_web);
//   sim.FillRest(choice);                 // the simulated phone takes the rest
//   choice.Install(runtime.services());
//
// The simulated phone is pumped first each frame and the profile's own services after it, the
// order the frame loop has always had.

#include <functional>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/services.h"

namespace platform {

class DeviceChoice {
  public:
    // `implementation` serves `Interface`; throws std::logic_error when it is already chosen.
    template <class Interface>
    DeviceChoice& Use(Interface& implementation) {
        Choose(typeid(Interface), [&implementation](engine::Services& services) {
            services.Provide<Interface>(implementation);
        });
        return *this;
    }

    // `implementation` serves `Interface` unless the profile chose one; the simulated phone
    // fills the open interfaces this way. Returns whether it was taken.
    template <class Interface>
    bool Fill(Interface& implementation) {
        if (IsChosen<Interface>())
            return false;
        Use<Interface>(implementation);
        return true;
    }

    template <class Interface>
    bool IsChosen() const {
        return chosen_.count(std::type_index(typeid(Interface))) != 0;
    }

    // Pumped every frame: a profile's services after the simulated phone's.
    DeviceChoice& Pumped(engine::Pumpable& service) {
        pumped_.push_back(&service);
        return *this;
    }
    // Pumped every frame before the profile's own services (the simulated phone's).
    void PumpedFirst(engine::Pumpable& service) { pumped_first_.push_back(&service); }
    DeviceChoice& FollowsPause(engine::PauseFollower& service) {
        pause_followers_.push_back(&service);
        return *this;
    }

    // Provides every choice and its pumps; throws std::logic_error naming the device interfaces
    // left without an implementation.
    void Install(engine::Services& services) const;

    // The device interfaces still without an implementation ("Web", "ArTracker", ...).
    std::vector<std::string> OpenInterfaces() const;

  private:
    void Choose(const std::type_info& interface, std::function<void(engine::Services&)> provide);

    std::unordered_map<std::type_index, std::function<void(engine::Services&)>> chosen_;
    std::vector<std::type_index> order_;  // providing follows the choosing
    std::vector<engine::Pumpable*> pumped_first_;
    std::vector<engine::Pumpable*> pumped_;
    std::vector<engine::PauseFollower*> pause_followers_;
};

}  // namespace platform
