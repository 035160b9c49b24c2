/*
 * Turns passwords into salted PBKDF2 hashes and checks candidates by deriving again with the
 * stored salt and iteration count. Because the count travels with each hash, changing the default
 * leaves existing hashes checkable as long as they meet the minimum.
 */
#include "server/accounts/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <stdexcept>
#include <vector>

#include "server/net/secrets.h"

namespace server {

namespace {

// The output size of SHA-256; Derive produces this many bytes and PasswordMatches insists on it.
constexpr size_t kHashBytes = 32;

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
    // Decodes the text just stored, so the derivation uses exactly the bytes a later check will
    // read back.
    const auto salt = FromHex(hash.salt_hex);
    const auto derived = Derive(password, *salt, iterations);
    hash.hash_hex = LowerHex(derived);
    return hash;
}

bool PasswordMatches(const std::string& password, const PasswordHash& stored) {
    const auto salt = FromHex(stored.salt_hex);
    const auto expected = FromHex(stored.hash_hex);
    // The length test must come before CRYPTO_memcmp, which reads kHashBytes from both buffers
    // whatever their real size.
    if (!salt || salt->empty() || !expected || expected->size() != kHashBytes ||
        stored.iterations < kMinimumPasswordIterations) {
        return false;
    }
    const auto derived = Derive(password, *salt, stored.iterations);
    return CRYPTO_memcmp(derived.data(), expected->data(), kHashBytes) == 0;
}

}  // namespace server
