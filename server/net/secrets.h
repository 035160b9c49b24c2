#pragma once
// The server's secrets and the texts they travel as, each written once: lower-case hex of
// bytes and back, random ids, SHA-256 digests, a comparison that does not leak where two
// secrets differ, and the owner-only file a secret is kept in.
//
// Not for: reader-facing encodings (percent-encoding, the request log's escapes).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// `bytes` as lower-case hex, two digits a byte (the form every stored hash and id takes).
std::string LowerHex(std::span<const unsigned char> bytes);
// The bytes of a hex text (either case); nothing when its length is odd or a character is not a
// hex digit.
std::optional<std::vector<unsigned char>> FromHex(std::string_view hex);

// Hex text of the SHA-256 of `text`.
std::string Sha256Hex(const std::string& text);

// `count` random bytes from OpenSSL as lower-case hex.
std::string RandomHex(size_t count);

// Compares two secrets in time that does not depend on where they differ.
bool SameSecret(const std::string& a, const std::string& b);

// Replaces `file` with `text`, readable and writable by the server's user only (0600): written
// beside it ("<file>.tmp"), flushed to disk, then renamed over it, so a reader or a crash never
// meets half a file. Throws std::runtime_error naming the file when it cannot.
void WriteOwnerOnly(const std::filesystem::path& file, const std::string& text);

}  // namespace server
