// The cost of one frame of the runtime in the steady state: 1,000 objects with a component
// whose Update does nothing, and 1,000 routines each sleeping in a long WaitForSeconds.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/runtime.h"

// Counts heap allocations so the benchmark can show that a steady frame makes none.
namespace {
std::atomic<long> allocations{0};
}  // namespace

// Replacing the global allocation functions with malloc/free is the intent here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// Runs the timed frames and reports heap allocations per frame.
void RunFrames(benchmark::State& state, engine::Runtime& runtime) {
    const long before = allocations.load();
    for (auto _ : state)
        runtime.Frame();
    state.counters["allocs/frame"] = benchmark::Counter(
        static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations()));
}

struct Idle : engine::Component {
    void Update() override {}
};

struct Sleeper : engine::Component {
    engine::Routine Sleep() { co_await engine::WaitForSeconds(1e6f); }
};

void BM_FrameWithIdleComponentsAndSleepingRoutines(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    engine::Runtime runtime;
    engine::Scene& scene = runtime.scenes().CreateScene("Bench");
    for (int i = 0; i < count; ++i) {
        scene.CreateGameObject("idle").AddComponent<Idle>();
        auto& sleeper = scene.CreateGameObject("sleeper").AddComponent<Sleeper>();
        sleeper.StartCoroutine(sleeper.Sleep());
    }
    runtime.Frame();  // Start calls
    RunFrames(state, runtime);
    if (runtime.WaitingRoutineCount() != static_cast<std::size_t>(count)) {
        state.SkipWithError("routines did not stay asleep");
    }
    state.SetLabel(std::to_string(count) + " idle components + " + std::to_string(count) +
                   " sleeping routines");
}
BENCHMARK(BM_FrameWithIdleComponentsAndSleepingRoutines)->Arg(1000)->Unit(benchmark::kNanosecond);

// Routines each resuming every frame (NextFrame), for the cost of one resumption.
struct Ticker : engine::Component {
    engine::Routine Tick() {
        for (;;)
            co_await engine::NextFrame();
    }
};

void BM_FrameWithRoutinesResumingEveryFrame(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    engine::Runtime runtime;
    engine::Scene& scene = runtime.scenes().CreateScene("Bench");
    for (int i = 0; i < count; ++i) {
        auto& ticker = scene.CreateGameObject("ticker").AddComponent<Ticker>();
        ticker.StartCoroutine(ticker.Tick());
    }
    runtime.Frame();
    RunFrames(state, runtime);
}
BENCHMARK(BM_FrameWithRoutinesResumingEveryFrame)->Arg(1000)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
