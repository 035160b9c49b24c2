#pragma once
// Light readers that tell whether a video or a picture file is one the app can show, without
// decoding it: the MP4 box tree down to the first video track's sample entry, and the header of
// a PNG or JPEG picture. Each returns "" for a sound file, else the reason.

#include <filesystem>
#include <string>
#include <string_view>

namespace server {

// An MP4 (ISO base media) file with "ftyp" and "moov" and a video track ("vide" handler) whose
// codec is H.264, H.265, MPEG-4 Visual, VP9 or AV1.
// Only box headers and the "moov" box are read, so a large video costs little.
std::string ProbeMp4Video(const std::filesystem::path& file);

// A PNG (signature and IHDR with a size above zero) or a JPEG (SOI and a frame header).
std::string ProbePicture(std::string_view bytes);

}  // namespace server
