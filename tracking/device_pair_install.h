#pragma once
// How a downloaded device database replaces the stored pair without a kill or a power cut ever
// leaving a DAT of one version beside an XML of another.
//
// The downloads land as "<stem>.incoming.dat" and "<stem>.incoming.xml" (one stem, so the
// tracker can read them as a pair before they are used). Install() renames the DAT over
// "<stem>.dat", then the XML over "<stem>.xml", then flushes the folder. A kill between the
// two renames leaves the incoming XML alone on disk; FinishInterruptedInstall(), run before
// the stored pair is read, completes that install, and removes any incoming file (or ".part"
// file) left by a download that never got as far as installing.
//
// Touches only the four files of the stem and their folder.

#include <filesystem>
#include <string>

namespace tracking {

class IncomingPair {
  public:
    explicit IncomingPair(const std::string& stem);
    std::filesystem::path Dat() const { return dat_; }
    std::filesystem::path Xml() const { return xml_; }

    // Replaces the stored pair; "" on success, else an error line (the incoming files are
    // then removed and the stored pair is as it was, or already whole and new).
    std::string Install() const;
    // Removes both incoming files and what an unfinished download of them left (".part").
    void Discard() const;

  private:
    std::string stem_;
    std::filesystem::path dat_;
    std::filesystem::path xml_;
};

// Completes an install a kill interrupted, or drops a download that never reached it.
void FinishInterruptedInstall(const std::string& stem);

}  // namespace tracking
