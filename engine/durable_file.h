#pragma once
// Saving a file so that a crash or a power cut at any moment leaves the old content or the new,
// never a torn mix or an empty file: the new content goes to "<file>.tmp" in the same folder,
// is flushed to disk (fsync), renamed over the file, and the folder is flushed so the rename
// itself survives a power cut. The stored preferences save this way; downloads and the device
// database install use the same folder flush after their renames.
//
// The steps go through a FileOps, so a test can record their order or fail one of them; the
// real one is RealFileOps(). Not for: files other processes write at the same time.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

// The system calls a durable save is made of; each returns false (errno set) on failure.
class FileOps {
  public:
    virtual ~FileOps() = default;
    // Opens `file` for writing, created with `mode` and emptied; -1 on failure.
    virtual int OpenForWriting(const std::filesystem::path& file, mode_t mode);
    virtual bool WriteAll(int fd, std::string_view data);
    virtual bool Sync(int fd);
    virtual bool Close(int fd);
    virtual bool Rename(const std::filesystem::path& from, const std::filesystem::path& to);
    virtual bool SyncFolder(const std::filesystem::path& folder);
};

// The file system as it is.
FileOps& RealFileOps();

// "<file>.tmp": where a save writes before its rename; a crashed save may leave it behind.
std::filesystem::path TempFileOf(const std::filesystem::path& file);

// Replaces `file` with `content` (owner's `mode`) as described above. "" on success, else an
// error text naming the step and the file; the old content is then untouched.
std::string ReplaceFileDurably(const std::filesystem::path& file, std::string_view content,
                               mode_t mode, FileOps& ops = RealFileOps());

}  // namespace engine
