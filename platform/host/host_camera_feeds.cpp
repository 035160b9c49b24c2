#include "platform/host/host_camera_feeds.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "engine/log.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

CameraFrame FrameFromImage(const cv::Mat& image) {
    CameraFrame frame;
    frame.width = image.cols;
    frame.height = image.rows;
    cv::Mat grey;
    cv::Mat rgb;
    if (image.channels() == 1) {
        grey = image;
        cv::cvtColor(image, rgb, cv::COLOR_GRAY2RGB);
    } else if (image.channels() == 4) {
        cv::cvtColor(image, grey, cv::COLOR_BGRA2GRAY);
        cv::cvtColor(image, rgb, cv::COLOR_BGRA2RGB);
    } else {
        cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
        cv::cvtColor(image, rgb, cv::COLOR_BGR2RGB);
    }
    grey = grey.isContinuous() ? grey : grey.clone();
    frame.grey.assign(grey.data, grey.data + grey.total());
    frame.rgb.assign(rgb.data, rgb.data + rgb.total() * 3);
    return frame;
}

// A video file or a webcam: both are OpenCV captures, with different backends.
class CaptureFeed final : public CameraFeed {
  public:
    CaptureFeed(std::string kind, std::string path, int backend)
        : kind_(std::move(kind)), path_(std::move(path)), backend_(backend) {}

    bool Open(std::string& error) override {
        if (backend_ == cv::CAP_FFMPEG && !fs::is_regular_file(path_)) {
            error = "no video file at " + path_;
            return false;
        }
        if (!capture_.open(path_, backend_) || !capture_.isOpened()) {
            error = "cannot open " + Describe();
            return false;
        }
        next_ = 0;
        return true;
    }
    void Close() override { capture_.release(); }
    bool IsOpen() const override { return capture_.isOpened(); }
    std::optional<CameraFrame> Read() override {
        cv::Mat image;
        if (!capture_.isOpened() || !capture_.read(image) || image.empty())
            return std::nullopt;
        CameraFrame frame = FrameFromImage(image);
        frame.number = next_++;
        return frame;
    }
    double DeclaredFps() const override {
        const double fps = capture_.isOpened() ? capture_.get(cv::CAP_PROP_FPS) : 0.0;
        return fps > 0.0 && fps < 1000.0 ? fps : 0.0;
    }
    bool Rewind() override {
        if (backend_ != cv::CAP_FFMPEG)
            return false;
        std::string ignored;
        Close();
        return Open(ignored);
    }
    std::string Describe() const override { return kind_ + ":" + path_; }

  private:
    std::string kind_;
    std::string path_;
    int backend_;
    cv::VideoCapture capture_;
    std::int64_t next_ = 0;
};

bool IsPictureFile(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".pgm" || ext == ".ppm" ||
           ext == ".bmp";
}

// The last run of digits in a file name, or -1 when there is none.
long long NumberInName(const std::string& name) {
    const auto end = name.find_last_of("0123456789");
    if (end == std::string::npos)
        return -1;
    auto begin = end;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(name[begin - 1])))
        --begin;
    const std::string digits = name.substr(begin, std::min<std::size_t>(end - begin + 1, 18));
    return std::stoll(digits);
}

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
        std::sort(numbered.begin(), numbered.end());
        files_.clear();
        for (auto& [number, file] : numbered)
            files_.push_back(std::move(file));
        open_ = true;
        next_ = 0;
        size_ = {};
        return true;
    }
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    std::optional<CameraFrame> Read() override {
        if (!open_ || next_ >= files_.size())
            return std::nullopt;
        const fs::path& file = files_[next_];
        const cv::Mat image = cv::imread(file.string(), cv::IMREAD_COLOR);
        if (image.empty() || (!size_.empty() && image.size() != size_)) {
            engine::LogWarning("camera: " + file.string() +
                               (image.empty() ? " does not decode" : " has another size") +
                               "; the picture folder ends here");
            open_ = false;
            return std::nullopt;
        }
        size_ = image.size();
        CameraFrame frame = FrameFromImage(image);
        frame.number = static_cast<std::int64_t>(next_++);
        return frame;
    }
    double DeclaredFps() const override { return 0.0; }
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
    const auto colon = source.find(':');
    const std::string kind = colon == std::string::npos ? source : source.substr(0, colon);
    const std::string path = colon == std::string::npos ? "" : source.substr(colon + 1);
    if (path.empty()) {
        error = "camera source \"" + source + "\" names no path (file:PATH, folder:PATH or " +
                "v4l2:/dev/videoN)";
        return nullptr;
    }
    if (kind == "file")
        return std::make_unique<CaptureFeed>(kind, path, cv::CAP_FFMPEG);
    if (kind == "v4l2")
        return std::make_unique<CaptureFeed>(kind, path, cv::CAP_V4L2);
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
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::size_t first = line.find_first_not_of(' ');
        if (first == std::string_view::npos || line[first] == '#')
            continue;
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
                if (!rest_is_blank(3))
                    return false;
                continue;
            }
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
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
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
    if (body.starts_with("\xEF\xBB\xBF"))
        body.remove_prefix(3);
    if (body.starts_with("%YAML") && !OneYamlDocumentFromTheFirstColumn(body)) {
        error = file + ": not a calibration file (a YAML calibration is one document whose " +
                "keys start in the first column)";
        return false;
    }
    try {
        cv::FileStorage storage(*text, cv::FileStorage::READ | cv::FileStorage::MEMORY);
        cv::Mat matrix;
        cv::Mat distortion;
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
        if (matrix.rows != 3 || matrix.cols != 3) {
            error = file + ": \"camera_matrix\" must be a 3x3 matrix";
            return false;
        }
        matrix.convertTo(matrix, CV_64F);
        const double fx = matrix.at<double>(0, 0);
        const double fy = matrix.at<double>(1, 1);
        if (!(fx > 0.0) || !(fy > 0.0) || width <= 0 || height <= 0) {
            error = file + ": needs positive focal lengths, \"image_width\" and \"image_height\"";
            return false;
        }
        intrinsics = {};
        intrinsics.width = width;
        intrinsics.height = height;
        intrinsics.fx = fx;
        intrinsics.fy = fy;
        intrinsics.cx = matrix.at<double>(0, 2);
        intrinsics.cy = matrix.at<double>(1, 2);
        if (!distortion.empty()) {
            distortion.convertTo(distortion, CV_64F);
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
