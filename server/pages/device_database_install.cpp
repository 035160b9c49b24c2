/*
 * Makes image targets from page pictures, edits a list of them by name, and replaces the published
 * database pair and its timestamp on disk. RebuildDeviceDatabase loads the published targets, lets
 * the caller's function change the list, checks it, then stages, re-reads, flushes and renames the
 * new pair. The timestamp is renewed last, so a changed text means the pair is already in place.
 * Failures travel as strings, empty for success, and a non-empty one ends the work at once.
 */
#include "server/pages/device_database_install.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include <opencv2/imgproc.hpp>

#include "server/pages/scratch_folder.h"
#include "vision/feature_record.h"

namespace server {

namespace fs = std::filesystem;

namespace {

// The maker's largest stored side: pages are stored reduced to it.
constexpr int kMaxStoredSide = 1024;

// Folds byte by byte. The lambda takes unsigned char because std::tolower is undefined for
// negative values, which a plain char can hold for bytes above 127.
std::string Lower(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Reads errno when called, so it must come straight after the failed call, before close() or the
// like can overwrite it.
std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Flushes a file or folder to disk.
std::string Flush(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return SystemError("cannot open " + path.string());
    }
    const bool flushed = ::fsync(fd) == 0;
    const std::string error = flushed ? "" : SystemError("cannot flush " + path.string());
    ::close(fd);
    return error;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path PairFile(const fs::path& folder, const char* extension) {
    return folder / (std::string(kDeviceDatabaseStem) + extension);
}

}  // namespace

devdb::DeviceTarget PageTarget(const std::string& name, const cv::Mat& grey, float width) {
    cv::Mat stored = grey;
    const int long_side = std::max(grey.cols, grey.rows);
    if (long_side > kMaxStoredSide) {
        // A 2048 x 1536 picture gets scale 0.5 and becomes 1024 x 768; one within the limit is not
        // enlarged. The size changes, so resize gives `stored` a new buffer and the caller's
        // pixels stay as they were.
        const double scale = static_cast<double>(kMaxStoredSide) / long_side;
        cv::resize(grey, stored, cv::Size(), scale, scale, cv::INTER_AREA);
    }
    stored = stored.isContinuous() ? stored : stored.clone();
    devdb::DeviceTarget target;
    target.name = name;
    target.kind = devdb::TargetKind::Image;
    target.width = width;
    // A stored picture of 768 x 1024 at width 0.21 gets height 0.28. The columns divide here, so
    // `grey` must not be empty.
    target.height = width * static_cast<float>(stored.rows) / static_cast<float>(stored.cols);
    target.picture.width = static_cast<std::uint32_t>(stored.cols);
    target.picture.height = static_cast<std::uint32_t>(stored.rows);
    target.picture.pixels.assign(stored.datastart, stored.dataend);

    target.features = vision::ComputeFeatureRecord(target.picture);
    return target;
}

// A replaced target keeps its place in the list but takes the new letter case: putting "chapter 1"
// over "Chapter 1" leaves one entry, "chapter 1".
void PutPageTarget(std::vector<devdb::DeviceTarget>& targets, devdb::DeviceTarget target) {
    const std::string key = Lower(target.name);
    const auto same = std::ranges::find_if(
        targets, [&](const devdb::DeviceTarget& t) { return Lower(t.name) == key; });
    if (same != targets.end()) {
        *same = std::move(target);
    } else {
        targets.push_back(std::move(target));
    }
}

bool TakePageTarget(std::vector<devdb::DeviceTarget>& targets, const std::string& name) {
    const std::string key = Lower(name);
    return std::erase_if(targets,
                         [&](const devdb::DeviceTarget& t) { return Lower(t.name) == key; }) > 0;
}

std::vector<std::string> DeviceTargetNames(const fs::path& share_dir, std::string* error) {
    std::vector<std::string> names;
    std::error_code missing;
    // With an error code, exists returns false instead of throwing, so a folder that cannot be
    // examined also counts as having no pair.
    if (!fs::exists(PairFile(share_dir, ".xml"), missing)) {
        return names;
    }
    const auto loaded = devdb::LoadDeviceDatabase(PairFile(share_dir, ".xml"));
    if (!loaded) {
        if (error) {
            *error = loaded.Error();
        }
        return names;
    }
    for (const devdb::DeviceTarget& target : loaded.Targets()) {
        names.push_back(target.name);
    }
    return names;
}

namespace {

std::string UtcText(std::chrono::system_clock::time_point at) {
    // Milliseconds since the epoch are split in two: 1500 gives second 1 and millis 500, printed
    // as 1970-01-01T00:00:01.500Z.
    const auto since = std::chrono::floor<std::chrono::milliseconds>(at.time_since_epoch());
    const std::time_t seconds =
        static_cast<std::time_t>(std::chrono::floor<std::chrono::seconds>(since).count());
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[96];
    const auto millis = since.count() % 1000;
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(millis));
    return text;
}

}  // namespace

std::string NextTimestamp(const std::string& previous) {
    auto now = std::chrono::system_clock::now();
    std::string text = UtcText(now);
    // Two calls within one millisecond give the same text; adding 1 ms turns .123Z into .124Z.
    // After the clock is set back, the text can still be earlier than `previous`.
    while (text == previous) {
        now += std::chrono::milliseconds(1);
        text = UtcText(now);
    }
    return text;
}

std::string ReplaceFileAtomically(const fs::path& path, const std::string& bytes) {
    // Built by appending: GCC 12 warns falsely about "." + std::string at -O3.
    std::string hidden(1, '.');
    hidden += path.filename().string();
    hidden += ".XXXXXX";
    std::string partial = path.parent_path() / hidden;
    // mkstemp fills in the X's inside `partial`, which then holds the real name. Being in the same
    // folder as `path`, the file can be renamed over it in one step.
    const int fd = ::mkstemp(partial.data());
    if (fd < 0) {
        return SystemError("cannot write beside " + path.string());
    }
    std::size_t written = 0;
    // write may take fewer bytes than asked, so it is repeated from where it stopped. A failure
    // leaves `written` short, which the next check catches.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) {
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // mkstemp creates the file for its owner alone, hence 0644 for other readers. The fsync must
    // precede the rename, or a crash could leave the final name on incomplete data.
    const bool ok = written == bytes.size() && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    const std::string error = ok ? "" : SystemError("cannot write " + partial);
    ::close(fd);
    std::error_code renamed;
    if (ok) {
        fs::rename(partial, path, renamed);
    }
    if (!ok || renamed) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        return ok ? "cannot put " + path.string() + " in place: " + renamed.message() : error;
    }
    // Makes the rename itself last through a crash. An error from here comes after the new file is
    // in place.
    return Flush(path.parent_path());
}

std::string RebuildDeviceDatabase(
    const fs::path& share_dir, const std::function<void(std::vector<devdb::DeviceTarget>&)>& change,
    const RebuildProgress& progress) {
    const auto report = [&](double share, const std::string& step) {
        if (progress) {
            progress(share, step);
        }
    };
    std::error_code error;
    fs::create_directories(share_dir, error);
    if (error) {
        return "cannot make " + share_dir.string() + ": " + error.message();
    }
    report(0.05, "reading the published device database");
    std::vector<devdb::DeviceTarget> targets;
    // No pair yet means starting from an empty list; a pair that does not read stops the rebuild,
    // so its targets are not lost.
    if (fs::exists(PairFile(share_dir, ".xml"), error)) {
        auto loaded = devdb::LoadDeviceDatabase(PairFile(share_dir, ".xml"));
        if (!loaded) {
            return "the published device database does not read: " + loaded.Error();
        }
        targets = loaded.TakeTargets();
    }
    report(0.15, "computing the page's features");
    change(targets);
    if (const std::string problem = devdb::CheckDeviceTargets(targets); !problem.empty()) {
        return "the device database would not be sound: " + problem;
    }

    report(0.6, "writing the device database");
    // A folder of its own beside the published pair, removed when done.
    const ScratchFolder staging(share_dir, ".publishing-");
    if (staging.Path().empty()) {
        return staging.Error();
    }
    const fs::path stem = staging.Path() / kDeviceDatabaseStem;
    if (std::string written = devdb::WriteDeviceDatabase(targets, stem); !written.empty()) {
        return written;
    }
    report(0.8, "checking the written device database");
    if (const auto back = devdb::LoadDeviceDatabase(PairFile(staging.Path(), ".xml")); !back) {
        return "the written device database does not read back: " + back.Error();
    }
    for (const char* extension : {".dat", ".xml"}) {
        if (std::string flushed = Flush(PairFile(staging.Path(), extension)); !flushed.empty()) {
            return flushed;
        }
    }

    report(0.9, "installing the device database");
    for (const char* extension : {".dat", ".xml"}) {
        fs::rename(PairFile(staging.Path(), extension), PairFile(share_dir, extension), error);
        if (error) {
            return std::string("cannot put the new ") + extension + " in place: " + error.message();
        }
    }
    // The renames must be on disk before the timestamp changes; otherwise a crash could keep the
    // new timestamp with the old pair.
    if (std::string flushed = Flush(share_dir); !flushed.empty()) {
        return flushed;
    }
    const fs::path timestamp = share_dir / kTimestampFile;
    const std::string previous = fs::exists(timestamp, error) ? ReadText(timestamp) : "";
    if (std::string moved = ReplaceFileAtomically(timestamp, NextTimestamp(previous));
        !moved.empty()) {
        return moved;
    }
    report(1.0, "published");
    return "";
}

}  // namespace server
