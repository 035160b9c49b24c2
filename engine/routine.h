#pragma once
// Resumable routines: C++20 coroutines owned by a component, resumed by the frame loop.
//
//   engine::Routine AppManager::ShowMsg(std::string title, std::string msg) {  // by value!
//       txtTitle->SetText(title);
//       panel_Alert->SetActive(true);
//       co_await engine::WaitForSeconds(2.0f);
//       panel_Alert->SetActive(false);
//   }
//   StartCoroutine(ShowMsg("Reset Complete", "Refreshing environment"));
//
// Rules:
// - A routine is a member function (or free function) returning engine::Routine. Never a
//   coroutine lambda: its captures die before it resumes. Parameters by value: a reference
//   parameter dangles after the first wait.
// - Component::StartCoroutine runs the code before the first co_await at once, then the
//   runtime resumes it in later frames (see runtime.h for the frame order).
// - What a routine may co_await:
//     WaitForSeconds(s)  resumes in the routines phase of the first later frame whose time is
//                        >= start + s (never the frame it began waiting in, even for 0 s).
//     NextFrame()        resumes in the routines phase of the next frame.
//     EndOfFrame()       resumes at the end of the current frame (after LateUpdate/tweens);
//                        awaited during the end-of-frame phase itself, at the next frame's end.
//     any Completion     (anything with IsDone(): a web request, AsyncOperation, RoutineHandle)
//                        polled in each frame's routines phase; already done = no suspension.
//                        The object must outlive the wait (a local of the routine does).
//     a Routine          runs it as a nested step: `co_await LoadAll(list);` starts the child
//                        at once and resumes the parent the moment the child ends. An
//                        exception escaping the child is rethrown in the parent.
//     a RoutineHandle    `co_await StartCoroutine(Other())` waits for an independently
//                        started routine (a Completion: polled once per frame).
// - An exception escaping a routine ends it with one error line
//   ("Exception in <Owner> routine: <what>"); other routines and the frame go on.
// - A routine ends early, its frame (locals) destroyed without resuming it, when it is
//   stopped (StopCoroutine, StopAllCoroutines), when its owner or the owner's object is
//   destroyed, or when the owner's object stops being active in the hierarchy.

#include <concepts>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

#include "engine/completion.h"

namespace engine {

namespace detail {
struct RoutineRecord;
}

struct WaitForSeconds {
    explicit WaitForSeconds(float s) : seconds(s) {}
    float seconds;
};
struct NextFrame {};
struct EndOfFrame {};

// A started routine, as returned by StartCoroutine. Cheap to copy; does not own the routine.
// Null handles (default, or a routine that could not start) count as done.
class RoutineHandle {
  public:
    RoutineHandle() = default;
    // True once the routine has finished, failed, or been stopped.
    bool IsDone() const;
    bool IsRunning() const { return !IsDone(); }

  private:
    friend class Component;
    explicit RoutineHandle(std::weak_ptr<detail::RoutineRecord> record)
        : record_(std::move(record)) {}
    std::weak_ptr<detail::RoutineRecord> record_;
};

class Routine {
  public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    // Hands the coroutine frame to the scheduler (used by StartCoroutine).
    Handle Release() { return std::exchange(handle_, {}); }

  private:
    explicit Routine(Handle handle) : handle_(handle) {}
    Handle handle_;
};

namespace detail {

using PollFunction = bool (*)(const void*);

// Registration of a suspended routine with the scheduler (routine.cpp).
void SuspendForSeconds(Routine::Handle h, float seconds);
void SuspendForNextFrame(Routine::Handle h);
void SuspendForEndOfFrame(Routine::Handle h);
void SuspendForCompletion(Routine::Handle h, const void* object, PollFunction poll);

struct SecondsAwaiter {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) { SuspendForSeconds(h, seconds); }
    void await_resume() const noexcept {}
};
struct NextFrameAwaiter {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) { SuspendForNextFrame(h); }
    void await_resume() const noexcept {}
};
struct EndOfFrameAwaiter {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) { SuspendForEndOfFrame(h); }
    void await_resume() const noexcept {}
};
template <class C>
struct CompletionAwaiter {
    const C* completion;
    bool await_ready() const { return static_cast<bool>(completion->IsDone()); }
    void await_suspend(Routine::Handle h) {
        SuspendForCompletion(h, completion, [](const void* object) {
            return static_cast<bool>(static_cast<const C*>(object)->IsDone());
        });
    }
    void await_resume() const noexcept {}
};
struct NestedAwaiter {
    Routine child;  // owns the child's frame for as long as the parent waits on it
    Routine::Handle handle;
    bool await_ready() const noexcept { return !handle || handle.done(); }
    std::coroutine_handle<> await_suspend(Routine::Handle parent);
    void await_resume();
};

}  // namespace detail

struct Routine::promise_type {
    detail::RoutineRecord* record = nullptr;  // the started routine this frame belongs to
    std::coroutine_handle<> continuation;     // parent of a nested routine
    std::exception_ptr exception;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept {
            auto next = h.promise().continuation;
            return next ? next : std::noop_coroutine();
        }
        void await_resume() const noexcept {}
    };

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void return_void() const noexcept {}
    void unhandled_exception() noexcept { exception = std::current_exception(); }

    detail::SecondsAwaiter await_transform(WaitForSeconds w) const { return {w.seconds}; }
    detail::NextFrameAwaiter await_transform(NextFrame) const { return {}; }
    detail::EndOfFrameAwaiter await_transform(EndOfFrame) const { return {}; }
    detail::NestedAwaiter await_transform(Routine&& child) const {
        auto handle = child.handle_;
        return {std::move(child), handle};
    }
    template <class C>
    requires Completion<std::remove_cvref_t<C>> detail::CompletionAwaiter<std::remove_cvref_t<C>>
    await_transform(C&& completion)
    const { return {&completion}; }
};

}  // namespace engine
