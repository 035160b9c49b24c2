/*
 * Judges MP4 videos and still pictures by their headers, returning an empty string for acceptance
 * and a readable reason otherwise. The MP4 probe hops along the top-level boxes on disk, loads the
 * movie box into one string and descends through its nested boxes to a four-character codec. The
 * boxes found on the way are views into that string, so it must outlive the walk. The picture
 * probe works on bytes already in memory.
 */
#include "server/check/media_probe.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace server {

namespace {

// Checked against the declared box size before memory is reserved for the box; exactly 67,108,864
// bytes still passes.
constexpr std::uint64_t kMaxMovieBoxBytes = 64u << 20;

// Most significant byte first: 00 00 01 00 gives 256. Nothing checks the range here, so callers
// first make sure that four bytes exist at the offset.
std::uint32_t Be32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // Where char is signed, a byte of 0x80 or more would without the cast sign-extend over the
        // bytes already shifted in.
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

std::uint64_t Be64(std::string_view bytes, std::size_t at) {
    return (std::uint64_t{Be32(bytes, at)} << 32) | Be32(bytes, at + 4);
}

// A four-character code as the report prints it: printable ASCII as it is, any other byte (and
// a quote or backslash) as \xHH, so a damaged file puts nothing binary on the terminal.
std::string Escaped(std::string_view code) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string shown;
    for (const char c : code) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
            shown += c;
        } else {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0xF];
        }
    }
    return shown;
}

// Both views point into the caller's buffer, so a Box is valid only as long as that buffer.
struct Box {
    std::string_view type;
    std::string_view body;
};

// The child boxes of a box body; nothing when a size runs past the end.
std::optional<std::vector<Box>> Children(std::string_view body) {
    std::vector<Box> boxes;
    while (!body.empty()) {
        if (body.size() < 8) {
            return std::nullopt;
        }
        std::uint64_t size = Be32(body, 0);
        std::size_t header = 8;
        // A size of 1 means the real size is the 64-bit number after the type, making the header
        // 16 bytes; 0 stretches the box to the end of its parent.
        if (size == 1) {
            if (body.size() < 16) {
                return std::nullopt;
            }
            size = Be64(body, 8);
            header = 16;
        } else if (size == 0) {
            size = body.size();
        }
        // The lower bound keeps size - header from wrapping and makes each round advance. With 24
        // bytes left, a size of 16 gives an 8-byte body and leaves 8 bytes for the next box.
        if (size < header || size > body.size()) {
            return std::nullopt;
        }
        boxes.push_back({body.substr(4, 4), body.substr(header, size - header)});
        body.remove_prefix(static_cast<std::size_t>(size));
    }
    return boxes;
}

std::optional<Box> Find(const std::vector<Box>& boxes, std::string_view type) {
    for (const Box& box : boxes) {
        if (box.type == type) {
            return box;
        }
    }
    return std::nullopt;
}

// The codec of the first video track in a "moov" body, or "" when there is none.
std::string VideoCodec(std::string_view movie, std::string& problem) {
    const auto tracks = Children(movie);
    if (!tracks) {
        problem = "the movie box is cut short";
        return "";
    }
    for (const Box& track : *tracks) {
        if (track.type != "trak") {
            continue;
        }
        const auto track_boxes = Children(track.body);
        // A missing or malformed level becomes nullopt and passes down the chain, so one test at
        // the end covers every step.
        const auto media = track_boxes ? Find(*track_boxes, "mdia") : std::nullopt;
        const auto media_boxes = media ? Children(media->body) : std::nullopt;
        const auto handler = media_boxes ? Find(*media_boxes, "hdlr") : std::nullopt;
        // The handler type sits after two four-byte fields, hence offset 8 and at least 12 bytes.
        // Tracks of another kind, or too damaged to tell, are skipped so a later video track can
        // still be found.
        if (!handler || handler->body.size() < 12 || handler->body.substr(8, 4) != "vide") {
            continue;
        }
        const auto info = Find(*media_boxes, "minf");
        const auto info_boxes = info ? Children(info->body) : std::nullopt;
        const auto table = info_boxes ? Find(*info_boxes, "stbl") : std::nullopt;
        const auto table_boxes = table ? Children(table->body) : std::nullopt;
        const auto description = table_boxes ? Find(*table_boxes, "stsd") : std::nullopt;
        // The track is known to be video by now, so damage ends the search with a reason instead
        // of moving on to the next track.
        if (!description || description->body.size() < 16) {
            problem = "the video track has no sample description";
            return "";
        }
        // Version and flags, entry count and the first entry's size take four bytes each, which
        // puts that entry's type at offset 12.
        return std::string(description->body.substr(12, 4));
    }
    problem = "no video track";
    return "";
}

}  // namespace

std::string ProbeMp4Video(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return "cannot be read";
    }
    std::error_code error;
    const std::uint64_t file_size = std::filesystem::file_size(file, error);
    std::uint64_t at = 0;
    bool has_file_type = false;
    while (at + 8 <= file_size) {
        std::array<char, 16> header{};
        in.seekg(static_cast<std::streamoff>(at));
        in.read(header.data(), 16);
        const std::string_view head(header.data(), static_cast<std::size_t>(in.gcount()));
        // Reading 16 bytes close to the end of the file sets the fail bit, which would make the
        // next seekg fail too.
        in.clear();
        std::uint64_t size = Be32(head, 0);
        std::uint64_t header_size = 8;
        // If fewer than 16 bytes were left, size stays 1 and the check below rejects the box.
        if (size == 1 && head.size() >= 16) {
            size = Be64(head, 8);
            header_size = 16;
        } else if (size == 0) {
            size = file_size - at;
        }
        const std::string_view type = head.substr(4, 4);
        if (size < header_size || at + size > file_size) {
            return "not an MP4 file (box \"" + Escaped(type) + "\" runs past the end)";
        }
        if (at == 0 && type != "ftyp") {
            return "not an MP4 file (no \"ftyp\" box first)";
        }
        has_file_type = true;
        if (type == "moov") {
            if (size > kMaxMovieBoxBytes) {
                return "the movie box is larger than 64 MiB";
            }
            std::string movie(static_cast<std::size_t>(size - header_size), '\0');
            in.seekg(static_cast<std::streamoff>(at + header_size));
            in.read(movie.data(), static_cast<std::streamsize>(movie.size()));
            std::string problem;
            const std::string codec = VideoCodec(movie, problem);
            // A codec that was found has four characters, so empty means that problem holds the
            // reason.
            if (codec.empty()) {
                return problem;
            }
            static constexpr std::array<std::string_view, 7> kDecoded = {
                "avc1", "avc3", "hvc1", "hev1", "mp4v", "vp09", "av01"};
            for (const auto known : kDecoded) {
                if (codec == known) {
                    return "";
                }
            }
            return "video codec \"" + Escaped(codec) + "\" is not one the player decodes";
        }
        at += size;
    }
    return has_file_type ? "no movie box (\"moov\"): not a playable MP4"
                         : "not an MP4 file (too short)";
}

std::string ProbePicture(std::string_view bytes) {
    static constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
    if (bytes.substr(0, 8) == kPngSignature) {
        // The first chunk's length fills bytes 8 to 11 and its type 12 to 15; width and height
        // follow at 16 and 20, so 24 bytes are needed.
        if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") {
            return "PNG without a header chunk";
        }
        if (Be32(bytes, 16) == 0 || Be32(bytes, 20) == 0) {
            return "PNG of zero size";
        }
        return "";
    }
    if (bytes.size() >= 4 && static_cast<unsigned char>(bytes[0]) == 0xff &&
        static_cast<unsigned char>(bytes[1]) == 0xd8) {
        // Walk the marker segments to a frame header (SOF0..SOF15 but DHT, JPG, DAC).
        std::size_t at = 2;
        while (at + 4 <= bytes.size() && static_cast<unsigned char>(bytes[at]) == 0xff) {
            const auto marker = static_cast<unsigned char>(bytes[at + 1]);
            const std::size_t length =
                (static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
                static_cast<unsigned char>(bytes[at + 3]);
            if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 &&
                marker != 0xcc) {
                // Seven bytes cover the length field (2), precision (1), height (2) and width (2).
                return length >= 7 ? "" : "JPEG frame header cut short";
            }
            // The length counts its own two bytes but not the marker's two: a segment at 2 with
            // length 16 puts the next one at 20.
            at += 2 + length;
        }
        return "JPEG without a frame header";
    }
    return "not a PNG or JPEG picture";
}

}  // namespace server
