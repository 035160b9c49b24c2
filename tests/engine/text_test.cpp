// The shared text helpers: ASCII lower-casing, replace-all and hex digits.
#include <gtest/gtest.h>

#include <string>

#include "engine/text.h"

namespace engine {
namespace {

TEST(Text, ReplaceAllNeverSearchesWhatItPutIn) {
    struct Case {
        std::string text, from, to, expected;
    };
    const Case cases[] = {
        {"http://a/http:b", "http:", "https:", "https://a/https:b"},
        {"aaa", "a", "aa", "aaaaaa"},  // the replacement holds what is replaced
        {"abab", "ab", "", ""},
        {"no match", "x", "y", "no match"},
        {"unchanged", "", "y", "unchanged"},  // an empty pattern changes nothing
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        ReplaceAll(text, c.from, c.to);
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

TEST(Text, LowerCasingLeavesOtherBytesAndHexDigitsGoBothWays) {
    EXPECT_EQ(AsciiLower("HTTPS Video ÄÖ 3D"), "https video ÄÖ 3d");
    EXPECT_EQ(HexDigit(0x0b, HexCase::Lower), 'b');
    EXPECT_EQ(HexDigit(0xfe, HexCase::Upper), 'E');  // the low four bits
    EXPECT_EQ(HexDigitValue('7'), 7);
    EXPECT_EQ(HexDigitValue('c'), 12);
    EXPECT_EQ(HexDigitValue('F'), 15);
    EXPECT_EQ(HexDigitValue('g'), -1);
    EXPECT_EQ(HexDigitValue('%'), -1);
}

}  // namespace
}  // namespace engine
