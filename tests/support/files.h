#pragma once
// Small file helpers the tests share: a file's whole bytes, and its permission bits.

#include <filesystem>
#include <string>

namespace test_support {

// The file's bytes as they are on disk; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);
// The file's permission bits (0600, say); 0 when it does not exist.
unsigned ModeOf(const std::filesystem::path& file);

}  // namespace test_support
