/*
 * Reads frames from a Linux webcam through V4L2 buffers that the driver fills and this process
 * maps. Open settles a pixel format, maps and queues the buffers and starts the stream; each Read
 * then takes a filled buffer, converts it to RGB and grey, and gives the buffer back to the
 * driver. The two converters below the class take plain bytes and need no camera. Close undoes
 * whatever part of Open was reached, so a failed start and a normal end share one path.
 */
#include "platform/host/v4l2_camera_feed.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "engine/log.h"

namespace platform {
namespace {

// A request, not a promise: the driver may grant another number. Read also derives its number of
// attempts from it.
constexpr int kBufferCount = 4;
constexpr int kWaitMilliseconds = 2000;  // a webcam that sends nothing this long has stopped
constexpr int kMaxSide = 4096;

// Repeats a call that a signal interrupted, so callers see -1 only for a real failure, with errno
// still set.
int Control(int fd, unsigned long request, void* argument) {
    int result = 0;
    do {
        result = ioctl(fd, request, argument);
    } while (result == -1 && errno == EINTR);
    return result;
}

// Describes errno as it stands, so it belongs directly after the failed call, before another can
// overwrite it.
std::string Reason() {
    return std::strerror(errno);
}

// Expects a matrix without gaps between rows, as both converters make it, because the pixels are
// copied as one run: 640x480 gives 307200 grey bytes and 921600 RGB bytes. The frame owns its
// copies and outlives the matrix.
CameraFrame FrameFromRgb(cv::Mat rgb) {
    CameraFrame frame;
    frame.width = rgb.cols;
    frame.height = rgb.rows;
    cv::Mat grey;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    frame.grey.assign(grey.data, grey.data + grey.total());
    frame.rgb.assign(rgb.data, rgb.data + rgb.total() * 3);
    return frame;
}

// Owns one libjpeg-turbo handle for a scope, so each early return of FrameFromJpeg frees it. The
// handle is null when the library could not make one, and the user has to check that. Copying is
// off because two owners would destroy it twice.
struct TurboJpegDecoder {
    tjhandle handle = tjInitDecompress();
    TurboJpegDecoder() = default;
    TurboJpegDecoder(const TurboJpegDecoder&) = delete;
    TurboJpegDecoder& operator=(const TurboJpegDecoder&) = delete;
    ~TurboJpegDecoder() {
        if (handle)
            tjDestroy(handle);
    }
};

class V4l2CameraFeed final : public CameraFeed {
  public:
    explicit V4l2CameraFeed(std::string device) : device_(std::move(device)) {}
    ~V4l2CameraFeed() override { Close(); }
    V4l2CameraFeed(const V4l2CameraFeed&) = delete;
    V4l2CameraFeed& operator=(const V4l2CameraFeed&) = delete;

    // Also serves as a reopen: an earlier session is closed first, and frame numbers start again
    // at 0.
    bool Open(std::string& error) override {
        Close();
        // Non-blocking, so that asking for a frame too early returns EAGAIN and Dequeue can wait
        // in poll with a time limit. In blocking mode a silent camera would hold the thread.
        fd_ = ::open(device_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) {
            error = "cannot open " + Describe() + ": " + Reason();
            return false;
        }
        // Either step can fail with the device open and some buffers already mapped; Close
        // releases them and leaves IsOpen false.
        if (!Configure(error) || !StartStreaming(error)) {
            Close();
            return false;
        }
        next_ = 0;
        return true;
    }

    void Close() override {
        // The descriptor alone marks an open feed, which makes a second Close, or the destructor
        // after one, do nothing.
        if (fd_ < 0)
            return;
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // The order matters: the stream stops before the memory it fills is unmapped, and the
        // buffers are unmapped before the driver is asked to free them, since it may refuse while
        // mappings remain. The results go unchecked because closing goes on regardless.
        Control(fd_, VIDIOC_STREAMOFF, &type);
        for (const Mapped& buffer : buffers_)
            munmap(buffer.start, buffer.length);
        buffers_.clear();
        v4l2_requestbuffers release{};
        // A count of zero asks the driver to free its buffers.
        release.count = 0;
        release.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        release.memory = V4L2_MEMORY_MMAP;
        Control(fd_, VIDIOC_REQBUFS, &release);
        ::close(fd_);
        fd_ = -1;
    }

    bool IsOpen() const override { return fd_ >= 0; }

    std::optional<CameraFrame> Read() override {
        if (fd_ < 0)
            return std::nullopt;
        // A torn or damaged frame happens on a busy bus; the next one is usually whole.
        for (int attempt = 0; attempt <= kBufferCount; ++attempt) {
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            // A camera that stopped or timed out ends the read at once; only damaged frames are
            // worth another attempt, five in all with a buffer count of 4.
            if (!Dequeue(buffer))
                return std::nullopt;
            std::optional<CameraFrame> frame;
            if (buffer.index < buffers_.size() && !(buffer.flags & V4L2_BUF_FLAG_ERROR)) {
                const Mapped& mapped = buffers_[buffer.index];
                const std::span<const std::uint8_t> bytes(
                    static_cast<const std::uint8_t*>(mapped.start),
                    std::min<std::size_t>(buffer.bytesused, mapped.length));
                frame = pixel_format_ == V4L2_PIX_FMT_YUYV
                            ? FrameFromYuyv(bytes, width_, height_, bytes_per_line_)
                            : FrameFromJpeg(bytes, kMaxSide, kMaxSide);
            }
            // Goes back only after the conversion, because the driver may overwrite a queued
            // buffer at any time; the frame holds copies by then. Damaged buffers go back too, or
            // the driver would run out of buffers to fill.
            Control(fd_, VIDIOC_QBUF, &buffer);
            if (frame) {
                // Only delivered frames are counted, so skipped damaged ones leave no gap in the
                // numbers.
                frame->number = next_++;
                return frame;
            }
        }
        engine::LogWarning("camera: " + Describe() + " sends only damaged frames");
        return std::nullopt;
    }

    double DeclaredFps() const override { return fps_; }
    bool Rewind() override { return false; }
    std::string Describe() const override { return "v4l2:" + device_; }

  private:
    struct Mapped {
        void* start = nullptr;
        std::size_t length = 0;
    };

    // Waits for the next filled buffer; false (with a log line) when the camera stopped.
    bool Dequeue(v4l2_buffer& buffer) const {
        // Asks first and waits only on EAGAIN, so a frame that is already there costs no poll.
        // After poll reports something, the loop asks again, and a device error then shows up as
        // another errno.
        while (Control(fd_, VIDIOC_DQBUF, &buffer) == -1) {
            if (errno != EAGAIN) {
                engine::LogWarning("camera: " + Describe() + " stopped: " + Reason());
                return false;
            }
            pollfd ready{fd_, POLLIN, 0};
            int waited = 0;
            do {
                waited = poll(&ready, 1, kWaitMilliseconds);
            } while (waited == -1 && errno == EINTR);
            if (waited <= 0) {
                engine::LogWarning("camera: " + Describe() + " sends no frames (" +
                                   (waited == 0 ? std::string("timed out") : Reason()) + ")");
                return false;
            }
        }
        return true;
    }

    bool Offers(std::uint32_t pixel_format) const {
        v4l2_fmtdesc description{};
        description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // The driver lists one format per index and fails the call past the last one, which ends
        // the loop.
        for (description.index = 0; Control(fd_, VIDIOC_ENUM_FMT, &description) == 0;
             ++description.index) {
            if (description.pixelformat == pixel_format)
                return true;
        }
        return false;
    }

    bool Configure(std::string& error) {
        v4l2_capability capability{};
        if (Control(fd_, VIDIOC_QUERYCAP, &capability) == -1) {
            error = Describe() + " is not a V4L2 device: " + Reason();
            return false;
        }
        // `capabilities` covers the whole physical device, which may have several nodes;
        // `device_caps`, when the driver fills it in, describes just the node opened here.
        const std::uint32_t caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS)
                                       ? capability.device_caps
                                       : capability.capabilities;
        if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) {
            error = Describe() + " cannot stream video frames";
            return false;
        }
        // YUYV comes first since it needs no JPEG decoding; Motion-JPEG is the fallback, and 0
        // means neither is offered.
        const std::uint32_t wanted = Offers(V4L2_PIX_FMT_YUYV)    ? V4L2_PIX_FMT_YUYV
                                     : Offers(V4L2_PIX_FMT_MJPEG) ? V4L2_PIX_FMT_MJPEG
                                                                  : 0;
        if (wanted == 0) {
            error = Describe() + " offers neither YUYV nor Motion-JPEG frames";
            return false;
        }
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Starts from the format in force, so the camera's current width and height are what gets
        // asked for; only the pixel format and field order are changed.
        if (Control(fd_, VIDIOC_G_FMT, &format) == -1) {
            error = "cannot read the frame format of " + Describe() + ": " + Reason();
            return false;
        }
        format.fmt.pix.pixelformat = wanted;
        format.fmt.pix.field = V4L2_FIELD_NONE;
        // A driver may adjust the request and still report success, so the pixel format is
        // compared as well, and the sizes below are taken from what it wrote back.
        if (Control(fd_, VIDIOC_S_FMT, &format) == -1 || format.fmt.pix.pixelformat != wanted) {
            error = "cannot set the frame format of " + Describe() + ": " + Reason();
            return false;
        }
        width_ = static_cast<int>(format.fmt.pix.width);
        height_ = static_cast<int>(format.fmt.pix.height);
        bytes_per_line_ = static_cast<int>(format.fmt.pix.bytesperline);
        pixel_format_ = wanted;
        if (width_ <= 0 || height_ <= 0 || width_ > kMaxSide || height_ > kMaxSide) {
            error = Describe() + " sends frames of an unusable size";
            return false;
        }
        v4l2_streamparm parameters{};
        parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Stays 0 when the driver gives no usable frame time. The driver states seconds per frame,
        // so the fraction is turned over: 1/30 becomes 30.0.
        fps_ = 0.0;
        if (Control(fd_, VIDIOC_G_PARM, &parameters) == 0) {
            const v4l2_fract per_frame = parameters.parm.capture.timeperframe;
            if (per_frame.numerator > 0 && per_frame.denominator > 0)
                fps_ = static_cast<double>(per_frame.denominator) / per_frame.numerator;
        }
        return true;
    }

    bool StartStreaming(std::string& error) {
        v4l2_requestbuffers request{};
        request.count = kBufferCount;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        if (Control(fd_, VIDIOC_REQBUFS, &request) == -1 || request.count == 0) {
            error = "cannot get frame buffers from " + Describe() + ": " + Reason();
            return false;
        }
        // Runs to the count the driver granted, and maps in index order so that buffers_[i] is the
        // driver's buffer i, which Read relies on.
        for (std::uint32_t index = 0; index < request.count; ++index) {
            v4l2_buffer buffer{};
            buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buffer.memory = V4L2_MEMORY_MMAP;
            buffer.index = index;
            if (Control(fd_, VIDIOC_QUERYBUF, &buffer) == -1) {
                error = "cannot get frame buffers from " + Describe() + ": " + Reason();
                return false;
            }
            void* start = mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_,
                               buffer.m.offset);
            if (start == MAP_FAILED) {
                error = "cannot map the frame buffers of " + Describe() + ": " + Reason();
                return false;
            }
            // Recorded before it is queued, so that Close unmaps this buffer even when the next
            // call fails.
            buffers_.push_back({start, buffer.length});
            if (Control(fd_, VIDIOC_QBUF, &buffer) == -1) {
                error = "cannot queue a frame buffer of " + Describe() + ": " + Reason();
                return false;
            }
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Comes last, when the driver already has the whole set of buffers queued to fill.
        if (Control(fd_, VIDIOC_STREAMON, &type) == -1) {
            error = "cannot start " + Describe() + ": " + Reason();
            return false;
        }
        return true;
    }

    std::string device_;
    int fd_ = -1;
    std::vector<Mapped> buffers_;
    std::uint32_t pixel_format_ = 0;
    int width_ = 0;
    int height_ = 0;
    int bytes_per_line_ = 0;
    double fps_ = 0.0;
    std::int64_t next_ = 0;
};

}  // namespace

std::optional<CameraFrame> FrameFromYuyv(std::span<const std::uint8_t> bytes, int width, int height,
                                         int bytes_per_line) {
    // YUYV stores two neighbouring pixels in four bytes that share their colour, so an odd width
    // cannot be laid out.
    if (width <= 0 || height <= 0 || width % 2 != 0)
        return std::nullopt;
    const std::size_t row = static_cast<std::size_t>(width) * 2;
    // Drivers may pad rows; zero or less is taken as no padding. The last row needs no padding
    // behind it: 640x480 with a stride of 1344 needs 1344 * 479 + 1280 = 645056 bytes.
    const std::size_t stride = bytes_per_line > 0 ? static_cast<std::size_t>(bytes_per_line) : row;
    if (stride < row || bytes.size() < stride * static_cast<std::size_t>(height - 1) + row)
        return std::nullopt;
    // Wraps the caller's bytes without copying, and the cast only satisfies the constructor: the
    // conversion reads them and writes to a matrix of its own.
    const cv::Mat yuyv(height, width, CV_8UC2, const_cast<std::uint8_t*>(bytes.data()), stride);
    cv::Mat rgb;
    cv::cvtColor(yuyv, rgb, cv::COLOR_YUV2RGB_YUYV);
    return FrameFromRgb(rgb);
}

std::optional<CameraFrame> FrameFromJpeg(std::span<const std::uint8_t> bytes, int max_width,
                                         int max_height) {
    const TurboJpegDecoder decoder;
    if (!decoder.handle || bytes.empty())
        return std::nullopt;
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colours = 0;
    auto* data = const_cast<unsigned char*>(bytes.data());
    const auto size = static_cast<unsigned long>(bytes.size());
    // The header alone gives the size, so a frame beyond the limits is refused before the pixel
    // matrix is allocated.
    if (tjDecompressHeader3(decoder.handle, data, size, &width, &height, &subsampling, &colours) !=
            0 ||
        width <= 0 || height <= 0 || width > max_width || height > max_height)
        return std::nullopt;
    cv::Mat rgb(height, width, CV_8UC3);
    // A failure that libjpeg-turbo does not call fatal is let through: the picture decoded so far
    // is used, perhaps with flaws. Only a fatal error drops the frame, and Read then tries the
    // next.
    if (tjDecompress2(decoder.handle, data, size, rgb.data, width, static_cast<int>(rgb.step),
                      height, TJPF_RGB, 0) != 0 &&
        tjGetErrorCode(decoder.handle) == TJERR_FATAL)
        return std::nullopt;
    return FrameFromRgb(rgb);
}

// Only stores the device path; the camera is not touched until Open.
std::unique_ptr<CameraFeed> MakeV4l2CameraFeed(std::string device) {
    return std::make_unique<V4l2CameraFeed>(std::move(device));
}

}  // namespace platform
