#pragma once
// The device services a runtime was given (web client, tracker, video player, ...), looked up
// by interface type. Controllers reach them through Component::Service<T>(); tests and the
// runner install host or sim implementations. Not a general container: one object per type,
// owned elsewhere (the world or the app), outliving the runtime's use of it.

#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace engine {

// A service with work to do every frame before components run (web completions, tracker
// reports, video events). The runtime calls Pump() first thing in each frame.
class Pumpable {
  public:
    virtual ~Pumpable() = default;
    virtual void Pump() = 0;
};

// A service that follows the app to the background and back, as the phone's AR session pauses
// with the app. The runtime tells it after the components have heard OnApplicationPause.
class PauseFollower {
  public:
    virtual ~PauseFollower() = default;
    virtual void OnAppPaused(bool paused) = 0;
};

class Services {
  public:
    template <class Interface>
    void Provide(Interface& implementation) {
        by_type_[std::type_index(typeid(Interface))] = &implementation;
    }

    template <class Interface>
    Interface& Get() const {
        auto it = by_type_.find(std::type_index(typeid(Interface)));
        if (it == by_type_.end()) {
            throw std::logic_error(std::string("no device service installed for ") +
                                   typeid(Interface).name() +
                                   "; provide one in the world or app set-up");
        }
        return *static_cast<Interface*>(it->second);
    }

    template <class Interface>
    bool Has() const {
        return by_type_.count(std::type_index(typeid(Interface))) != 0;
    }

    // Services pumped at the start of every frame, in the order added.
    void AddPumped(Pumpable& service) { pumped_.push_back(&service); }
    const std::vector<Pumpable*>& Pumped() const { return pumped_; }
    void PumpAll() {
        for (auto* service : pumped_)
            service->Pump();
    }

    // Services told of the app's pause and resume, in the order added.
    void AddPauseFollower(PauseFollower& service) { pause_followers_.push_back(&service); }
    void NotifyPaused(bool paused) {
        for (auto* service : pause_followers_)
            service->OnAppPaused(paused);
    }

  private:
    std::unordered_map<std::type_index, void*> by_type_;
    std::vector<Pumpable*> pumped_;
    std::vector<PauseFollower*> pause_followers_;
};

}  // namespace engine
