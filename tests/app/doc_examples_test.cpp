// Every example of README.md and docs/ runs as written: each scenario shown as a JSON block
// plays against the embedded demo tenant and passes, and each `lumora` command shown on its
// own line runs (from the source tree), exits 0 and prints as its first line what its comment
// says (`# ... first line "TEXT"`: the line starts with TEXT). One test per example, named by
// its file and line.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/scenario/scenario_session.h"

namespace app {
namespace {

namespace fs = std::filesystem;

enum class ExampleKind { Scenario, Command };

struct Example {
    std::string name;  // README_md_line_24
    ExampleKind kind;
    std::string text;          // the scenario's JSON, or the command's arguments after "lumora"
    std::string first_line{};  // commands: what their first line of output starts with
};

void PrintTo(const Example& example, std::ostream* out) {
    *out << example.name;
}

std::string NameOf(const fs::path& file, int line) {
    std::string name = file.filename().string() + "_line_" + std::to_string(line);
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

// `lumora ...` or `./build/release/lumora ...` as a line of an indented block (but `lumora app`),
// with the first line its comment promises.
bool CommandLine(const std::string& line, std::string& arguments, std::string& first_line) {
    for (const std::string prefix : {"    lumora ", "    ./build/release/lumora "}) {
        if (line.rfind(prefix, 0) == 0) {
            arguments = line.substr(prefix.size());
            const auto comment = arguments.find("  #");
            first_line.clear();
            if (comment != std::string::npos) {
                const std::string said = arguments.substr(comment);
                const std::string key = "first line \"";
                if (const auto at = said.find(key); at != std::string::npos)
                    first_line = said.substr(at + key.size(), said.rfind('"') - at - key.size());
                arguments.erase(comment);
            }
            while (!arguments.empty() && arguments.back() == ' ')
                arguments.pop_back();
            // The window needs a display and a camera: tests/window runs it under Xvfb. Pictures
            // and films of the whole demo take minutes in a sanitizer build: test_render draws.
            return arguments.rfind("app", 0) != 0 &&
                   arguments.find("--frames") == std::string::npos &&
                   arguments.find("--record") == std::string::npos;
        }
    }
    return false;
}

void Collect(const fs::path& file, std::vector<Example>& examples) {
    std::ifstream in(file);
    std::string line;
    int number = 0;
    int block_start = 0;
    std::string block;
    bool in_json = false;
    while (std::getline(in, line)) {
        ++number;
        std::string arguments;
        std::string first_line;
        if (in_json && line == "```") {
            in_json = false;
            const auto json = nlohmann::json::parse(block, nullptr, false);
            if (json.is_object() && json.contains("steps"))
                examples.push_back({NameOf(file, block_start), ExampleKind::Scenario, block, ""});
        } else if (in_json) {
            block += line + "\n";
        } else if (line == "```json") {
            in_json = true;
            block.clear();
            block_start = number;
        } else if (CommandLine(line, arguments, first_line)) {
            examples.push_back({NameOf(file, number), ExampleKind::Command, arguments, first_line});
        }
    }
}

std::vector<Example> AllExamples() {
    const fs::path source = LUMORA_SOURCE_DIR;
    std::vector<Example> examples;
    Collect(source / "README.md", examples);
    std::vector<fs::path> docs;
    for (const auto& entry : fs::directory_iterator(source / "docs")) {
        if (entry.path().extension() == ".md")
            docs.push_back(entry.path());
    }
    std::sort(docs.begin(), docs.end());
    for (const auto& doc : docs)
        Collect(doc, examples);
    return examples;
}

class DocExample : public testing::TestWithParam<Example> {};

TEST_P(DocExample, RunsAsWritten) {
    const Example& example = GetParam();
    if (example.kind == ExampleKind::Scenario) {
        EmbeddedDemoServer demo;
        Transcript transcript;
        const RunResult result =
            PlayScenario(ParseScenario(example.text, example.name), demo.Settings(), transcript);
        EXPECT_TRUE(result.Passed()) << transcript.Render(TranscriptFormat::Text);
        return;
    }
    // Standard output alone (the first line is the program's answer); errors after it.
    const std::string command = "cd '" + std::string(LUMORA_SOURCE_DIR) + "' && '" +
                                std::string(LUMORA_BINARY_DIR) + "/lumora' " + example.text +
                                " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, read);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "lumora " << example.text << "\n"
        << output.substr(output.size() > 4000 ? output.size() - 4000 : 0);
    EXPECT_FALSE(example.first_line.empty())
        << "the docs' comment names no first line for lumora " << example.text;
    EXPECT_EQ(output.substr(0, output.find('\n')).rfind(example.first_line, 0), 0u)
        << "lumora " << example.text << " printed first: " << output.substr(0, output.find('\n'));
}

INSTANTIATE_TEST_SUITE_P(Docs, DocExample, testing::ValuesIn(AllExamples()),
                         [](const testing::TestParamInfo<Example>& example) {
                             return example.param.name;
                         });

}  // namespace
}  // namespace app
