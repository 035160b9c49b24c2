#include "leads/email_validator.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct EmailCase {
    std::string text;
    bool accepted;
};

TEST(ValidateEmail, FollowsThePatternsRealMeaning) {
    const EmailCase cases[] = {
        {"a@example.com", true},   // a single ASCII letter before "@"
        {"1@example.com", false},  // a single digit is not enough
        {"12@example.com", true},  // two word characters are
        {"-@example.com", false},
        {"first.last@example.com", true},  // dotted runs
        {"a.b.c-d_e@mail.example.org", true},
        {"élodie@example.com", true},  // a letter of any script is a word character
        {"Зоя.ив@example.com", true},
        {"ab@e.com", false},  // a one-letter domain label
        {"ab@e.example.com", false},
        {"ab@exa_mple.com", true},
        {"ab@example.abcde", false},  // a final label of five letters
        {"ab@example.info", true},    // four is the most
        {"ab@example.c", false},
        {"ab@example.c0m", false},
        {"ab@192.168.0.1", true},  // a dotted IPv4 address
        {"ab@255.255.255.255", true},
        {"ab@256.1.1.1", false},
        {"ab@1.2.3", false},
        {"ab@localhost", false},
        {"ab@@example.com", false},
        {"abexample.com", false},
        {"", false},
        {"ab@example.com\n", false},  // the whole text must match
        {" ab@example.com", false},
        {"ab@example.com ", false},
        {"ab@äxample.com", false},  // domain labels begin with an ASCII letter,
        {"ab@exämple.com", true},   // then any word characters follow
    };
    for (const EmailCase& c : cases) {
        EXPECT_EQ(leads::ValidateEmail(c.text), c.accepted) << '"' << c.text << '"';
    }
}

TEST(ValidateEmail, BrokenOrHostileTextIsRejectedWithoutStalling) {
    EXPECT_FALSE(leads::ValidateEmail("\xff\xfe@example.com"));
    EXPECT_FALSE(leads::ValidateEmail(std::string("ab\0cd@example.com", 17)));
    EXPECT_FALSE(leads::ValidateEmail("ab@" + std::string(100000, 'a')));
    EXPECT_FALSE(leads::ValidateEmail(std::string(100000, 'a') + "@"));
    // The pattern's worst case: a long domain label it splits every way before failing
    // (tens of seconds at this length were it matched).
    EXPECT_FALSE(leads::ValidateEmail("x@" + std::string(100000, 'a') + ".c"));
    // Its steps grow with the square of the text it is handed; none of these reached it, so
    // no check costs more than the pattern on a text of the length bound.
    EXPECT_LE(leads::LongestEmailMatched(), 1024u);
}

TEST(ValidateEmail, TextsBeyondTheLengthBoundAreRefused) {
    const std::string domain = "@" + std::string(60, 'd') + ".com";
    EXPECT_TRUE(leads::ValidateEmail(std::string(1024 - domain.size(), 'x') + domain));
    EXPECT_FALSE(leads::ValidateEmail(std::string(1025 - domain.size(), 'x') + domain));
}

TEST(ValidateEmail, LongRealisticAddressesStillPass) {
    const std::string local(64, 'x');
    const std::string label(60, 'd');
    EXPECT_TRUE(
        leads::ValidateEmail(local + "@" + label + "." + label + "." + label + "." + "com"));
}

}  // namespace
