/*
 * Creates a uniquely named folder in the constructor and deletes it with its contents in the
 * destructor.
 */
#include "server/pages/scratch_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>

namespace server {

ScratchFolder::ScratchFolder(const std::filesystem::path& parent, const std::string& prefix) {
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) != nullptr) {
        path_ = pattern;
    } else {
        error_ = "cannot make a folder in " + parent.string() + ": " + std::strerror(errno);
    }
}

ScratchFolder::~ScratchFolder() {
    // With an error_code, remove_all reports failure instead of throwing, which a destructor must
    // not do.
    std::error_code ignored;
    if (!path_.empty()) {
        std::filesystem::remove_all(path_, ignored);
    }
}

}  // namespace server
