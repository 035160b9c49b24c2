/*
 * Gives a component access to its game object's services and manages the coroutines it owns.
 * StartCoroutine lists a record in routines_ and hands it to the runtime's scheduler; the stop
 * methods go through the same scheduler. Finished records may stay listed until the next start or
 * StopAllCoroutines, so counting has to skip them.
 */
#include "engine/component.h"

#include <algorithm>
#include <functional>

#include "engine/log.h"
#include "engine/routine_scheduler.h"
#include "engine/runtime.h"

namespace engine {

Component::~Component() = default;

Transform& Component::transform() const {
    return game_object_->transform();
}

Runtime& Component::runtime() const {
    return game_object_->runtime();
}

const std::string& Component::name() const {
    return game_object_->name();
}

Services& Component::services() const {
    return runtime().services();
}

bool Component::IsActiveAndEnabled() const {
    return enabled && game_object_->activeInHierarchy();
}

RoutineHandle Component::StartCoroutine(Routine routine) {
    // Only the object's activity counts here: a component with enabled false can still start
    // routines.
    if (!game_object_->activeInHierarchy()) {
        LogError("Coroutine couldn't be started because the game object '" + name() +
                 "' is inactive");
        return RoutineHandle();
    }
    std::erase_if(routines_, [](const auto& record) { return record->finished; });
    auto record = runtime().routines().Create(*this, std::move(routine));
    // Listed before Begin, so a StopAllCoroutines call made while Begin runs finds this record
    // too.
    routines_.push_back(record);
    runtime().routines().Begin(*record);
    return RoutineHandle(record);
}

void Component::StopCoroutine(const RoutineHandle& handle) {
    auto record = handle.record_.lock();
    // The handle does not keep its record alive, and a routine owned by another component is left
    // alone.
    if (!record || record->owner != this)
        return;
    runtime().routines().Stop(*record);
}

void Component::StopAllCoroutines() {
    // Stopping may run destructors of routine locals that start or stop routines; work on a
    // copy.
    auto records = std::move(routines_);
    routines_.clear();
    for (auto& record : records)
        runtime().routines().Stop(*record);
    // Appends to routines_, which may by now hold routines started during the stopping.
    for (auto& record : records) {
        if (!record->finished)
            routines_.push_back(std::move(record));  // running: ends at its wait
    }
}

std::size_t Component::RunningCoroutineCount() const {
    return static_cast<std::size_t>(std::count_if(
        routines_.begin(), routines_.end(), [](const auto& record) { return !record->finished; }));
}

bool Component::Holds(const void* address) const {
    const auto* first = reinterpret_cast<const unsigned char*>(this);
    const auto* at = static_cast<const unsigned char*>(address);
    // std::less gives a total order over unrelated addresses where < would not.
    const std::less<const unsigned char*> before;
    // The range is half-open: with a footprint_ of 48, offset 47 is inside and 48 is not.
    return !before(at, first) && before(at, first + footprint_);
}

}  // namespace engine
