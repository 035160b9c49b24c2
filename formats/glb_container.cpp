/*
 * Takes a binary glTF container apart into its JSON and binary chunks, and writes one back from
 * those two parts. The reader checks the header first, then moves one offset from chunk to chunk,
 * testing each against the bytes that remain before viewing it, so the results are views and
 * nothing is copied. The writer works out the padded sizes first, because the header holds the
 * total length ahead of the chunks.
 */
#include "formats/glb_container.h"

#include <string>

namespace content3d {
namespace {

constexpr std::uint32_t kMagic = 0x46546C67;      // "glTF"
constexpr std::uint32_t kJsonChunk = 0x4E4F534A;  // "JSON"
constexpr std::uint32_t kBinChunk = 0x004E4942;   // "BIN\0"
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kChunkHeaderSize = 8;

// Builds the value from single bytes, lowest first, so alignment and the host's byte order do not
// matter. The caller must know that four bytes exist at this offset.
std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// Rounds up to a multiple of four: 5 gives 8 / 4 * 4 = 8, 8 stays 8 and 0 stays 0.
std::size_t Padded(std::size_t size) {
    return (size + 3) / 4 * 4;
}

struct Chunk {
    std::uint32_t type = 0;
    std::span<const std::uint8_t> data;
};

// Reads the chunk header at `at`; on success moves `at` past the chunk.
ReadResult<Chunk> ReadChunk(std::span<const std::uint8_t> file, std::size_t& at) {
    // The offset never passes the end of the file here, so the unsigned subtraction cannot wrap.
    if (file.size() - at < kChunkHeaderSize) {
        return ReadResult<Chunk>::Failure("bundle truncated: chunk header at byte " +
                                          std::to_string(at) + " is cut off");
    }
    const std::size_t length = ReadU32(file, at);
    const std::uint32_t type = ReadU32(file, at + 4);
    const std::size_t start = at + kChunkHeaderSize;
    // Compares with what remains instead of adding start and length, so a huge claimed length
    // cannot overflow the sum.
    if (length > file.size() - start) {
        return ReadResult<Chunk>::Failure("bundle truncated: chunk at byte " + std::to_string(at) +
                                          " claims " + std::to_string(length) + " bytes, " +
                                          std::to_string(file.size() - start) + " remain");
    }
    at = start + length;
    return ReadResult<Chunk>::Success(Chunk{type, file.subspan(start, length)});
}

}  // namespace

ReadResult<GlbChunks> SplitGlb(std::span<const std::uint8_t> file) {
    using Result = ReadResult<GlbChunks>;
    if (file.empty()) {
        return Result::Failure("bundle file is empty");
    }
    if (file.size() < kHeaderSize) {
        return Result::Failure("bundle truncated: " + std::to_string(file.size()) +
                               " bytes, shorter than the 12-byte header");
    }
    if (ReadU32(file, 0) != kMagic) {
        return Result::Failure("not a bundle: the file does not start with \"glTF\"");
    }
    if (const std::uint32_t version = ReadU32(file, 4); version != 2) {
        return Result::Failure("unsupported bundle version " + std::to_string(version));
    }
    const std::size_t length = ReadU32(file, 8);
    // The match must be exact: bytes after the claimed end are refused just like a truncated file.
    if (length != file.size()) {
        return Result::Failure("bundle length " + std::to_string(length) +
                               " does not match the file size " + std::to_string(file.size()) +
                               (length > file.size() ? " (truncated)" : ""));
    }
    std::size_t at = kHeaderSize;
    auto json = ReadChunk(file, at);
    if (!json) {
        return Result::Failure(json.Error());
    }
    if (json->type != kJsonChunk || json->data.empty()) {
        return Result::Failure("bundle has no JSON chunk first");
    }
    GlbChunks chunks{json->data, {}};
    // Chunks of unknown types are skipped; the first payload chunk wins.
    bool have_bin = false;
    // Each successful read advances by at least the 8-byte chunk header, so the loop ends; one to
    // seven stray bytes at the end fail as a cut-off header.
    while (at < file.size()) {
        auto chunk = ReadChunk(file, at);
        if (!chunk) {
            return Result::Failure(chunk.Error());
        }
        // The flag is needed because an empty first payload chunk also counts as found, which an
        // emptiness test on bin would miss.
        if (chunk->type == kBinChunk && !have_bin) {
            chunks.bin = chunk->data;
            have_bin = true;
        }
    }
    return Result::Success(chunks);
}

std::vector<std::uint8_t> JoinGlb(std::string_view json, std::span<const std::uint8_t> bin) {
    const std::size_t json_size = Padded(json.size());
    const std::size_t bin_size = Padded(bin.size());
    // With 5 bytes of JSON and 3 of payload this is 12 + 8 + 8 + 8 + 4 = 40; without a payload its
    // chunk header is left out too.
    const std::size_t total = kHeaderSize + kChunkHeaderSize + json_size +
                              (bin.empty() ? 0 : kChunkHeaderSize + bin_size);
    std::vector<std::uint8_t> out;
    out.reserve(total);
    AppendU32(out, kMagic);
    AppendU32(out, 2);
    AppendU32(out, static_cast<std::uint32_t>(total));
    AppendU32(out, static_cast<std::uint32_t>(json_size));
    AppendU32(out, kJsonChunk);
    out.insert(out.end(), json.begin(), json.end());
    out.resize(out.size() + json_size - json.size(), ' ');
    if (!bin.empty()) {
        AppendU32(out, static_cast<std::uint32_t>(bin_size));
        AppendU32(out, kBinChunk);
        out.insert(out.end(), bin.begin(), bin.end());
        out.resize(out.size() + bin_size - bin.size(), 0);
    }
    return out;
}

}  // namespace content3d
