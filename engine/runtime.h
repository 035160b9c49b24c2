#pragma once
// Runtime: the frame loop that gives the app's controllers the semantics of a classic
// component-based game engine. Owns the scenes (and every object in them), the routines,
// the frame's time, input, tweens, the world-events hub and the device-service registry.
//
// A test or the scenario runner:
//   engine::Runtime runtime;                        // virtual clock, 1/60 s frames
//   runtime.services().Provide<platform::Web>(sim_web);
//   runtime.scenes().Register("Main", scenes::BuildMain);
//   runtime.scenes().LoadScene("Main");
//   runtime.Frame();                                // the load is applied at this frame's end
//   runtime.Advance(0.3);                           // exactly 18 more frames
//
// One frame, in this order:
//   1. pump device services (services().PumpAll()); input takes the staged changes
//   2. Start of components not yet started that are enabled and active
//   3. Update
//   4. routines whose wait is over (time waits, NextFrame, Completions now done)
//   5. LateUpdate, then tweens
//   6. routines waiting for EndOfFrame
//   7. deferred destroys (OnDestroy), then scene loads and unloads in the order requested
// Every lifecycle call, routine step and event handler runs inside the failure boundary
// (failure_boundary.h): an exception becomes one error line and the frame goes on.
//
// Time: frame n (counting from 1) has time n * step on the virtual clock. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/clock.h"
#include "engine/input.h"
#include "engine/ref.h"
#include "engine/routine_scheduler.h"
#include "engine/scene_manager.h"
#include "engine/services.h"
#include "engine/time.h"
#include "engine/tweens.h"
#include "engine/world_events.h"

namespace engine {

class Component;
class GameObject;

class Runtime {
  public:
    // Each frame advances the virtual clock by `frame_step` seconds.
    explicit Runtime(double frame_step = 1.0 / 60.0);
    // Stops every routine and destroys every object (OnDestroy runs, no world events):
    // whatever OnDestroy handlers touch must outlive the runtime.
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    Services& services() { return services_; }
    SceneManager& scenes() { return scenes_; }
    const Time& time() const { return time_; }
    Input& input() { return input_; }
    Tweens& tweens() { return tweens_; }
    WorldEvents& events() { return events_; }
    const Clock& clock() const { return clock_; }
    double frameStep() const { return frame_step_; }

    // Runs one frame (the order above).
    void Frame();
    // Runs every frame whose time falls within the next `seconds` (a remainder smaller than
    // one step carries over to the next call).
    void Advance(double seconds);
    // Runs frames until `done()` is true (checked before each frame) or `max_seconds` have
    // passed; returns whether `done()` became true.
    bool RunUntil(const std::function<bool()>& done, double max_seconds);

    // The app going to the background and back, losing and regaining focus: every live
    // component hears OnApplicationPause / OnApplicationFocus at once; then the services that
    // follow the app's pause (services().AddPauseFollower) hear it.
    void SetPaused(bool paused);
    bool IsPaused() const { return paused_; }
    void SetFocus(bool focused);
    bool HasFocus() const { return focused_; }

    // While a scene builder runs, Awake of the components it adds waits until the builder has
    // made every object and wired every reference, as a loaded scene's objects all exist
    // before the first Awake. Outside a build, AddComponent calls Awake at once.
    void BeginSceneBuild();
    void EndSceneBuild();

    // Routines waiting (for tests and benchmarks).
    std::size_t WaitingRoutineCount() const { return routines_.WaitingCount(); }

  private:
    friend class Component;
    friend class GameObject;
    friend class SceneManager;
    friend void Destroy(GameObject&);
    friend void Destroy(Component&);

    void AdvanceClock();
    void RunStarts();
    void RunUpdates();
    void RunLateUpdates();
    void ApplyDestroys();

    // Lifecycle plumbing used by GameObject, Component and SceneManager.
    void Register(Component& component);
    void AwakeOrDefer(Component& component);
    void RequestDestroy(GameObject& object);
    void RequestDestroy(Component& component);
    // Destroys now: OnDestroy, routines stopped, Refs dead, memory freed.
    void DestroyNow(const std::vector<GameObject*>& objects,
                    const std::vector<Component*>& components);
    detail::RoutineScheduler& routines() { return routines_; }

    double frame_step_;
    VirtualClock clock_;
    double advance_target_ = 0.0;
    Time time_;
    bool paused_ = false;
    bool focused_ = true;
    bool tearing_down_ = false;

    Services services_;
    Input input_;
    Tweens tweens_;
    WorldEvents events_;
    detail::RoutineScheduler routines_{time_};
    std::vector<Component*> components_;     // live, in creation order
    std::vector<Component*> pending_start_;  // not yet started
    int scene_build_depth_ = 0;
    std::vector<Ref<Component>> pending_awake_;  // added during a scene build
    std::vector<GameObject*> doomed_objects_;
    std::vector<Component*> doomed_components_;
    SceneManager scenes_{*this};  // last: its objects go before the rest
};

}  // namespace engine
