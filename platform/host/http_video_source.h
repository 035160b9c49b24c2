#pragma once
// A video read over the network in byte ranges: one transfer at a time, asking
// "Range: bytes=<offset>-" and reading it as the demuxer consumes it. A seek inside what is
// already buffered, or a short way ahead, stays in the same transfer; any other seek ends it
// and starts one at the new offset (the connection is kept for reuse). A server that ignores
// ranges (200 with the whole file) still works: the bytes before the offset are skipped.
//
// At most `read_ahead_bytes` are held; beyond that the transfer is paused until the demuxer
// reads on. A reply other than 200/206 fails the first read with the reply's status line.
// Made, used and destroyed on one thread (the player's decoding thread); see video_source.h.

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/host/video_source.h"

namespace platform {

class HttpVideoSource final : public VideoSource {
  public:
    HttpVideoSource(std::string url, VideoSourceOptions options,
                    const std::atomic<bool>& cancelled);
    ~HttpVideoSource() override;
    HttpVideoSource(const HttpVideoSource&) = delete;
    HttpVideoSource& operator=(const HttpVideoSource&) = delete;

    int Read(std::uint8_t* into, int size) override;
    bool Seek(std::int64_t offset) override;
    std::int64_t Position() const override { return position_; }
    std::int64_t Size() override;
    const std::string& Error() const override { return error_; }

  private:
    std::size_t Buffered() const { return buffer_.size() - consumed_; }
    void Consume(std::size_t bytes);
    void StartTransfer();
    void EndTransfer();
    // Drives the transfer until `wanted` bytes are buffered or it has finished; false when
    // it failed or was cancelled (error_ says why).
    bool FillUntil(std::size_t wanted);
    void Finish(CURLcode result);
    // Reads the reply's status once its first byte is there; false for a refused reply.
    bool CheckReply();
    static size_t OnBody(char* data, size_t size, size_t count, void* user);
    static size_t OnHeader(char* data, size_t size, size_t count, void* user);

    std::string url_;
    VideoSourceOptions options_;
    const std::atomic<bool>& cancelled_;
    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;
    curl_slist* headers_ = nullptr;
    char error_buffer_[CURL_ERROR_SIZE] = {};

    std::string buffer_;         // received, not yet read
    std::size_t consumed_ = 0;   // bytes of buffer_ already read
    std::int64_t position_ = 0;  // offset of the next byte Read returns
    std::int64_t size_ = -1;
    std::int64_t skip_ = 0;  // bytes of the reply before position_ (a server without ranges)
    bool transfer_done_ = false;
    bool paused_ = false;
    bool reply_checked_ = false;
    std::string status_line_;
    std::int64_t content_length_ = -1;
    std::int64_t range_start_ = -1;
    std::int64_t range_total_ = -1;
    std::string error_;
};

}  // namespace platform
