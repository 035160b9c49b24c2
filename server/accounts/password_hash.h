#pragma once
// Stored form of an account password: PBKDF2-HMAC-SHA256 (OpenSSL PKCS5_PBKDF2_HMAC) with a
// per-account random salt. Only this form is ever written; checking compares in constant time.

#include <string>

namespace server {

struct PasswordHash {
    std::string salt_hex;
    int iterations = 0;
    std::string hash_hex;  // 32 bytes as hex
};

inline constexpr int kPasswordIterations = 120000;
inline constexpr int kMinimumPasswordIterations = 100000;

// A new hash with a fresh 16-byte salt.
PasswordHash MakePasswordHash(const std::string& password, int iterations = kPasswordIterations);

// Whether `password` produces `stored`. Malformed stored values never match.
bool PasswordMatches(const std::string& password, const PasswordHash& stored);

}  // namespace server
