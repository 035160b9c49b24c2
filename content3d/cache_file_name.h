#pragma once
// The name of a bundle's file in the download cache, made from the bundle name the server or
// the cloud gave. The cache key is the lower-cased name; a name that is already a plain file
// name is used as it stands, so the cache holds one file per name directly in its folder.
//
// Names are outside data, so a name that is not a plain file name never becomes a path that
// leaves the cache folder. Not plain: empty, "." or "..", or holding "/", "\" or a NUL. Such a
// name becomes "%U" followed by the lower-cased name with every "/", "\", NUL, "%" and "."
// written as "%" and two upper-case hex digits. The result is one file name inside the folder;
// it never equals a plain name (those hold no upper-case letter once lower-cased), and two
// different names never share a file.
//
// A name longer than kMaxCacheFileNameBytes (after that) keeps its start, cut to leave room
// for "%H" and the 64 upper-case hex digits of the SHA-256 of the whole name: so every name
// fits one file name with the download's ".part" after it, and still never shares a file.
//
//   CacheFileName("Robot")         -> "robot"
//   CacheFileName("../prefs.json") -> "%U%2E%2E%2Fprefs%2Ejson"
//
// Not for: names of objects inside a bundle (those keep the letter case the server sent).

#include <cstddef>
#include <string>
#include <string_view>

namespace content3d {

// A file name may hold 255 bytes; a download writes to the name + ".part" first.
inline constexpr std::size_t kMaxCacheFileNameBytes = 255 - 5;

// Lower-cases ASCII letters and the Latin-1 capitals (U+00C0..U+00DE in UTF-8, "Ü" -> "ü"),
// leaving every other byte as it is.
std::string LowerCaseName(std::string_view name);

// The cache file name for a bundle name (see above).
std::string CacheFileName(std::string_view bundle_name);

}  // namespace content3d
