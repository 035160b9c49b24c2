// The log's guarantees to every sink: a secret is masked in each form it takes on its way out
// (raw, percent-encoded as a whole or in part, JSON-escaped), and long lines are cut.
#include "engine/log.h"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

class LogTest : public ::testing::Test {
  protected:
    void TearDown() override { ClearSecrets(); }
};

TEST_F(LogTest, SecretsAreMaskedInEveryFormTheyTake) {
    const std::string session = "ab+c/d==e\\f g\"h";
    RegisterSecret(session);
    const std::string shown = Redacted(session);
    struct Case {
        const char* form;
        std::string text;
    };
    const Case cases[] = {
        {"raw", session},
        {"percent-encoded", "ab%2Bc%2Fd%3D%3De%5Cf%20g%22h"},
        {"lower-case hex", "ab%2bc%2fd%3d%3de%5cf%20g%22h"},
        {"only unsafe bytes encoded", "ab+c/d==e%5Cf%20g%22h"},
        {"form-encoded space", "ab%2Bc%2Fd%3D%3De%5Cf+g%22h"},
        {"JSON-escaped", "ab+c\\/d==e\\\\f g\\\"h"},
        {"JSON unicode escapes", "ab\\u002Bc/d==e\\u005cf g\\u0022h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        LogCapture capture;
        Log("GET https://host/a?sid=" + c.text + "&t=0.5");
        ASSERT_EQ(capture.Lines().size(), 1u);
        EXPECT_EQ(capture.Lines()[0].text, "GET https://host/a?sid=" + shown + "&t=0.5");
        EXPECT_EQ(MaskSecrets("{\"s\":\"" + c.text + "\"}"), "{\"s\":\"" + shown + "\"}");
    }
    // Text that only resembles it stays as it is.
    EXPECT_EQ(MaskSecrets("ab%2Bc%2Fd%3D%3De%5Cf%20g%22"), "ab%2Bc%2Fd%3D%3De%5Cf%20g%22");
}

// A secret inside a longer one (a token inside the session that carries it): the longer is
// masked whole, whichever was registered first, and the shorter alone is masked as itself.
TEST_F(LogTest, ASecretInsideALongerOneLeavesNoPartOfTheLongerInClear) {
    const std::string inner = "tok-4821";
    const std::string outer = "sess:tok-4821:9f3e";
    for (const bool inner_first : {true, false}) {
        SCOPED_TRACE(inner_first ? "inner registered first" : "outer registered first");
        ClearSecrets();
        RegisterSecret(inner_first ? inner : outer);
        RegisterSecret(inner_first ? outer : inner);
        EXPECT_EQ(MaskSecrets("sid=" + outer + "&t=1"), "sid=" + Redacted(outer) + "&t=1");
        EXPECT_EQ(MaskSecrets("token=" + inner), "token=" + Redacted(inner));
    }
}

TEST_F(LogTest, ASecretFullOfEscapeCharactersIsMaskedWithoutBlowingUp) {
    const std::string secret(200, '%');
    RegisterSecret(secret);
    std::string encoded;
    for (int i = 0; i < 200; ++i)
        encoded += i % 2 ? "%25" : "%";
    // Built by appending: GCC 12 at -O3 sees a false overlap in "x" + <temporary string>.
    std::string expected = "x";
    expected.append(Redacted(secret)).append("y");
    EXPECT_EQ(MaskSecrets("x" + encoded + "y"), expected);
}

TEST_F(LogTest, LongLinesAreCutWithTheirSizeNoted) {
    LogCapture capture;
    Log(std::string(kMaxLogLineBytes, 'a'));
    Log(std::string(50 * 1024 * 1024, 'b'));
    ASSERT_EQ(capture.Lines().size(), 2u);
    EXPECT_EQ(capture.Lines()[0].text, std::string(kMaxLogLineBytes, 'a'));
    EXPECT_EQ(capture.Lines()[1].text,
              std::string(kMaxLogLineBytes, 'b') + "... (52428800 bytes in all)");
}

}  // namespace
}  // namespace engine
