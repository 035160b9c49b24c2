/*
 * Loads a device database from an XML file and the DAT beside it, and writes such a pair. Loading
 * reads each file whole under a size limit, parses it, and lets Merge join the two target lists
 * position by position. Writing checks the targets first, then encodes them and replaces the DAT
 * and the XML one after the other. Helpers report errors as text, with "" meaning success, and the
 * first error ends the work.
 */
#include "devdb/device_database.h"

#include <fstream>
#include <system_error>
#include <utility>

#include "devdb/device_database_dat.h"
#include "devdb/device_database_xml.h"
#include "devdb/device_target_checks.h"

namespace devdb {
namespace {

namespace fs = std::filesystem;

// The whole file, or an error when it is missing, not a plain file, larger than limit or
// unreadable. Plain files only: a FIFO or device could block the reader forever.
std::string ReadWholeFile(const fs::path& path, std::uintmax_t limit, std::string& out) {
    const std::string label = path.filename().string();
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // A status query that fails for another reason is reported as missing too. Links are followed,
    // so a link to a plain file is accepted.
    if (ec || !fs::exists(status)) {
        return label + " is missing";
    }
    if (!fs::is_regular_file(status)) {
        return label + " is not a regular file";
    }
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) {
        return label + " cannot be read: " + ec.message();
    }
    // Must come before the buffer is sized, or a huge file would be allocated in full before being
    // refused.
    if (size > limit) {
        return label + " is larger than the limit of " + std::to_string(limit) + " bytes";
    }
    std::ifstream in(path, std::ios::binary);
    out.assign(static_cast<std::size_t>(size), '\0');
    // The file may change after its size was taken: a shrunken one fails the read, and a grown one
    // still has a byte for peek() to find. An empty file passes as "".
    if (!in || !in.read(out.data(), static_cast<std::streamsize>(size)) || in.peek() != EOF) {
        return label + " cannot be read";
    }
    return "";
}

// The XML supplies sizes, the DAT names, kinds and pictures; both must list the same targets.
DeviceDatabaseLoad Merge(std::vector<DeviceTarget> from_xml, std::vector<DeviceTarget> from_dat,
                         const std::string& dat_label) {
    // Equal counts are what make indexing both lists with one `i` valid below.
    if (from_xml.size() != from_dat.size()) {
        return DeviceDatabaseLoad::Failure(
            dat_label + " does not match the XML: it holds " + std::to_string(from_dat.size()) +
            " targets, the XML lists " + std::to_string(from_xml.size()));
    }
    for (std::size_t i = 0; i < from_xml.size(); ++i) {
        DeviceTarget& x = from_xml[i];
        DeviceTarget& d = from_dat[i];
        // Targets are paired by position, so the same names in another order are refused: A, B
        // against B, A fails at the first target.
        if (x.name != d.name) {
            return DeviceDatabaseLoad::Failure(
                dat_label + " does not match the XML: " + DescribeTarget(i, x.name) +
                " is named \"" + d.name + "\" in the DAT");
        }
        if (x.kind != d.kind) {
            return DeviceDatabaseLoad::Failure(
                dat_label + " does not match the XML: " + DescribeTarget(i, x.name) +
                " is of another kind in the DAT");
        }
        x.picture = std::move(d.picture);
        x.features = std::move(d.features);
    }
    return DeviceDatabaseLoad::Success(std::move(from_xml));
}

// Writes bytes to a temporary file beside path, then renames it over path.
std::string ReplaceFile(const fs::path& path, std::string_view bytes) {
    fs::path temporary = path;
    // The suffix is appended, so "x.dat" becomes "x.dat.partial" in the same directory, which
    // keeps the rename within one file system and the DAT's and XML's temporaries apart.
    temporary += ".partial";
    {
        // The inner block closes the stream before the file is renamed.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        // Without the flush, an error in writing buffered bytes, such as a full disk, could go
        // unnoticed until after this test.
        if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) ||
            !out.flush()) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return "cannot write " + temporary.string();
        }
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return "cannot replace " + path.string() + ": " + ec.message();
    }
    return "";
}

fs::path WithExtension(const fs::path& stem, const char* extension) {
    fs::path path = stem;
    // Appends instead of replacing, so a stem with a dot keeps it: "my.db" gives "my.db.dat", the
    // name LoadDeviceDatabase derives from "my.db.xml".
    path += extension;
    return path;
}

}  // namespace

DeviceDatabaseLoad DeviceDatabaseLoad::Success(std::vector<DeviceTarget> targets) {
    DeviceDatabaseLoad load;
    load.targets_ = std::move(targets);
    return load;
}

DeviceDatabaseLoad DeviceDatabaseLoad::Failure(std::string error) {
    DeviceDatabaseLoad load;
    // An empty reason is replaced, so a failure made here always carries text.
    load.error_ = error.empty() ? "device database could not be read" : std::move(error);
    return load;
}

// Returns the first problem found, or "". Each name is checked before DescribeTarget puts it in a
// message; a target with a refused name is given by its number, counted from 1.
std::string CheckDeviceTargets(const std::vector<DeviceTarget>& targets) {
    if (targets.size() > DeviceDatabaseLimits::kMaxTargets) {
        return "more than " + std::to_string(DeviceDatabaseLimits::kMaxTargets) + " targets";
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const DeviceTarget& t = targets[i];
        if (auto e = CheckTargetName(t.name); !e.empty()) {
            return "target " + std::to_string(i + 1) + ": " + e;
        }
        if (auto e = CheckTargetSizes(t); !e.empty()) {
            return DescribeTarget(i, t.name) + ": " + e;
        }
        // An image target must have a valid picture, so an empty one still goes to the check;
        // other kinds are checked only when they carry pixels.
        const bool has_picture = t.kind == TargetKind::Image || !t.picture.pixels.empty();
        if (has_picture) {
            if (auto e = CheckPicture(t.picture); !e.empty()) {
                return DescribeTarget(i, t.name) + ": " + e;
            }
        }
        if (t.features) {
            if (auto e = CheckFeatures(*t.features, t.picture); !e.empty()) {
                return DescribeTarget(i, t.name) + ": " + e;
            }
        }
    }
    return CheckUniqueNames(targets);
}

DeviceDatabaseLoad LoadDeviceDatabase(const fs::path& xml_path) {
    const std::string xml_label = xml_path.filename().string();
    std::string xml_text;
    if (auto e = ReadWholeFile(xml_path, DeviceDatabaseLimits::kMaxXmlBytes, xml_text);
        !e.empty()) {
        return DeviceDatabaseLoad::Failure(std::move(e));
    }
    DeviceDatabaseLoad xml = ParseDeviceDatabaseXml(xml_text);
    if (!xml) {
        return DeviceDatabaseLoad::Failure(xml_label + ": " + xml.Error());
    }
    // Only the last extension changes: "a.b.xml" leads to "a.b.dat".
    fs::path dat_path = xml_path;
    dat_path.replace_extension(".dat");
    const std::string dat_label = dat_path.filename().string();
    std::string dat_bytes;
    if (auto e = ReadWholeFile(dat_path, DeviceDatabaseLimits::kMaxDatBytes, dat_bytes);
        !e.empty()) {
        return DeviceDatabaseLoad::Failure(std::move(e));
    }
    DeviceDatabaseLoad dat = DecodeDeviceDatabaseDat(
        {reinterpret_cast<const std::uint8_t*>(dat_bytes.data()), dat_bytes.size()});
    if (!dat) {
        return DeviceDatabaseLoad::Failure(dat_label + ": " + dat.Error());
    }
    // Both lists are moved out of their loads, so `xml` and `dat` must not be read for targets
    // after this.
    return Merge(xml.TakeTargets(), dat.TakeTargets(), dat_label);
}

std::string WriteDeviceDatabase(const std::vector<DeviceTarget>& targets, const fs::path& stem,
                                DatLayout layout) {
    // Checking before encoding means that refused targets leave the files on disk untouched.
    if (auto e = CheckDeviceTargets(targets); !e.empty()) {
        return e;
    }
    const std::vector<std::uint8_t> dat = EncodeDeviceDatabaseDat(targets, layout);
    // The DAT goes first, and a failure returns before the XML is touched, so the old pair stays
    // in place.
    if (auto e = ReplaceFile(WithExtension(stem, ".dat"),
                             {reinterpret_cast<const char*>(dat.data()), dat.size()});
        !e.empty()) {
        return e;
    }
    return ReplaceFile(WithExtension(stem, ".xml"), FormatDeviceDatabaseXml(targets));
}

}  // namespace devdb
