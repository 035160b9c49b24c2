/*
 * Picks a byte source by the URL's prefix: http and https go to the network source, everything
 * else to a stdio file. A file that cannot be opened still yields a source: it keeps a null handle
 * and the reason, and later reads and seeks report failure. The running position is updated after
 * each successful read or seek.
 */
#include "platform/host/video_source.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/http_video_source.h"

namespace platform {
namespace {

class FileVideoSource final : public VideoSource {
  public:
    // The "e" asks the C library to close the descriptor on exec, so child programs do not inherit
    // it.
    explicit FileVideoSource(const std::string& path) : file_(std::fopen(path.c_str(), "rbe")) {
        if (!file_)
            error_ = "cannot open " + path + ": " + std::strerror(errno);
    }
    ~FileVideoSource() override {
        if (file_)
            std::fclose(file_);
    }
    FileVideoSource(const FileVideoSource&) = delete;
    FileVideoSource& operator=(const FileVideoSource&) = delete;

    int Read(std::uint8_t* into, int size) override {
        if (!file_)
            return -1;
        const std::size_t got = std::fread(into, 1, static_cast<std::size_t>(size), file_);
        // A short count is returned as it is; zero without a stream error means the end of the
        // file.
        if (got == 0 && std::ferror(file_)) {
            error_ = std::string("read failed: ") + std::strerror(errno);
            return -1;
        }
        position_ += static_cast<std::int64_t>(got);
        return static_cast<int>(got);
    }

    bool Seek(std::int64_t offset) override {
        if (!file_ || offset < 0 || fseeko(file_, offset, SEEK_SET) != 0) {
            // Without a file, the reason from the failed open stays in place.
            if (file_)
                error_ = std::string("seek failed: ") + std::strerror(errno);
            return false;
        }
        position_ = offset;
        return true;
    }

    std::int64_t Position() const override { return position_; }

    std::int64_t Size() override {
        struct stat info {};
        if (!file_ || fstat(fileno(file_), &info) != 0)
            return -1;
        return info.st_size;
    }

    const std::string& Error() const override { return error_; }

  private:
    std::FILE* file_;
    std::int64_t position_ = 0;
    std::string error_;
};

// A text shorter than the prefix compares unequal, so no length check is needed.
bool StartsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::unique_ptr<VideoSource> OpenVideoSource(const std::string& url,
                                             const VideoSourceOptions& options,
                                             const std::atomic<bool>& cancelled) {
    if (StartsWith(url, "https://") || StartsWith(url, "http://"))
        return std::make_unique<HttpVideoSource>(url, options, cancelled);
    constexpr std::string_view kFileScheme = "file://";
    if (StartsWith(url, kFileScheme))
        return std::make_unique<FileVideoSource>(url.substr(kFileScheme.size()));
    return std::make_unique<FileVideoSource>(url);
}

}  // namespace platform
