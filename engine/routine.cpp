/*
 * Keeps each coroutine frame under one owner and connects co_await to the scheduler. A suspension
 * finds the started routine's record through the promise and registers there the handle to resume.
 * A nested routine borrows its parent's record, so its waits count as waits of the one started
 * routine.
 */
#include "engine/routine.h"

#include <stdexcept>

#include "engine/routine_scheduler.h"

namespace engine {

Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        if (handle_)
            handle_.destroy();
        // Emptying the source keeps one owner per frame; otherwise both destructors would destroy
        // it.
        handle_ = std::exchange(other.handle_, {});
    }
    return *this;
}

Routine::~Routine() {
    if (handle_)
        handle_.destroy();
}

bool RoutineHandle::IsDone() const {
    auto record = record_.lock();
    return !record || record->finished;
}

namespace detail {
namespace {

RoutineRecord& RecordOf(Routine::Handle h) {
    auto* record = h.promise().record;
    if (record == nullptr || record->scheduler == nullptr) {
        throw std::logic_error(
            "a Routine was awaited outside StartCoroutine; start it with "
            "StartCoroutine(...) or co_await it from a started routine");
    }
    return *record;
}

}  // namespace

void SuspendForSeconds(Routine::Handle h, float seconds) {
    auto& record = RecordOf(h);
    record.scheduler->SuspendSeconds(record, h, static_cast<double>(seconds));
}

void SuspendForNextFrame(Routine::Handle h) {
    auto& record = RecordOf(h);
    record.scheduler->Suspend(record, h, WaitKind::NextFrame);
}

void SuspendForEndOfFrame(Routine::Handle h) {
    auto& record = RecordOf(h);
    record.scheduler->Suspend(record, h, WaitKind::EndOfFrame);
}

void SuspendForCompletion(Routine::Handle h, const void* object, PollFunction poll) {
    auto& record = RecordOf(h);
    record.scheduler->SuspendCompletion(record, h, object, poll);
}

std::coroutine_handle<> NestedAwaiter::await_suspend(Routine::Handle parent) {
    // Without this record, RecordOf would throw the first time the child registers a wait.
    handle.promise().record = parent.promise().record;
    handle.promise().continuation = parent;
    return handle;  // run the child now; it hands control back when it ends
}

void NestedAwaiter::await_resume() {
    // The awaiter still owns the child here, so its finished frame can be read; the rethrow lands
    // in the parent at its co_await.
    if (handle && handle.promise().exception) {
        std::rethrow_exception(handle.promise().exception);
    }
}

}  // namespace detail
}  // namespace engine
