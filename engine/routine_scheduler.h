#pragma once
// The runtime's bookkeeping of started routines: which wait each one is suspended on and
// when it may resume. Used by Runtime and Component only; controllers use routine.h.
//
// Waits are kept so that a frame does no scan of the sleeping routines: time waits in a
// min-heap on their due time, frame waits in two swapped lists, completions in a list that is
// polled. Stopped routines leave stale entries behind, recognised by a wait id and dropped
// when reached (the heap is rebuilt if stale entries pile up).

#include <cstdint>
#include <memory>
#include <queue>
#include <vector>

#include "engine/routine.h"
#include "engine/time.h"

namespace engine {

class Component;

namespace detail {

class RoutineScheduler;

enum class WaitKind { None, Seconds, NextFrame, EndOfFrame, Completion };

struct RoutineRecord : std::enable_shared_from_this<RoutineRecord> {
    RoutineScheduler* scheduler = nullptr;
    Component* owner = nullptr;
    Routine::Handle top;              // the started routine's frame (owned)
    std::coroutine_handle<> current;  // innermost suspended frame (a nested child, or top)
    WaitKind wait = WaitKind::None;
    std::uint64_t wait_id = 0;    // bumped at every suspension; stale entries mismatch
    std::int64_t wait_frame = 0;  // frame in which the current wait began
    const void* completion = nullptr;
    PollFunction poll = nullptr;
    bool running = false;
    bool stop_requested = false;
    bool finished = false;

    ~RoutineRecord();
    // Destroys the frames without resuming them (their locals' destructors run now).
    void DestroyFrames();
};

class RoutineScheduler {
  public:
    explicit RoutineScheduler(const Time& time) : time_(time) {}
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    // A record for the routine, not yet run (the owner lists it before it runs, so that the
    // routine can stop itself).
    std::shared_ptr<RoutineRecord> Create(Component& owner, Routine routine);
    // Runs a created routine up to its first suspension.
    void Begin(RoutineRecord& record);
    // Ends a routine without resuming it; if it is running now, it ends at its next wait.
    void Stop(RoutineRecord& record);

    // Routines phase: due time waits, NextFrame waits, done completions, in the order the
    // routines began waiting.
    void ResumeReady();
    // End-of-frame phase.
    void ResumeEndOfFrame();

    void Suspend(RoutineRecord& record, std::coroutine_handle<> at, WaitKind kind);
    void SuspendSeconds(RoutineRecord& record, std::coroutine_handle<> at, double seconds);
    void SuspendCompletion(RoutineRecord& record, std::coroutine_handle<> at, const void* object,
                           PollFunction poll);

    // Routines currently waiting (for tests and benchmarks).
    std::size_t WaitingCount() const { return waiting_; }

  private:
    struct Entry {
        std::shared_ptr<RoutineRecord> record;
        std::uint64_t wait_id;
        std::uint64_t order;  // global sequence of suspensions: resume order
        bool IsStale() const { return record->finished || record->wait_id != wait_id; }
    };
    struct TimedEntry {
        double due;
        Entry entry;
        bool operator>(const TimedEntry& other) const {
            if (due != other.due)
                return due > other.due;
            return entry.order > other.entry.order;
        }
    };

    void Step(RoutineRecord& record);
    void Finish(RoutineRecord& record);
    Entry MakeEntry(RoutineRecord& record);
    void CollectDueTimes();
    void CollectFrameWaits(std::vector<Entry>& list, std::vector<Entry>& scratch);
    void CollectCompletions();
    void ResumeCollected();
    void SortReady();
    void RebuildHeapIfStale();

    const Time& time_;
    std::uint64_t next_order_ = 0;
    std::size_t waiting_ = 0;
    std::size_t stale_timed_ = 0;
    std::priority_queue<TimedEntry, std::vector<TimedEntry>, std::greater<>> timed_;
    std::vector<Entry> next_frame_;
    std::vector<Entry> end_of_frame_;
    std::vector<Entry> completions_;
    std::vector<Entry> scratch_;
    std::vector<Entry> ready_;
};

}  // namespace detail
}  // namespace engine
