#pragma once
// WorldEvents: what happened on screen, for the scenario runner's transcript and for tests.
// The runtime and the widget models report here; listeners are told in the order added.
// Cheap when nobody listens (an empty check per report).
//
// Reported: an object's activeSelf changing (shown / hidden), a Text or InputField text set
// (every SetText, even with the same text; a password field reports its masked form), an
// animator trigger fired, a scene loaded or unloaded, an object destroyed.
// Not for: controllers. They talk to each other directly, not through this hub.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/subscription.h"

namespace engine {

class GameObject;
enum class LoadSceneMode;

class WorldEvents {
  public:
    using ActiveChanged = std::function<void(GameObject& object, bool active)>;
    using TextSet = std::function<void(GameObject& object, std::string_view text)>;
    using TriggerFired = std::function<void(GameObject& object, std::string_view trigger)>;
    using SceneLoaded = std::function<void(std::string_view scene, LoadSceneMode mode)>;
    using SceneUnloaded = std::function<void(std::string_view scene)>;
    using Destroyed = std::function<void(GameObject& object)>;

    // Each returns the listener's Subscription: it listens until the handle ends.
    [[nodiscard]] Subscription OnActiveChanged(ActiveChanged listener) {
        return Add(&Lists::active, std::move(listener));
    }
    [[nodiscard]] Subscription OnTextSet(TextSet listener) {
        return Add(&Lists::text, std::move(listener));
    }
    [[nodiscard]] Subscription OnTriggerFired(TriggerFired listener) {
        return Add(&Lists::trigger, std::move(listener));
    }
    [[nodiscard]] Subscription OnSceneLoaded(SceneLoaded listener) {
        return Add(&Lists::loaded, std::move(listener));
    }
    [[nodiscard]] Subscription OnSceneUnloaded(SceneUnloaded listener) {
        return Add(&Lists::unloaded, std::move(listener));
    }
    [[nodiscard]] Subscription OnDestroyed(Destroyed listener) {
        return Add(&Lists::destroyed, std::move(listener));
    }

    // Reports, called by the runtime and the widgets.
    void ReportActiveChanged(GameObject& object, bool active) {
        Tell(lists_->active, object, active);
    }
    void ReportTextSet(GameObject& object, std::string_view text) {
        Tell(lists_->text, object, text);
    }
    void ReportTriggerFired(GameObject& object, std::string_view trigger) {
        Tell(lists_->trigger, object, trigger);
    }
    void ReportSceneLoaded(std::string_view scene, LoadSceneMode mode) {
        Tell(lists_->loaded, scene, mode);
    }
    void ReportSceneUnloaded(std::string_view scene) { Tell(lists_->unloaded, scene); }
    void ReportDestroyed(GameObject& object) { Tell(lists_->destroyed, object); }

    // Turned off while the runtime is torn down (listeners may already be gone).
    void SetMuted(bool muted) { muted_ = muted; }

  private:
    template <class F>
    using List = std::vector<std::pair<int, F>>;
    struct Lists {
        List<ActiveChanged> active;
        List<TextSet> text;
        List<TriggerFired> trigger;
        List<SceneLoaded> loaded;
        List<SceneUnloaded> unloaded;
        List<Destroyed> destroyed;
        void Remove(int id);
    };

    template <class F>
    Subscription Add(List<F> Lists::*list, F listener) {
        const int id = next_id_++;
        ((*lists_).*list).emplace_back(id, std::move(listener));
        return Subscription([weak = std::weak_ptr<Lists>(lists_), id] {
            if (auto lists = weak.lock())
                lists->Remove(id);
        });
    }
    template <class F, class... Args>
    void Tell(const List<F>& list, Args&&... args) {
        if (list.empty() || muted_)
            return;
        const auto copy = list;  // a listener may add or remove listeners
        for (const auto& [id, listener] : copy)
            listener(args...);
    }

    int next_id_ = 1;
    bool muted_ = false;
    std::shared_ptr<Lists> lists_ = std::make_shared<Lists>();
};

}  // namespace engine
