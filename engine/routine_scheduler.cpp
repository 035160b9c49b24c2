/*
 * Runs started routines step by step and files each suspended one under its kind of wait. A step
 * resumes the innermost frame, which either calls back into a Suspend function, queuing an Entry
 * stamped with the current wait id, or runs to its end and is finished. Each phase moves the
 * eligible entries into ready_ and resumes them from there, so new waits land in other lists and
 * do not disturb the loop. Stopping leaves queued entries in place; the finished flag or a changed
 * wait id marks them stale.
 */
#include "engine/routine_scheduler.h"

#include <algorithm>
#include <string>

#include "engine/component.h"
#include "engine/failure_boundary.h"
#include "engine/type_name.h"

namespace engine::detail {
namespace {

// Float noise allowance when comparing a due time with the frame time.
constexpr double kDueEpsilon = 1e-6;
// Rounds of re-polling completions within one routines phase.
constexpr int kCompletionRounds = 8;

}  // namespace

RoutineRecord::~RoutineRecord() {
    DestroyFrames();
}

void RoutineRecord::DestroyFrames() {
    if (top) {
        auto frame = std::exchange(top, {});
        current = {};
        frame.destroy();  // nested children go with the parent frame that holds them
    }
}

RoutineScheduler::~RoutineScheduler() {
    // Records still waiting are destroyed with their entries; their frames go too.
    timed_ = {};
    next_frame_.clear();
    end_of_frame_.clear();
    completions_.clear();
}

std::shared_ptr<RoutineRecord> RoutineScheduler::Create(Component& owner, Routine routine) {
    auto record = std::make_shared<RoutineRecord>();
    record->scheduler = this;
    record->owner = &owner;
    record->top = routine.Release();
    if (!record->top) {
        record->finished = true;
        return record;
    }
    record->top.promise().record = record.get();
    record->current = record->top;
    return record;
}

void RoutineScheduler::Begin(RoutineRecord& record) {
    if (!record.finished)
        Step(record);
}

void RoutineScheduler::Stop(RoutineRecord& record) {
    if (record.finished)
        return;
    // A frame cannot be destroyed while its own code is running, so a routine stopping itself is
    // only flagged, and Step finishes it after resume returns.
    if (record.running) {
        record.stop_requested = true;  // ends when the step returns
        return;
    }
    Finish(record);
}

void RoutineScheduler::Step(RoutineRecord& record) {
    record.running = true;
    record.current.resume();
    record.running = false;
    // Checks top, not current: a nested child that ends passes control to its parent, and only the
    // end of top ends the routine.
    if (record.top.done() || record.stop_requested)
        Finish(record);
}

void RoutineScheduler::Finish(RoutineRecord& record) {
    if (record.finished)
        return;
    if (record.wait != WaitKind::None) {
        --waiting_;
        if (record.wait == WaitKind::Seconds)
            ++stale_timed_;
        record.wait = WaitKind::None;
    }
    // Marked finished before the frames go, so a local's destructor that calls Stop on this record
    // returns at once.
    record.finished = true;
    ++record.wait_id;
    std::exception_ptr error;
    // The exception must be copied out before DestroyFrames frees the promise holding it. A
    // routine stopped before its end has none to report.
    if (record.top && record.top.done())
        error = record.top.promise().exception;
    record.DestroyFrames();
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (...) {
            LogCurrentException(TypeName(typeid(*record.owner)) + " routine", "");
        }
    }
}

RoutineScheduler::Entry RoutineScheduler::MakeEntry(RoutineRecord& record) {
    return Entry{record.shared_from_this(), record.wait_id, next_order_++};
}

void RoutineScheduler::Suspend(RoutineRecord& record, std::coroutine_handle<> at, WaitKind kind) {
    record.current = at;
    record.wait = kind;
    // Must precede MakeEntry, which copies the id; entries from earlier waits then no longer
    // match.
    ++record.wait_id;
    record.wait_frame = time_.FrameCount();
    ++waiting_;
    switch (kind) {
        case WaitKind::NextFrame:
            next_frame_.push_back(MakeEntry(record));
            break;
        case WaitKind::EndOfFrame:
            end_of_frame_.push_back(MakeEntry(record));
            break;
        default:
            break;  // Seconds and Completion register themselves
    }
}

void RoutineScheduler::SuspendSeconds(RoutineRecord& record, std::coroutine_handle<> at,
                                      double seconds) {
    Suspend(record, at, WaitKind::Seconds);
    // The due time counts from the frame's time, not from the moment of the call: 2 s awaited in a
    // frame at 1.5 is due at 3.5.
    timed_.push(TimedEntry{time_.Now() + seconds, MakeEntry(record)});
}

void RoutineScheduler::SuspendCompletion(RoutineRecord& record, std::coroutine_handle<> at,
                                         const void* object, PollFunction poll) {
    Suspend(record, at, WaitKind::Completion);
    record.completion = object;
    record.poll = poll;
    completions_.push_back(MakeEntry(record));
}

void RoutineScheduler::ResumeReady() {
    RebuildHeapIfStale();
    CollectDueTimes();
    CollectFrameWaits(next_frame_, scratch_);
    CollectCompletions();
    SortReady();
    ResumeCollected();
    // A completion made done by a routine of this phase (a routine ending that another
    // awaits) resumes its waiter in the same phase.
    for (int round = 0; round < kCompletionRounds; ++round) {
        // With the pass above, up to nine polls run per phase; a longer chain of routines waiting
        // on each other goes on next frame.
        CollectCompletions();
        if (ready_.empty())
            break;
        SortReady();
        ResumeCollected();
    }
}

void RoutineScheduler::SortReady() {
    std::sort(ready_.begin(), ready_.end(),
              [](const Entry& a, const Entry& b) { return a.order < b.order; });
}

void RoutineScheduler::ResumeEndOfFrame() {
    // Routines that wait for the end of the frame during this phase go to the next frame.
    ready_.swap(end_of_frame_);
    ResumeCollected();
}

void RoutineScheduler::CollectDueTimes() {
    const double now = time_.Now() + kDueEpsilon;
    const auto frame = time_.FrameCount();
    scratch_.clear();
    std::vector<TimedEntry> began_this_frame;  // rare: a zero wait begun in this frame
    while (!timed_.empty() && timed_.top().due <= now) {
        TimedEntry top = timed_.top();
        timed_.pop();
        if (top.entry.IsStale()) {
            --stale_timed_;
        } else if (top.entry.record->wait_frame < frame) {
            ready_.push_back(std::move(top.entry));
        } else {
            // Set aside until the loop ends; pushed back at once, it would still be due and the
            // loop would keep popping it.
            began_this_frame.push_back(std::move(top));
        }
    }
    for (auto& entry : began_this_frame)
        timed_.push(std::move(entry));
}

void RoutineScheduler::CollectFrameWaits(std::vector<Entry>& list, std::vector<Entry>& scratch) {
    const auto frame = time_.FrameCount();
    scratch.clear();
    scratch.swap(list);
    for (auto& entry : scratch) {
        if (entry.IsStale())
            continue;
        // A wait begun in Update of frame 10 has wait_frame 10, so it stays listed in frame 10 and
        // resumes in frame 11.
        if (entry.record->wait_frame < frame) {
            ready_.push_back(std::move(entry));
        } else {
            list.push_back(std::move(entry));
        }
    }
    scratch.clear();
}

void RoutineScheduler::CollectCompletions() {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < completions_.size(); ++i) {
        Entry& entry = completions_[i];
        // Tested before polling because the polled object may be a local of a frame already
        // destroyed.
        if (entry.IsStale())
            continue;
        if (entry.record->poll(entry.record->completion)) {
            ready_.push_back(std::move(entry));
        } else {
            if (kept != i)
                completions_[kept] = std::move(entry);
            ++kept;
        }
    }
    completions_.resize(kept);
}

void RoutineScheduler::ResumeCollected() {
    for (auto& entry : ready_) {
        // Tested again, since a routine resumed earlier in this batch may have stopped this one.
        if (entry.IsStale())
            continue;
        RoutineRecord& record = *entry.record;
        // Cleared before the step so that Finish does not lower waiting_ a second time for this
        // wait.
        record.wait = WaitKind::None;
        record.completion = nullptr;
        --waiting_;
        Step(record);
    }
    ready_.clear();
}

void RoutineScheduler::RebuildHeapIfStale() {
    // Rebuilds only when at least 64 stale entries make up half the heap or more: 64 of 200 are
    // left alone, 100 of 200 trigger it.
    if (stale_timed_ < 64 || stale_timed_ * 2 < timed_.size())
        return;
    std::vector<TimedEntry> live;
    live.reserve(timed_.size() - stale_timed_);
    while (!timed_.empty()) {
        if (!timed_.top().entry.IsStale())
            live.push_back(timed_.top());
        timed_.pop();
    }
    timed_ = decltype(timed_)(std::greater<>(), std::move(live));
    stale_timed_ = 0;
}

}  // namespace engine::detail
