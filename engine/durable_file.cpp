/*
 * Wraps the POSIX calls of a save and chains them. ReplaceFileDurably goes through the given
 * FileOps in the order open, write, flush, close, rename, folder flush; an error ends the save and
 * its errno becomes part of the returned text. After a failed write, flush, close or rename the
 * temporary file is unlinked directly, not through FileOps.
 */
#include "engine/durable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine {

namespace fs = std::filesystem;

int FileOps::OpenForWriting(const fs::path& file, mode_t mode) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    // open() applies the umask to mode and ignores mode when the file already exists, as a
    // leftover temporary file may, so the permissions are set again here.
    if (fd >= 0 && fchmod(fd, mode) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool FileOps::WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // write() may take only part of the data: if it takes 4 of 10 bytes, the loop goes on with
        // the other 6.
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool FileOps::Sync(int fd) {
    return fsync(fd) == 0;
}

bool FileOps::Close(int fd) {
    return close(fd) == 0;
}

bool FileOps::Rename(const fs::path& from, const fs::path& to) {
    return rename(from.c_str(), to.c_str()) == 0;
}

bool FileOps::SyncFolder(const fs::path& folder) {
    // A bare file name has an empty parent path, which means the current folder.
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

FileOps& RealFileOps() {
    static FileOps real;
    return real;
}

fs::path TempFileOf(const fs::path& file) {
    fs::path temp = file;
    temp += ".tmp";
    return temp;
}

std::string ReplaceFileDurably(const fs::path& file, std::string_view content, mode_t mode,
                               FileOps& ops) {
    const fs::path temp = TempFileOf(file);
    const int fd = ops.OpenForWriting(temp, mode);
    if (fd < 0)
        return "cannot create " + temp.string() + ": " + std::strerror(errno);
    const bool written = ops.WriteAll(fd, content) && ops.Sync(fd);
    // Keeps the errno of a failed write or flush before Close and unlink can overwrite it.
    const int write_errno = errno;
    const bool closed = ops.Close(fd);
    if (!written || !closed) {
        unlink(temp.c_str());
        return "cannot write " + temp.string() + ": " + std::strerror(write_errno);
    }
    if (!ops.Rename(temp, file)) {
        const int rename_errno = errno;
        unlink(temp.c_str());
        return "cannot replace " + file.string() + ": " + std::strerror(rename_errno);
    }
    if (!ops.SyncFolder(file.parent_path()))
        return "cannot flush " + file.parent_path().string() + ": " + std::strerror(errno);
    return "";
}

}  // namespace engine
