#include "tracking/device_pair_install.h"

#include <system_error>

#include "engine/durable_file.h"

namespace tracking {
namespace fs = std::filesystem;
namespace {

void RemoveQuietly(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
}

bool Exists(const fs::path& file) {
    std::error_code ignored;
    return fs::exists(file, ignored);
}

}  // namespace

IncomingPair::IncomingPair(const std::string& stem)
    : stem_(stem), dat_(stem + ".incoming.dat"), xml_(stem + ".incoming.xml") {}

std::string IncomingPair::Install() const {
    std::error_code error;
    fs::rename(dat_, stem_ + ".dat", error);
    if (error) {
        Discard();
        return "Cannot store " + stem_ + ".dat: " + error.message();
    }
    fs::rename(xml_, stem_ + ".xml", error);
    if (error) {
        // The new DAT is in place: the incoming XML stays for FinishInterruptedInstall.
        return "Cannot store " + stem_ + ".xml: " + error.message();
    }
    engine::RealFileOps().SyncFolder(fs::path(stem_).parent_path());
    return "";
}

void IncomingPair::Discard() const {
    // The XML goes first: an incoming XML alone must only ever mean an install half done.
    for (fs::path file : {xml_, dat_}) {
        RemoveQuietly(file);
        file += ".part";
        RemoveQuietly(file);
    }
}

void FinishInterruptedInstall(const std::string& stem) {
    const IncomingPair incoming(stem);
    if (Exists(incoming.Xml()) && !Exists(incoming.Dat())) {
        // The DAT is already in place: only the XML's rename is missing.
        std::error_code error;
        fs::rename(incoming.Xml(), stem + ".xml", error);
        if (!error)
            engine::RealFileOps().SyncFolder(fs::path(stem).parent_path());
    }
    incoming.Discard();
}

}  // namespace tracking
