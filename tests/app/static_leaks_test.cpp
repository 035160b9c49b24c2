// Whatever process-wide state a scene leaves behind, the next app world in the same process
// starts as if it were the first: each simulated demo scenario, played in one process after all
// the others (each world reset as `lumora demo` resets it), prints what it prints when it is
// the first thing a fresh process plays. The fresh plays are children forked before this
// process has built any world, so they start from the statics' first values; no list of the
// statics is kept here, so a static that misses its reset shows as a transcript that differs.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/scenario/scenario_session.h"
#include "engine/text.h"
#include "tests/support/files.h"
#include "tests/support/world.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// The demo scenarios the simulated phone plays alone (the camera and real-video ones need
// decoders and feeds, and say nothing more about statics).
std::vector<fs::path> SimulatedScenarios() {
    std::vector<fs::path> scenarios;
    for (const auto& entry :
         fs::directory_iterator(fs::path(LUMORA_SOURCE_DIR) / "demo/scenarios")) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".json" && name < "12-")
            scenarios.push_back(entry.path());
    }
    std::sort(scenarios.begin(), scenarios.end());
    return scenarios;
}

// One scenario against its own embedded demo tenant, as a text transcript with the servers'
// addresses (their ports change from server to server) put back to names.
std::string Play(const fs::path& scenario) {
    EmbeddedDemoServer demo;
    platform::Settings settings = demo.Settings();
    settings.device_id = "statics-phone";
    Transcript transcript;
    const RunResult result = PlayScenario(LoadScenario(scenario), settings, transcript);
    std::string text = (result.Passed() ? "passed\n" : "FAILED " + result.first_problem + "\n") +
                       transcript.Render(TranscriptFormat::Text);
    const platform::Settings& named = demo.Settings();
    for (const auto& [address, name] : {std::pair{named.content_server, "{content}"},
                                        {named.share_host, "{share}"},
                                        {named.account_api, "{api}"},
                                        {named.account_site, "{site}"}}) {
        if (!address.empty())
            engine::ReplaceAll(text, address, name);
    }
    return text;
}

TEST(StaticLeaks, EveryScenarioAfterAllTheOthersPrintsWhatItPrintsInAFreshProcess) {
    const auto scenarios = SimulatedScenarios();
    ASSERT_GE(scenarios.size(), 10u);
    test_support::TempDir fresh;
    // First, before this process plays anything: each scenario alone in a child of its own.
    for (std::size_t i = 0; i < scenarios.size(); ++i) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::ofstream(fresh.Path() / std::to_string(i)) << Play(scenarios[i]);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << scenarios[i];
    }
    // Then all of them here: in `lumora demo`'s order, each after those before it; then in
    // reverse, each after all the others.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < scenarios.size(); ++i)
        order.push_back(i);
    for (std::size_t i = scenarios.size(); i-- > 0;)
        order.push_back(i);
    for (const std::size_t i : order) {
        SCOPED_TRACE(scenarios[i].filename().string());
        EXPECT_EQ(Play(scenarios[i]), test_support::ReadFile(fresh.Path() / std::to_string(i)));
    }
}

}  // namespace
}  // namespace app
