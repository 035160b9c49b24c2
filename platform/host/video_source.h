#pragma once
// Where the video player's bytes come from: a file on disk or a URL read over our own web
// transport (transport_policy.h: the settings' CA, verified TLS), with byte-range requests so
// the demuxer can seek (an mp4 whose index sits at the end plays before the whole file is
// there).
//
// Blocking reads for the player's decoding thread: a source is made, used and destroyed on
// that one thread. `Cancel` (any thread) makes a blocked read give up within a fraction of a
// second, so unloading never waits on a slow server.
//
// Not for: the app's requests (platform::Web); this reads only what the demuxer asks for.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class VideoSource {
  public:
    virtual ~VideoSource() = default;
    // Up to `size` bytes at the current position: the count read, 0 at the end, -1 on failure
    // (Error() says why).
    virtual int Read(std::uint8_t* into, int size) = 0;
    // Moves to `offset` from the start; false when the source cannot (Error() says why).
    virtual bool Seek(std::int64_t offset) = 0;
    virtual std::int64_t Position() const = 0;
    // Total bytes, -1 when the source cannot tell (a network source may wait for its reply).
    virtual std::int64_t Size() = 0;
    // Why the last read or seek failed; "" when none did.
    virtual const std::string& Error() const = 0;
};

struct VideoSourceOptions {
    std::string ca_file;  // "" = the system's CA store
    // Bytes a network source holds ahead of the demuxer (the rest waits in the socket).
    std::size_t read_ahead_bytes = 1 << 20;
    // A seek this far ahead reads on in the same transfer instead of asking a new range.
    std::int64_t skip_ahead_bytes = 256 * 1024;
};

// "https://..." / "http://..." read over the network; "file://PATH" or a plain path from disk.
// Never fails here: a source that cannot open fails its first read with the reason.
std::unique_ptr<VideoSource> OpenVideoSource(const std::string& url,
                                             const VideoSourceOptions& options,
                                             const std::atomic<bool>& cancelled);

}  // namespace platform
