// The transcript's two forms: one event per line with the virtual time, JSON lines with "t"
// and "kind", and no secret in the clear in either, in the text or in any field.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "app/scenario/transcript.h"
#include "engine/log.h"

namespace app {
namespace {

// Feeds events to a transcript and checks what comes out: fixed-width text lines or JSON lines,
// with registered secrets masked in both. An event goes in through Add with a time, a kind, a text
// and optional fields, and leaves through the stream given at construction or later through
// Render. The list of secrets lives in the engine, outside the fixture, so it is emptied after a
// test; otherwise one test's secret could mask text in the next.
class TranscriptTest : public testing::Test {
  protected:
    void TearDown() override { engine::ClearSecrets(); }
};

TEST_F(TranscriptTest, PrintsOneLinePerEventInEitherForm) {
    std::ostringstream text_out;
    Transcript transcript(&text_out, TranscriptFormat::Text);
    // Three frames of a sixtieth of a second make 0.05 s, which the text form pads to "0.050" and
    // the JSON form writes as 0.05.
    transcript.Add(1.0 / 60.0 * 3, "request", "GET https://h/a?b=1",
                   {{"method", "GET"}, {"url", "https://h/a?b=1"}});
    transcript.Add(0.05, "shown", "panel_Loading");
    EXPECT_EQ(text_out.str(),
              "   0.050  request   GET https://h/a?b=1\n"
              "   0.050  shown     panel_Loading\n");

    // Render takes its own format, so events streamed as text can be rendered again as JSON.
    std::istringstream json_lines(transcript.Render(TranscriptFormat::Json));
    std::string line;
    std::getline(json_lines, line);
    const auto first = nlohmann::json::parse(line);
    EXPECT_EQ(first.at("t"), 0.05);
    EXPECT_EQ(first.at("kind"), "request");
    EXPECT_EQ(first.at("url"), "https://h/a?b=1");
    // Parsing loses the order of the keys, so the raw characters are compared: "t" has to come
    // before "kind".
    EXPECT_EQ(line.substr(0, 20), R"({"t":0.05,"kind":"re)");
}

TEST_F(TranscriptTest, RedactsSecretsInTextAndFieldsWithoutRunDependentTails) {
    const std::string session = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    engine::RegisterSecret(session);
    Transcript transcript;
    // The secret sits in the text and also inside a nested array, so masking has to walk down into
    // the fields. The session has 64 characters, hence <secret:64>.
    transcript.Add(0, "request", "POST https://h/api/checkUserSession sessionID=" + session,
                   {{"form", nlohmann::json::array({{"sessionID", session}})}});
    transcript.Add(0, "log", "session " + session + " renewed");
    const std::string text = transcript.Render(TranscriptFormat::Text);
    const std::string json = transcript.Render(TranscriptFormat::Json);
    EXPECT_EQ(text.find(session), std::string::npos);
    EXPECT_EQ(json.find(session), std::string::npos);
    // A mask that kept the beginning of the secret would pass the whole-string search above, so
    // its first 16 characters are searched for too.
    EXPECT_EQ(json.find(session.substr(0, 16)), std::string::npos);
    EXPECT_NE(text.find("sessionID=<secret:64>"), std::string::npos) << text;
    EXPECT_NE(text.find("session <secret:64> renewed"), std::string::npos) << text;
    EXPECT_NE(json.find(R"(["sessionID","<secret:64>"])"), std::string::npos) << json;
}

TEST_F(TranscriptTest, LeavesTextsThatOnlyLookLikeMasksAlone) {
    // These lack a length, a closing bracket or a numeric length, so they are not masks and stay
    // as they are.
    EXPECT_EQ(RedactForTranscript("<secret:> <secret:12..ab <secret:x..ab>"),
              "<secret:> <secret:12..ab <secret:x..ab>");
    // A complete mask loses the part from the two dots on and keeps its length.
    EXPECT_EQ(RedactForTranscript("a <secret:8..zz> b"), "a <secret:8> b");
    // A mask written into JSON text: its tail's quote comes out escaped.
    EXPECT_EQ(RedactForTranscript(R"({"sessionID":"<secret:66..2\">","userID":"<secret:4..01>"})"),
              R"({"sessionID":"<secret:66>","userID":"<secret:4>"})");
    EXPECT_EQ(RedactForTranscript(R"(<secret:66..\"\">)"), "<secret:66>");
}

}  // namespace
}  // namespace app
