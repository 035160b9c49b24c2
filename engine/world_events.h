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
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

    // Each returns an id for Remove.
    int OnActiveChanged(ActiveChanged listener) { return Add(active_, std::move(listener)); }
    int OnTextSet(TextSet listener) { return Add(text_, std::move(listener)); }
    int OnTriggerFired(TriggerFired listener) { return Add(trigger_, std::move(listener)); }
    int OnSceneLoaded(SceneLoaded listener) { return Add(loaded_, std::move(listener)); }
    int OnSceneUnloaded(SceneUnloaded listener) { return Add(unloaded_, std::move(listener)); }
    int OnDestroyed(Destroyed listener) { return Add(destroyed_, std::move(listener)); }
    void Remove(int id);

    // Reports, called by the runtime and the widgets.
    void ReportActiveChanged(GameObject& object, bool active) { Tell(active_, object, active); }
    void ReportTextSet(GameObject& object, std::string_view text) { Tell(text_, object, text); }
    void ReportTriggerFired(GameObject& object, std::string_view trigger) {
        Tell(trigger_, object, trigger);
    }
    void ReportSceneLoaded(std::string_view scene, LoadSceneMode mode) {
        Tell(loaded_, scene, mode);
    }
    void ReportSceneUnloaded(std::string_view scene) { Tell(unloaded_, scene); }
    void ReportDestroyed(GameObject& object) { Tell(destroyed_, object); }

    // Turned off while the runtime is torn down (listeners may already be gone).
    void SetMuted(bool muted) { muted_ = muted; }

  private:
    template <class F>
    using List = std::vector<std::pair<int, F>>;

    template <class F>
    int Add(List<F>& list, F listener) {
        list.emplace_back(next_id_, std::move(listener));
        return next_id_++;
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
    List<ActiveChanged> active_;
    List<TextSet> text_;
    List<TriggerFired> trigger_;
    List<SceneLoaded> loaded_;
    List<SceneUnloaded> unloaded_;
    List<Destroyed> destroyed_;
};

}  // namespace engine
