// The server's secret texts: hex both ways (what stored hashes, salts and ids are kept as).
#include "server/secrets.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace server_test {
namespace {

using Bytes = std::vector<unsigned char>;

TEST(SecretTexts, HexReadsEitherCaseAndRefusesWhatIsNotHex) {
    struct Case {
        std::string text;
        std::optional<Bytes> bytes;
    };
    const std::vector<Case> cases = {
        {"", Bytes{}},
        {"00ff7a", Bytes{0x00, 0xff, 0x7a}},
        {"00FF7A", Bytes{0x00, 0xff, 0x7a}},
        {"abc", std::nullopt},                  // odd length
        {"0g", std::nullopt},                   // not a digit
        {std::string("a\0", 2), std::nullopt},  // a NUL inside
        {" 0ff", std::nullopt},                 // no spaces
    };
    for (const Case& c : cases) {
        EXPECT_EQ(server::FromHex(c.text), c.bytes) << '"' << c.text << '"';
    }
    EXPECT_EQ(server::LowerHex(Bytes{0x00, 0xab, 0x0f, 0xf0}), "00ab0ff0");
    EXPECT_EQ(server::Sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const std::string id = server::RandomHex(32);
    EXPECT_EQ(id.size(), 64u);
    EXPECT_EQ(server::LowerHex(*server::FromHex(id)), id);
}

}  // namespace
}  // namespace server_test
