/*
 * Hashes passwords with PBKDF2-HMAC-SHA256 and checks them against stored hashes. MakePasswordHash
 * draws a new salt and writes salt and hash as hex beside the iteration count; PasswordMatches
 * decodes them and repeats the derivation with the same numbers. Both go through Derive, so a
 * change to its digest or length makes stored hashes stop matching.
 */
#include "server/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <optional>
#include <stdexcept>
#include <vector>

#include "server/session_book.h"

namespace server {

namespace {

constexpr size_t kHashBytes = 32;

// Takes either letter case. An empty string gives an empty vector, not nullopt, which is why
// PasswordMatches tests the salt for emptiness too.
std::optional<std::vector<unsigned char>> FromHex(const std::string& hex) {
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = digit(hex[i]);
        const int low = digit(hex[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // "a3" gives 10 * 16 + 3 = 163.
        bytes.push_back(static_cast<unsigned char>(high * 16 + low));
    }
    return bytes;
}

std::vector<unsigned char> Derive(const std::string& password,
                                  const std::vector<unsigned char>& salt, int iterations) {
    std::vector<unsigned char> out(kHashBytes);
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(),
                          static_cast<int>(out.size()), out.data()) != 1) {
        throw std::runtime_error("PBKDF2 failed");
    }
    return out;
}

}  // namespace

PasswordHash MakePasswordHash(const std::string& password, int iterations) {
    if (iterations < kMinimumPasswordIterations) {
        throw std::invalid_argument("PBKDF2 needs at least 100000 iterations");
    }
    PasswordHash hash;
    hash.salt_hex = RandomHex(16);
    hash.iterations = iterations;
    const auto salt = FromHex(hash.salt_hex);
    const auto derived = Derive(password, *salt, iterations);
    static constexpr char kDigits[] = "0123456789abcdef";
    for (const unsigned char byte : derived) {
        hash.hash_hex.push_back(kDigits[byte >> 4]);
        hash.hash_hex.push_back(kDigits[byte & 0x0f]);
    }
    return hash;
}

bool PasswordMatches(const std::string& password, const PasswordHash& stored) {
    const auto salt = FromHex(stored.salt_hex);
    const auto expected = FromHex(stored.hash_hex);
    // Malformed stored values count as no match instead of an error. The length test also keeps
    // the comparison below within both buffers.
    if (!salt || salt->empty() || !expected || expected->size() != kHashBytes ||
        stored.iterations < kMinimumPasswordIterations) {
        return false;
    }
    const auto derived = Derive(password, *salt, stored.iterations);
    // Takes the same time wherever the first difference lies, so timing does not tell how much of
    // the hash agreed.
    return CRYPTO_memcmp(derived.data(), expected->data(), kHashBytes) == 0;
}

}  // namespace server
