/*
 * Turns a "kind:path" source into a camera feed and reads a camera's calibration from an OpenCV
 * storage file. The factory builds the video file and picture folder feeds closed: Open() has to
 * succeed before Read() yields frames, and Read() gives nullopt at the end or on a failure. Both
 * feeds pass their pixels through FrameFromPixels(), which copies them into a frame holding a grey
 * and an RGB plane, and both number frames from 0 again after Rewind(). The calibration loader
 * stands apart from the feeds: it checks size and layout before OpenCV parses the text, and fills
 * the caller's intrinsics only once the matrix and image size have passed.
 */
#include "platform/host/host_camera_feeds.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "engine/log.h"
#include "platform/host/v4l2_camera_feed.h"
#include "platform/host/video_decoder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Grey and RGB from a picture of 1, 3 or 4 channels in red, green, blue (and alpha) order.
CameraFrame FrameFromPixels(const cv::Mat& image) {
    CameraFrame frame;
    frame.width = image.cols;
    frame.height = image.rows;
    cv::Mat grey;
    cv::Mat rgb;
    // A plane the input already has is taken over without copying; the assigns at the end make the
    // copy the frame owns.
    if (image.channels() == 1) {
        grey = image;
        cv::cvtColor(image, rgb, cv::COLOR_GRAY2RGB);
    } else if (image.channels() == 4) {
        cv::cvtColor(image, grey, cv::COLOR_RGBA2GRAY);
        cv::cvtColor(image, rgb, cv::COLOR_RGBA2RGB);
    } else {
        cv::cvtColor(image, grey, cv::COLOR_RGB2GRAY);
        rgb = image;
    }
    // The copies below read one unbroken run of bytes. A plane taken straight from the input may
    // have padded rows, and cloning packs them.
    grey = grey.isContinuous() ? grey : grey.clone();
    rgb = rgb.isContinuous() ? rgb : rgb.clone();
    frame.grey.assign(grey.data, grey.data + grey.total());
    // total() counts pixels, not bytes: a 640x480 picture gives 307200 grey bytes and 921600 RGB
    // bytes.
    frame.rgb.assign(rgb.data, rgb.data + rgb.total() * 3);
    return frame;
}

// A camera recording seen as a camera would: every picture at the file's own size.
VideoLimits CameraFileLimits() {
    VideoLimits limits;
    // Raising the texture bound to the decoding bound keeps it from being the smaller of the two.
    limits.max_texture = {limits.max_width, limits.max_height};
    return limits;
}

// A video file, decoded by FFmpeg through the video player's own decoder (its sound skipped).
class VideoFileFeed final : public CameraFeed {
  public:
    explicit VideoFileFeed(std::string path) : path_(std::move(path)) {}

    bool Open(std::string& error) override {
        // Closing first means a failed Open() leaves the feed closed rather than still reading the
        // earlier decoder.
        Close();
        if (!fs::is_regular_file(path_)) {
            error = "no video file at " + path_;
            return false;
        }
        auto decoder = std::make_unique<VideoDecoder>(
            OpenVideoSource(path_, VideoSourceOptions{}, never_cancelled_), CameraFileLimits());
        if (!decoder->Open()) {
            error = "cannot open " + Describe() + ": " + decoder->Error();
            return false;
        }
        // The decoder is kept only after it has opened, so IsOpen() is true only for one that can
        // be read.
        decoder_ = std::move(decoder);
        next_ = 0;
        return true;
    }
    void Close() override { decoder_.reset(); }
    bool IsOpen() const override { return decoder_ != nullptr; }
    std::optional<CameraFrame> Read() override {
        if (!decoder_)
            return std::nullopt;
        // One decoding step may yield sound instead of a picture, so the loop goes on until a
        // picture, the end or a failure. The `continue` belongs to this loop, not to the switch.
        for (;;) {
            switch (decoder_->Next(picture_, sound_)) {
                case VideoDecoder::Step::Picture: {
                    // This wraps picture_'s own pixels, with the decoder's stride.
                    // FrameFromPixels() copies them before the next step can write to picture_
                    // again.
                    const cv::Mat rgba(picture_.height, picture_.width, CV_8UC4,
                                       picture_.pixels.data(),
                                       static_cast<std::size_t>(picture_.stride));
                    CameraFrame frame = FrameFromPixels(rgba);
                    frame.number = next_++;
                    return frame;
                }
                case VideoDecoder::Step::Sound:
                    continue;
                case VideoDecoder::Step::Failed:
                    // A failure partway ends the frames just as the end of the file does; the log
                    // line is what tells the two apart.
                    engine::LogWarning("camera: " + Describe() + ": " + decoder_->Error());
                    return std::nullopt;
                case VideoDecoder::Step::End:
                    return std::nullopt;
            }
        }
    }
    double DeclaredFps() const override { return decoder_ ? decoder_->DeclaredFps() : 0.0; }
    // Going back means opening the file anew with a new decoder. The reason for a failure is
    // dropped, and the feed is then closed.
    bool Rewind() override {
        std::string ignored;
        return Open(ignored);
    }
    std::string Describe() const override { return "file:" + path_; }

  private:
    std::string path_;
    std::atomic<bool> never_cancelled_{false};
    std::unique_ptr<VideoDecoder> decoder_;
    RgbaPicture picture_;
    SoundChunk sound_;
    std::int64_t next_ = 0;
};

// The extension is compared in lower case, so "A.JPG" counts. The cast to unsigned char matters
// because std::tolower is undefined for negative values.
bool IsPictureFile(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".pgm" || ext == ".ppm" ||
           ext == ".bmp";
}

// The last run of digits in a file name, or -1 when there is none.
long long NumberInName(const std::string& name) {
    // For "cam2_frame0012" the search ends on the last "2" and walks back over "0012", giving 12;
    // the earlier "2" is ignored.
    const auto end = name.find_last_of("0123456789");
    if (end == std::string::npos)
        return -1;
    auto begin = end;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(name[begin - 1])))
        --begin;
    // A long long holds any number of 18 digits, so std::stoll cannot overflow here. Of a longer
    // run only the first 18 digits count.
    const std::string digits = name.substr(begin, std::min<std::size_t>(end - begin + 1, 18));
    return std::stoll(digits);
}

// Plays a folder of numbered pictures as a camera. Open() only lists and orders the files; each
// picture is decoded when Read() reaches it, so a damaged one shows up only then.
class PictureFolderFeed final : public CameraFeed {
  public:
    explicit PictureFolderFeed(std::string path) : path_(std::move(path)) {}

    bool Open(std::string& error) override {
        std::error_code ec;
        if (!fs::is_directory(path_, ec)) {
            error = "no picture folder at " + path_;
            return false;
        }
        std::vector<std::pair<long long, fs::path>> numbered;
        // A folder that cannot be listed sets `ec` and yields no entries, so it ends in the "no
        // numbered pictures" error below.
        for (const auto& entry : fs::directory_iterator(path_, ec)) {
            const auto& file = entry.path();
            const long long number = NumberInName(file.stem().string());
            if (entry.is_regular_file() && IsPictureFile(file) && number >= 0)
                numbered.emplace_back(number, file);
        }
        if (numbered.empty()) {
            error = "no numbered pictures in " + path_;
            return false;
        }
        // Ordering by value puts frame2 before frame10, which ordering by name would not. Files
        // with equal numbers, such as 1.png and 01.png, fall back to path order.
        std::sort(numbered.begin(), numbered.end());
        files_.clear();
        for (auto& [number, file] : numbered)
            files_.push_back(std::move(file));
        open_ = true;
        next_ = 0;
        // Forgetting the size lets the first picture read set it for the whole run.
        size_ = {};
        return true;
    }
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    std::optional<CameraFrame> Read() override {
        if (!open_ || next_ >= files_.size())
            return std::nullopt;
        const fs::path& file = files_[next_];
        int width = 0;
        int height = 0;
        int channels = 0;
        // stb_image is asked for three channels, so grey pictures and those with alpha arrive as
        // RGB as well.
        const std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
            stbi_load(file.string().c_str(), &width, &height, &channels, 3), &stbi_image_free);
        const cv::Size size(width, height);
        // size_ is empty until the first picture is read, so that one may have any size; later
        // ones must match it.
        if (!pixels || (!size_.empty() && size != size_)) {
            engine::LogWarning("camera: " + file.string() +
                               (!pixels ? " does not decode" : " has another size") +
                               "; the picture folder ends here");
            // Closing the feed makes later reads return nullopt at once, without trying the same
            // file or warning again. Rewind() opens it once more.
            open_ = false;
            return std::nullopt;
        }
        size_ = size;
        const cv::Mat image(height, width, CV_8UC3, pixels.get());
        CameraFrame frame = FrameFromPixels(image);
        // The frame's number is its position in the sorted list, not the number in its name: a
        // folder starting at frame0012 still begins with 0.
        frame.number = static_cast<std::int64_t>(next_++);
        return frame;
    }
    double DeclaredFps() const override { return 0.0; }
    // Reuses the list made by Open(), so files added since are not seen, and the size already set
    // still applies. It fails when no Open() has found any pictures.
    bool Rewind() override {
        next_ = 0;
        open_ = !files_.empty();
        return open_;
    }
    std::string Describe() const override { return "folder:" + path_; }

  private:
    std::string path_;
    std::vector<fs::path> files_;
    std::size_t next_ = 0;
    cv::Size size_;
    bool open_ = false;
};

}  // namespace

std::unique_ptr<CameraFeed> MakeHostCameraFeed(const std::string& source, std::string& error) {
    // Only the first colon separates, so "file:/data/a:b.mp4" gives the kind "file" and the path
    // "/data/a:b.mp4".
    const auto colon = source.find(':');
    const std::string kind = colon == std::string::npos ? source : source.substr(0, colon);
    const std::string path = colon == std::string::npos ? "" : source.substr(colon + 1);
    // Catches both a source without a colon and one with nothing after it, such as "folder:".
    if (path.empty()) {
        error = "camera source \"" + source + "\" names no path (file:PATH, folder:PATH or " +
                "v4l2:/dev/videoN)";
        return nullptr;
    }
    if (kind == "file")
        return std::make_unique<VideoFileFeed>(path);
    if (kind == "v4l2")
        return MakeV4l2CameraFeed(path);
    if (kind == "folder")
        return std::make_unique<PictureFolderFeed>(path);
    error = "unknown camera source kind \"" + kind + "\" (file, folder or v4l2)";
    return nullptr;
}

namespace {

// A calibration file is a few hundred bytes; its matrices a few numbers.
constexpr std::uintmax_t kMaxCalibrationFileBytes = 64 * 1024;
constexpr int kMaxCalibrationMatrixSide = 16;

// Whether a stored matrix (absent, or a map of "rows", "cols", "dt", "data") declares a size
// that is safe to read: the reader allocates what "rows" and "cols" say before it reads "data".
bool SmallMatrix(const cv::FileNode& node) {
    // An absent matrix passes because distortion is optional; a missing camera matrix is caught
    // later by the 3x3 check.
    if (node.empty() || node.isNone())
        return true;
    if (!node.isMap())
        return false;
    const cv::FileNode rows = node["rows"];
    const cv::FileNode cols = node["cols"];
    if (!rows.isInt() || !cols.isInt())
        return false;
    const int r = static_cast<int>(rows);
    const int c = static_cast<int>(cols);
    // A 1x5 distortion row passes, while 100000x100000 is refused before anything is allocated for
    // it. The lower bounds keep out zero and negative sizes.
    return r >= 1 && c >= 1 && r <= kMaxCalibrationMatrixSide && c <= kMaxCalibrationMatrixSide;
}

// OpenCV's YAML reader loops for ever when a document ends before the file does and what
// follows begins with "-" but not "---": it steps three characters on and looks at the same
// place again. A document ends early when its first line is indented or a flow collection, or at
// a "..." line. A calibration file is one block document from the first column, as OpenCV writes
// it, so any other layout is refused before the reader sees it.
bool OneYamlDocumentFromTheFirstColumn(std::string_view text) {
    bool content_begun = false;
    bool document_ended = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        // When the last line has no newline, `end` is the text's size and this steps one past it,
        // which ends the loop.
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Blank lines and comments are allowed anywhere, even after the document has ended. Only
        // spaces count as blank, so a line holding just a tab is content.
        const std::size_t first = line.find_first_not_of(' ');
        if (first == std::string_view::npos || line[first] == '#')
            continue;
        // Anything after a "..." line is refused, a new "---" included.
        if (document_ended)
            return false;
        const auto rest_is_blank = [&](std::size_t from) {
            const std::size_t next = line.find_first_not_of(' ', from);
            return next == std::string_view::npos || line[next] == '#';
        };
        if (!content_begun) {
            if (line[0] == '%')
                continue;
            if (line.starts_with("---")) {
                // Content on the marker's own line, as in "--- {a: 1}", would start the document
                // without meeting the first-column check below. A bare marker or one followed by a
                // comment is fine.
                if (!rest_is_blank(3))
                    return false;
                continue;
            }
            // This is the first line of content, and it decides the layout: a key in the first
            // column passes, while an indented line, a flow collection or an immediate "..." does
            // not.
            if (first != 0 || line[0] == '{' || line[0] == '[' || line.starts_with("..."))
                return false;
            content_begun = true;
        } else if (line.starts_with("...")) {
            document_ended = true;
        }
    }
    return true;
}

// The file's text, or nullopt when it cannot be read.
std::optional<std::string> ReadSmallFile(const std::string& file) {
    // Binary mode keeps the bytes as stored, so the layout check and the parser see the same line
    // endings.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    // Only a real read error counts. An empty file makes the insertion fail on `text`, not on
    // `in`, and comes back as an empty string.
    if (in.bad())
        return std::nullopt;
    return std::move(text).str();
}

}  // namespace

bool LoadCameraCalibration(const std::string& file, CameraIntrinsics& intrinsics,
                           std::string& error) {
    if (!fs::is_regular_file(file)) {
        error = "no calibration file at " + file;
        return false;
    }
    std::error_code size_error;
    // When the size cannot be read, file_size() returns the largest uintmax_t, so this comparison
    // refuses that file too.
    if (fs::file_size(file, size_error) > kMaxCalibrationFileBytes) {
        error = file + ": not a calibration file (larger than 64 KiB)";
        return false;
    }
    const std::optional<std::string> text = ReadSmallFile(file);
    if (!text) {
        error = file + ": cannot be read";
        return false;
    }
    std::string_view body = *text;
    // A byte order mark would hide "%YAML" from the test below. It is dropped from the view only;
    // the parser gets the text with it.
    if (body.starts_with("\xEF\xBB\xBF"))
        body.remove_prefix(3);
    // FileStorage also reads XML and JSON, so the block layout is demanded only of text that
    // declares itself YAML.
    if (body.starts_with("%YAML") && !OneYamlDocumentFromTheFirstColumn(body)) {
        error = file + ": not a calibration file (a YAML calibration is one document whose " +
                "keys start in the first column)";
        return false;
    }
    try {
        // With the MEMORY flag the first argument is the content itself, not a file name, so what
        // is parsed is exactly the text checked above.
        cv::FileStorage storage(*text, cv::FileStorage::READ | cv::FileStorage::MEMORY);
        cv::Mat matrix;
        cv::Mat distortion;
        // This has to come before the reads below, which allocate whatever size the file declares.
        if (!SmallMatrix(storage["camera_matrix"]) ||
            !SmallMatrix(storage["distortion_coefficients"])) {
            error = file + ": \"camera_matrix\" must be a 3x3 matrix and " +
                    "\"distortion_coefficients\" a short list";
            return false;
        }
        storage["camera_matrix"] >> matrix;
        storage["distortion_coefficients"] >> distortion;
        int width = 0;
        int height = 0;
        storage["image_width"] >> width;
        storage["image_height"] >> height;
        // A missing "camera_matrix" leaves `matrix` empty, with 0 rows, and is refused here.
        if (matrix.rows != 3 || matrix.cols != 3) {
            error = file + ": \"camera_matrix\" must be a 3x3 matrix";
            return false;
        }
        // at<double>() does no conversion, so a matrix stored as floats or integers must become
        // CV_64F first.
        matrix.convertTo(matrix, CV_64F);
        const double fx = matrix.at<double>(0, 0);
        const double fy = matrix.at<double>(1, 1);
        // Written as !(fx > 0.0) so that NaN is refused as well, which fx <= 0.0 would let
        // through. An absent width or height reads as 0 and fails too.
        if (!(fx > 0.0) || !(fy > 0.0) || width <= 0 || height <= 0) {
            error = file + ": needs positive focal lengths, \"image_width\" and \"image_height\"";
            return false;
        }
        // The caller's intrinsics change from here on; every refusal above leaves them as they
        // were. The reset also clears any earlier distortion.
        intrinsics = {};
        intrinsics.width = width;
        intrinsics.height = height;
        intrinsics.fx = fx;
        intrinsics.fy = fy;
        // The matrix is laid out as fx 0 cx, 0 fy cy, 0 0 1, so the centre is in the third column:
        // with rows 800 0 320 and 0 800 240 it is (320, 240).
        intrinsics.cx = matrix.at<double>(0, 2);
        intrinsics.cy = matrix.at<double>(1, 2);
        if (!distortion.empty()) {
            distortion.convertTo(distortion, CV_64F);
            // Files may store the coefficients as a row or a column; reshaping 5x1 to 1x5 lets one
            // pointer range cover them all.
            distortion = distortion.reshape(1, 1);
            intrinsics.distortion.assign(distortion.ptr<double>(),
                                         distortion.ptr<double>() + distortion.total());
        }
        return true;
    } catch (const cv::Exception& e) {
        error = file + ": not a calibration file (" + e.what() + ")";
        return false;
    } catch (const std::exception&) {
        // OpenCV's reader lets some damaged files escape as standard exceptions.
        error = file + ": not a calibration file (damaged)";
        return false;
    }
}

}  // namespace platform
