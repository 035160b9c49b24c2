#pragma once
// The authors of a running dashboard: authors.json read again whenever `add-author` has
// rewritten it, so a new author (or a new password) works at the next sign-in, without a
// restart. A file that cannot be read keeps the authors read before it.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "server/dashboard/author_book.h"

namespace server {

class LiveAuthorBook {
  public:
    // Reads the file now; throws as AuthorBook::Load does.
    explicit LiveAuthorBook(std::filesystem::path file);

    // As AuthorBook::Verify, on the file as it is now. Safe from any thread.
    bool Verify(const std::string& name, const std::string& password);

  private:
    std::shared_ptr<const AuthorBook> Current();

    std::filesystem::path file_;
    std::mutex mutex_;
    std::shared_ptr<const AuthorBook> book_;
    std::filesystem::file_time_type read_at_{};
};

}  // namespace server
