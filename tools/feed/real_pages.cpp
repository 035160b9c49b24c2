/*
 * Loads a named set of pages from its cache folder, having a script make it when the index is
 * absent, and quotes paths for that script's command line. Entries are read in index order and
 * split into database and held-out pages. A failure ends the reading with `error` set, and pages
 * gathered up to then remain in the set.
 */
#include "tools/feed/real_pages.h"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

namespace lumora::feed {

namespace fs = std::filesystem;

std::string ShellQuoted(const fs::path& path) {
    std::string out = "'";
    // Within single quotes the shell treats only the quote itself specially, so each one closes
    // the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    for (const char c : path.string())
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

RealPageSet ReadRealPages(const fs::path& source_dir, const fs::path& cache,
                          const std::string& name, int side, int max_database, bool read_pictures) {
    RealPageSet set;
    const fs::path folder = cache / (name + "-" + std::to_string(side));
    if (!fs::exists(folder / "index.json")) {
        const std::string command = ShellQuoted(source_dir / "scripts" / "make-real-pages") +
                                    " --set " + ShellQuoted(name) + " --side " +
                                    std::to_string(side) + " --out " + ShellQuoted(cache);
        // Checks the index as well as the status, since the code below reads it straight away.
        if (std::system(command.c_str()) != 0 || !fs::exists(folder / "index.json")) {
            set.error = "could not make the real pages: " + command;
            return set;
        }
    }
    std::ifstream in(folder / "index.json");
    const auto index = nlohmann::json::parse(in, nullptr, false);
    if (index.is_discarded() || !index.contains("pages")) {
        set.error = "unreadable index: " + (folder / "index.json").string();
        return set;
    }
    for (const auto& entry : index["pages"]) {
        const bool held = entry.value("held_out", false);
        // Skips rather than stops, because held-out pages further down the index are still wanted
        // and do not count towards the limit. A limit of 0 keeps no database pages; the test comes
        // before decoding, so skipped pages cost no image reading.
        if (!held && max_database >= 0 && static_cast<int>(set.database.size()) >= max_database)
            continue;
        RealPage page;
        page.id = entry.value("id", "");
        page.book = entry.value("book", "");
        page.file = folder / entry.value("file", "");
        if (read_pictures)
            page.picture = cv::imread(page.file.string(), cv::IMREAD_COLOR);
        const auto printed = entry.value("printed_cm", std::vector<double>{});
        // An empty picture is an error only if pictures were asked for, so a listing does not
        // notice a missing PNG. The printed size must hold exactly two numbers, width then height,
        // in either case.
        if ((read_pictures && page.picture.empty()) || printed.size() != 2) {
            set.error = "unreadable page " + page.id + " in " + folder.string();
            return set;
        }
        page.width_cm = printed[0];
        page.height_cm = printed[1];
        (held ? set.held_out : set.database).push_back(std::move(page));
    }
    return set;
}

}  // namespace lumora::feed
