#pragma once
// Video files of the catalogue server for downloads: bytes of a known
// pattern, made up per offset, served at
//   /media/<mode>/<size>.mp4[?at=N][&pace=MS][&chunk=BYTES]
// mode "file": Range answered with 206 and Content-Range, a range starting at
//              or past the end with 416 "bytes */<size>", none with 200;
//      "norange": every request answered 200 with the whole file;
//      "forbidden-resume": 200 without Range, 403 with an HTML page with one;
//      "stall": the bytes before offset `at` (half the file by default), then
//               silence until endMediaStalls() (or a minute); a request from `at` on gets the rest;
//      "cut": the same, but the connection closes at `at`;
//      "silent": the headers of every answer, then no byte until endMediaStalls() (or a minute);
//      "nolength": as "cut", without Content-Length: the body simply ends at `at`;
//      "endless": the status and Content-Range of "file", no Content-Length, and
//                 a body that runs on past the end of the file (up to `at`, 8 × size by default).
// `pace` waits that many milliseconds between pieces of `chunk` bytes (64 KiB).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fixtures {

// The byte at an offset of every served file.
std::uint8_t mediaByte(std::uint64_t offset);
// `length` bytes from `offset`.
std::string mediaBytes(std::uint64_t offset, std::size_t length);
// Whether a file holds exactly the first `size` bytes of the pattern.
bool fileHoldsMedia(const std::string& path, std::uint64_t size);

// "/media/<mode>/<size>.mp4" with the query, if any.
std::string mediaPath(const std::string& mode, std::uint64_t size, const std::string& query = "");

struct MediaRequest {
    std::string method;
    std::string path;
    // The Range header as sent; nothing without one.
    std::optional<std::string> range;
};
// Every media request served so far by any catalogue server of the process.
std::vector<MediaRequest> mediaRequests();
void clearMediaRequests();

// Ends every stalled answer now (closing its connection): a server's stop
// waits for its answers.
void endMediaStalls();

}  // namespace fixtures
