/*
 * Checks sign-ins against an in-memory copy of the authors file, which is loaded again when the
 * file's write time differs from the one noted at the last good load.
 */
#include "server/dashboard/live_author_book.h"

#include <stdexcept>
#include <system_error>

namespace server {

namespace {

std::filesystem::file_time_type WrittenAt(const std::filesystem::path& file) {
    std::error_code error;
    const auto written = std::filesystem::last_write_time(file, error);
    return error ? std::filesystem::file_time_type{} : written;
}

}  // namespace

LiveAuthorBook::LiveAuthorBook(std::filesystem::path file)
    : file_(std::move(file)),
      book_(std::make_shared<const AuthorBook>(AuthorBook::Load(file_))),
      read_at_(WrittenAt(file_)) {}

bool LiveAuthorBook::Verify(const std::string& name, const std::string& password) {
    // The shared pointer keeps this copy alive after the lock is released, so a password check
    // neither blocks other sign-ins nor loses its book to a reload.
    return Current()->Verify(name, password);
}

std::shared_ptr<const AuthorBook> LiveAuthorBook::Current() {
    const std::lock_guard lock(mutex_);
    // Taken before the load, so a rewrite during the load still differs next time. A failed load
    // leaves read_at_ alone and is tried again.
    const auto written = WrittenAt(file_);
    if (written != read_at_) {
        try {
            book_ = std::make_shared<const AuthorBook>(AuthorBook::Load(file_));
            read_at_ = written;
        } catch (const std::runtime_error&) {
            // Half-edited by hand, say: the authors read before still sign in.
        }
    }
    return book_;
}

}  // namespace server
