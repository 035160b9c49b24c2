#pragma once
// Cleaned asset names: the form of a model's name that names its bundle file on the server, the
// object inside the bundle and the cache file. Non-ASCII letters are dropped like any other
// character outside the kept set (byte-wise on UTF-8 text), then the rest is lower-cased.
//
// Two sets are kept, and they differ on "_":
//   CleanedName            letters A-Z a-z and digits only   ("Ünïcode_Model" -> "ncodemodel")
//                          used for markerless catalogue items and their placement;
//   CleanedCloudAssetName  the same plus "_"                 ("Ünïcode_Model" -> "ncode_model")
//                          used for 3D kinds found by cloud recognition.

#include <string>
#include <string_view>

namespace core {

std::string CleanedName(std::string_view name);
std::string CleanedCloudAssetName(std::string_view name);

}  // namespace core
