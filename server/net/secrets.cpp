/*
 * Converts between bytes and hex, makes digests and random ids, compares secrets and replaces a
 * secret's file. Sha256Hex and RandomHex both pass their bytes through LowerHex, so their texts
 * share one form. Failures of OpenSSL or of the disk are thrown, while malformed hex is an empty
 * optional.
 */
#include "server/net/secrets.h"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace server {

std::string LowerHex(std::span<const unsigned char> bytes) {
    // OpenSSL's own encoder writes upper case; stored hashes and ids have always been lower.
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const unsigned char byte : bytes) {
        // High half first: byte 0xAF gives "af".
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0f]);
    }
    return text;
}

std::optional<std::vector<unsigned char>> FromHex(std::string_view hex) {
    // Empty text passes this check and gives an empty vector, not nullopt.
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<unsigned char> bytes;
    bytes.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = OPENSSL_hexchar2int(static_cast<unsigned char>(hex[i]));
        const int low = OPENSSL_hexchar2int(static_cast<unsigned char>(hex[i + 1]));
        // OPENSSL_hexchar2int returns -1 for a character that is not a hex digit. For "fF" both
        // halves are 15, giving 15 * 16 + 15 = 255.
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<unsigned char>(high * 16 + low));
    }
    return bytes;
}

std::string Sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    // Only the `size` bytes filled in are used, 32 for SHA-256, so the text has 64 characters.
    return LowerHex(std::span<const unsigned char>(digest, size));
}

// `count` is in bytes, so 16 gives 32 characters; it must fit in an int.
std::string RandomHex(size_t count) {
    std::vector<unsigned char> bytes(count);
    if (RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
        throw std::runtime_error("no random bytes");
    }
    return LowerHex(bytes);
}

bool SameSecret(const std::string& a, const std::string& b) {
    // The sizes must match first, because CRYPTO_memcmp reads a.size() bytes from both.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

void WriteOwnerOnly(const std::filesystem::path& file, const std::string& text) {
    // In the same directory as `file`, so the final rename stays within one file system and can
    // replace it in one step.
    const std::filesystem::path temporary = file.string() + ".tmp";
    // A file left by a crashed write keeps its own mode through O_TRUNC: start afresh, and never
    // through a link someone put there.
    std::filesystem::remove(temporary);
    // O_EXCL makes the open fail if the name exists again, and the mode applies from creation, so
    // the text is at no moment open to other users.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw std::runtime_error("cannot write " + temporary.string());
    }
    // A short write counts as a failure. fsync comes before the rename, or a crash could leave the
    // new name on missing data.
    const bool written =
        ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
        ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        std::filesystem::remove(temporary);
        throw std::runtime_error("cannot write " + temporary.string());
    }
    // Reached only with the whole text on disk; until here the old file is untouched.
    std::filesystem::rename(temporary, file);
}

}  // namespace server
