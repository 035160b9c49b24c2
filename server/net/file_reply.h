#pragma once
// Replies with one file of the content folder, streamed from disk in small pieces so that
// memory stays bounded whatever the file's size and however many readers fetch it at once.
//
// Byte ranges: a single "Range: bytes=a-b", "bytes=a-" or "bytes=-n" answers 206 with
// "Content-Range" and the range's length; a range that starts past the end answers 416 with
// "Content-Range: bytes */<size>". A Range with several ranges or another unit is ignored
// (the whole file, 200); one the HTTP library cannot parse it refuses with 416 itself. "If-Range"
// with an entity tag or a date that no longer matches the file also gives the whole file. Every
// reply names "Accept-Ranges", "ETag" (size and modification time) and "Last-Modified".
//
//   ReplyWithFile(request, response, *content.Locate("Video", name), "video/mp4");

#include <httplib.h>

#include <filesystem>

namespace server {

// Answers 404 when the file vanished since it was located; throws std::runtime_error with the
// cause when it exists but cannot be opened (the server's exception handler answers 500 and
// writes the cause to the error log).
void ReplyWithFile(const httplib::Request& request, httplib::Response& response,
                   const std::filesystem::path& file, const char* content_type);

}  // namespace server
