#pragma once
// Real printed pages for the vision tests and benches: pages of Debian's PDF manuals that
// scripts/make-real-pages renders into a cache folder (its header gives the layout). Reading
// a set makes it first when it is missing, so a fresh build needs only the setup's packages.

#include <filesystem>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace lumora::feed {

struct RealPage {
    std::string id;              // "<book>-p<NNNN>"
    std::string book;            // pages of one book share a template
    std::filesystem::path file;  // its PNG
    cv::Mat picture;             // BGR, as rendered (empty when not read)
    double width_cm = 0, height_cm = 0;
};

struct RealPageSet {
    std::vector<RealPage> database;  // in the index's order: books take turns
    std::vector<RealPage> held_out;  // same books, never in a database
    std::string error{};             // set when the set could not be made or read
};

// The set `name` ("small" or "bench") at `side` pixels under `cache`, made by the script in
// `source_dir`/scripts when its index is missing. At most `max_database` database pages are
// read (all when negative); `read_pictures` false lists the files without decoding them.
// Single quotes around a path for the shell, with any quote inside escaped.
std::string ShellQuoted(const std::filesystem::path& path);

RealPageSet ReadRealPages(const std::filesystem::path& source_dir,
                          const std::filesystem::path& cache, const std::string& name,
                          int side = 512, int max_database = -1, bool read_pictures = true);

}  // namespace lumora::feed
