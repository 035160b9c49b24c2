/*
 * Keeps the three servers' port numbers in a small JSON file in the data folder. Reading is all or
 * nothing for bad values, while writing replaces the whole file.
 */
#include "server/content/kept_ports.h"

#include <cstdint>
#include <fstream>

#include <nlohmann/json.hpp>

#include "server/pages/device_database_install.h"

namespace server {

namespace fs = std::filesystem;

fs::path KeptPortsFile(const fs::path& data_dir) {
    return data_dir / "ports.json";
}

std::optional<KeptPorts> ReadKeptPorts(const fs::path& data_dir) {
    std::ifstream in(KeptPortsFile(data_dir), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // Parse errors give a discarded value, which is not an object, so damaged text ends the same
    // way as a missing file.
    const auto document = nlohmann::json::parse(in, nullptr, false);
    if (!document.is_object()) {
        return std::nullopt;
    }
    KeptPorts ports;
    // Each key is paired with the field it fills; an absent key leaves that field at its default.
    for (auto [key, port] : {std::pair{"content", &ports.content}, std::pair{"share", &ports.share},
                             std::pair{"dashboard", &ports.dashboard}}) {
        const auto value = document.find(key);
        if (value == document.end()) {
            continue;
        }
        if (!value->is_number_integer()) {
            return std::nullopt;
        }
        // Read as 64 bits and range-checked before narrowing, so 70000 rejects the file instead of
        // being cut down to a wrong port.
        const auto number = value->get<std::int64_t>();
        if (number < 0 || number > 65535) {
            return std::nullopt;
        }
        *port = static_cast<int>(number);
    }
    return ports;
}

std::string WriteKeptPorts(const fs::path& data_dir, const KeptPorts& ports) {
    const nlohmann::json document = {
        {"content", ports.content}, {"share", ports.share}, {"dashboard", ports.dashboard}};
    return ReplaceFileAtomically(KeptPortsFile(data_dir), document.dump() + "\n");
}

}  // namespace server
