/*
 * Checks how StringEx::ToColor turns hex text into an RGBA vector, with a table of accepted texts
 * and a list of rejected ones.
 */
#include "menus/string_ex.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The multiplier scales red, green and blue but leaves alpha alone.
struct ColorCase {
    const char* text;
    float multiplier;
    glm::vec4 expected;
};

TEST(ToColor, ParsesSixAndEightDigitsWithOrWithoutHash) {
    const glm::vec4 primary(0.0f, 173.0f / 255.0f, 239.0f / 255.0f, 1.0f);
    // Six digits get full alpha; other lengths are read as one number whose lowest byte is alpha.
    // "FFF" is therefore 0x00000FFF, giving blue 0x0F and alpha 0xFF.
    const ColorCase cases[] = {
        {"#00adef", 1.0f, primary},
        {"00adef", 1.0f, primary},
        {"00ADEFFF", 1.0f, primary},
        {"#00adef80", 1.0f, {0.0f, 173.0f / 255.0f, 239.0f / 255.0f, 128.0f / 255.0f}},
        {"#00adef80",
         0.7f,
         {0.0f, 173.0f / 255.0f * 0.7f, 239.0f / 255.0f * 0.7f, 128.0f / 255.0f}},
        {"#00adef", 1.3f, {0.0f, 173.0f / 255.0f * 1.3f, 239.0f / 255.0f * 1.3f, 1.0f}},
        {"ffffff", 1.3f, {1.3f, 1.3f, 1.3f, 1.0f}},         // not clamped
        {"FFF", 1.0f, {0.0f, 0.0f, 15.0f / 255.0f, 1.0f}},  // short forms are not expanded
        {"#1", 2.0f, {0.0f, 0.0f, 0.0f, 1.0f / 255.0f}},
        {"ff000000", 1.0f, {1.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const ColorCase& c : cases) {
        const glm::vec4 color = StringEx::ToColor(c.text, c.multiplier);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(color[i], c.expected[i])
                << c.text << " x" << c.multiplier << " [" << i << "]";
        }
    }
}

// The whole text must be one to eight hex digits after at most one hash. Prefixes and signs, which
// strtoul would accept, must throw too.
TEST(ToColor, FailsOnTextThatIsNotHex) {
    for (const char* text :
         {"", "#", "#00adeg", "00 adef", "#00adef801", "##00adef", "0x00adef", "red", "#-0adef"}) {
        EXPECT_THROW(StringEx::ToColor(text, 1.0f), ColorParseError) << '"' << text << '"';
    }
}

}  // namespace
