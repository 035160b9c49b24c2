#pragma once
// The authors who may open the dashboard: "authors.json" in the server's data folder, each
// entry a name and a salted PBKDF2 hash of the password (server/accounts/password_hash.h), never
// the password. `lumora-content-server add-author` writes it; the file is private to the server's
// user (0600) and replaced whole, so a crash never leaves half a file.
//
// Not for: the tenant's readers (AccountBook holds those).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "server/accounts/password_hash.h"

namespace server {

// Where a data folder keeps its authors.
inline std::filesystem::path AuthorsFile(const std::filesystem::path& data_dir) {
    return data_dir / "authors.json";
}

class AuthorBook {
  public:
    // Reads the file; a missing file is an empty book. Throws std::runtime_error when it is
    // malformed.
    static AuthorBook Load(const std::filesystem::path& file);

    // Adds the author, or gives an existing one a new password. Names are 1 to 64 printable
    // characters without spaces; passwords at least 10 characters. Throws
    // std::invalid_argument naming the fault.
    void Set(const std::string& name, const std::string& password);
    // Writes the book to `file` (0600, through a temporary file and a rename).
    void Save(const std::filesystem::path& file) const;

    // Whether the name and password belong together. Unknown names cost the same time as
    // known ones, so the answer does not tell which names exist.
    bool Verify(const std::string& name, const std::string& password) const;
    bool Empty() const { return authors_.empty(); }

  private:
    struct Author {
        std::string name;
        PasswordHash password;
    };
    std::vector<Author> authors_;
};

}  // namespace server
