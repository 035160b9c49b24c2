#pragma once
// The share folder's device database pair, rebuilt and put in place while readers fetch it.
//
//   const std::string error = server::RebuildDeviceDatabase(share_dir, [&](auto& targets) {
//       server::PutPageTarget(targets, server::PageTarget("chapter 1", grey, 0.21f));
//   }, progress);
//
// The pair in the share folder ("KorvexDeviceData.xml" and ".dat") is read with the device
// database's own reader, changed, written with its own writer into a folder beside it, read
// back, flushed to disk, and then renamed over the published pair (the DAT first, as readers
// fetch it first); only then is "timestamp.txt" renewed (written beside, flushed, renamed), so
// a reader's app fetches the new pair at its next start and never a half-written one. A fault
// anywhere before the renames leaves the published pair and its timestamp as they were.
//
// Not for: several writers at once; PagePublisher runs one rebuild at a time.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "devdb/device_database.h"

namespace server {

inline constexpr const char* kDeviceDatabaseStem = "KorvexDeviceData";
inline constexpr const char* kTimestampFile = "timestamp.txt";

// An image target for a page picture (8-bit grey) printed `width` scene units wide: the picture
// reduced to the maker's largest side, its height from the picture's shape, its features
// computed by the tracker's own extractor as the maker stores them.
devdb::DeviceTarget PageTarget(const std::string& name, const cv::Mat& grey, float width);

// Puts `target` in the list in place of the one of the same name (letter case ignored, as the
// database's names are), or at its end.
void PutPageTarget(std::vector<devdb::DeviceTarget>& targets, devdb::DeviceTarget target);
// Takes the target of that name out; false when there was none.
bool TakePageTarget(std::vector<devdb::DeviceTarget>& targets, const std::string& name);

// Names of the targets of the published pair (none when there is no pair yet); error text in
// `error` when the pair does not read.
std::vector<std::string> DeviceTargetNames(const std::filesystem::path& share_dir,
                                           std::string* error = nullptr);

// progress(share 0..1, step) as the rebuild goes. Returns "" once the new pair is in place,
// else what went wrong.
using RebuildProgress = std::function<void(double, const std::string&)>;
std::string RebuildDeviceDatabase(
    const std::filesystem::path& share_dir,
    const std::function<void(std::vector<devdb::DeviceTarget>&)>& change,
    const RebuildProgress& progress = {});

// The next timestamp text: the time now in UTC to the millisecond, never equal to `previous`
// (readers compare the whole text).
std::string NextTimestamp(const std::string& previous);

// Writes `bytes` to `path` through a file beside it: written, flushed, renamed, and the folder
// flushed. "" on success, else the reason.
std::string ReplaceFileAtomically(const std::filesystem::path& path, const std::string& bytes);

}  // namespace server
