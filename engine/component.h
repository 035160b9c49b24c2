#pragma once
// Component: the base of every controller and widget model on a GameObject.
//
// Lifecycle, called by the runtime (each call through the failure boundary):
//   Awake()      once, at once inside GameObject::AddComponent (also for inactive objects);
//                inside a scene builder, once the builder has returned, so Awake may use
//                the scene references the builder wired (as a loaded scene's objects exist
//                before any of them wakes).
//   Start()      once, at the start of the first frame in which the component is enabled and
//                its object is active in the hierarchy (waits while it is not).
//   Update()     every frame while enabled and active, after Start.
//   LateUpdate() every frame after the routines phase, same conditions.
//   OnDestroy()  at the end of the frame in which Destroy() was called (or at a scene unload,
//                or when the runtime is torn down).
//   OnApplicationPause(bool) / OnApplicationFocus(bool)  from Runtime::SetPaused / SetFocus.
// A component is constructed by AddComponent<T>(args...) before it is attached: do nothing in
// the constructor that needs gameObject(); do it in Awake.
//
// Routines (see routine.h) belong to the component that started them. They are stopped when
// the component or its object is destroyed and when the object stops being active in the
// hierarchy; `enabled = false` does not stop them. StartCoroutine on an object that is not
// active writes an error line and does not run the routine.

#include <memory>
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "engine/services.h"

namespace engine {

class GameObject;
class Transform;
class Runtime;
namespace detail {
struct RoutineRecord;
}

class Component : public Object {
  public:
    Component() = default;
    ~Component() override;

    GameObject& gameObject() const { return *game_object_; }
    Transform& transform() const;
    Runtime& runtime() const;
    const std::string& name() const;  // the object's name

    // A device service the runtime was given: Service<platform::Web>().
    template <class T>
    T& Service() const {
        return services().Get<T>();
    }
    Services& services() const;

    // Shorthand for gameObject().GetComponent<T>().
    template <class T>
    T* GetComponent() const;

    // Enabled and on an object active in the hierarchy.
    bool IsActiveAndEnabled() const;

    // Runs `routine` up to its first wait now; the runtime resumes it later.
    RoutineHandle StartCoroutine(Routine routine);
    // Ends the routine without resuming it (no effect on a finished or foreign handle).
    void StopCoroutine(const RoutineHandle& handle);
    void StopAllCoroutines();
    // Routines of this component that have not finished.
    std::size_t RunningCoroutineCount() const;

    // Whether `address` lies inside this component (one of its fields): how a scene
    // reference's declaration finds the controller that owns the field.
    bool Holds(const void* address) const;

    bool enabled = true;

  protected:
    virtual void Awake() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationFocus(bool /*focused*/) {}

  private:
    friend class GameObject;
    friend class Runtime;

    GameObject* game_object_ = nullptr;
    std::size_t footprint_ = 0;  // sizeof the most derived type, set by AddComponent
    bool started_ = false;
    bool destroy_requested_ = false;
    bool dying_ = false;
    std::vector<std::shared_ptr<detail::RoutineRecord>> routines_;
};

}  // namespace engine

// GameObject (and Component::GetComponent) come with this header.
#include "engine/game_object.h"
