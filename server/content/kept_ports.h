#pragma once
// The ports lumora-content-server chose on its first start without --port, kept in the data
// folder ("ports.json") and asked for again at every later start, so the settings handed to
// readers' apps (and the dashboard's address) keep working across restarts. A port given on
// the command line always wins; deleting the file lets the next start choose afresh.
//
//   {"content": 41267, "share": 39011, "dashboard": 40123}     (0: none kept)

#include <filesystem>
#include <optional>
#include <string>

namespace server {

struct KeptPorts {
    int content = 0;
    int share = 0;
    int dashboard = 0;
};

std::filesystem::path KeptPortsFile(const std::filesystem::path& data_dir);

// The kept ports, or nothing when the file is missing or not ports (1 to 65535, or 0).
std::optional<KeptPorts> ReadKeptPorts(const std::filesystem::path& data_dir);

// Writes the file beside and renames it in; "" on success, else the reason.
std::string WriteKeptPorts(const std::filesystem::path& data_dir, const KeptPorts& ports);

}  // namespace server
