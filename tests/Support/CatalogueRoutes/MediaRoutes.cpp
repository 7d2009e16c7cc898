/*
 * Serves the download test files from one route whose mode picks a behaviour. Every served byte
 * comes from mediaBytes, a fixed pseudo-random table repeated with a period, so any offset's
 * content can be recomputed and checked with fileHoldsMedia. Each request is logged under logMutex
 * before it is answered; mediaRequests copies the log and clearMediaRequests empties it. Stalls
 * and paced waits watch a shared generation counter: endMediaStalls bumps it, and every pause
 * running at that moment returns false, which makes the content provider end the answer.
 */
#include "Support/CatalogueRoutes/MediaRoutes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "Support/CatalogueRoutes/CatalogueRoutes.h"

namespace fixtures {

namespace {

// A period that no piece size or range start of the tests is a multiple of.
constexpr std::size_t kPatternPeriod = 65521;
// Piece size when the query has no chunk; chunk=0 is raised to 1 by the handler.
constexpr std::size_t kDefaultChunk = 64 * 1024;
// Longest silence of a stalled answer that nobody ends.
constexpr auto kLongestStall = std::chrono::seconds(60);

// Counts calls to endMediaStalls; a pause records its value at the start and gives up as soon as
// it changes.
std::atomic<std::uint64_t>& stallGeneration() {
    static std::atomic<std::uint64_t> generation{0};
    return generation;
}

// Built once on first use: a xorshift sequence from a fixed seed, keeping bits 11 to 18 of each
// state as the byte.
const std::array<std::uint8_t, kPatternPeriod>& pattern() {
    static const auto table = [] {
        std::array<std::uint8_t, kPatternPeriod> t{};
        std::uint32_t x = 2463534242u;
        for (auto& b : t) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<std::uint8_t>(x >> 11);
        }
        return t;
    }();
    return table;
}

std::mutex& logMutex() {
    static std::mutex m;
    return m;
}
// Process-wide log shared by every server; read and written only under logMutex.
std::vector<MediaRequest>& log() {
    static std::vector<MediaRequest> requests;
    return requests;
}

// A missing key, or text stoull rejects (such as "abc" or a value too large), yields fallback; a
// leading number is accepted, so "12x" gives 12.
std::uint64_t queryNumber(const httplib::Request& req, const char* key, std::uint64_t fallback) {
    if (!req.has_param(key)) return fallback;
    try {
        return std::stoull(req.get_param_value(key));
    } catch (...) {
        return fallback;
    }
}

// Waits in small steps; false when the stalls were ended meanwhile.
bool pause(std::chrono::milliseconds duration) {
    // The generation is taken before the wait, so only an endMediaStalls call made during the wait
    // ends it.
    const auto generation = stallGeneration().load();
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end) {
        if (stallGeneration() != generation) return false;
        // Steps of at most 5 ms let an end be noticed within about that delay; a shorter duration
        // sleeps just its own length.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long>(5, duration.count())));
    }
    // Checked once more after the last step, so an end arriving during the final sleep still
    // counts.
    return stallGeneration() == generation;
}

}  // namespace

// Offsets 5 and 5 + 65521 give the same byte.
std::uint8_t mediaByte(std::uint64_t offset) { return pattern()[offset % kPatternPeriod]; }

std::string mediaBytes(std::uint64_t offset, std::size_t length) {
    std::string out(length, '\0');
    const auto& table = pattern();
    std::size_t done = 0;
    while (done < length) {
        const std::size_t at = (offset + done) % kPatternPeriod;
        // Copies up to the end of the table, then wraps to its start: offset 65520, length 3
        // copies one byte from index 65520 and two from index 0.
        const std::size_t n = std::min(length - done, kPatternPeriod - at);
        std::copy_n(table.begin() + static_cast<long>(at), n, out.begin() + static_cast<long>(done));
        done += n;
    }
    return out;
}

bool fileHoldsMedia(const std::string& path, std::uint64_t size) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    // Reads 1 MiB pieces and compares each with the pattern at the same offset.
    std::string buffer(1 << 20, '\0');
    std::uint64_t offset = 0;
    bool same = true;
    std::size_t n;
    while (same && (n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
        // A file longer than `size` fails as soon as a piece runs past it, a shorter one fails the
        // final offset check, and an empty file matches only size 0.
        same = offset + n <= size && buffer.compare(0, n, mediaBytes(offset, n)) == 0;
        offset += n;
    }
    std::fclose(f);
    return same && offset == size;
}

std::string mediaPath(const std::string& mode, std::uint64_t size, const std::string& query) {
    // mediaPath("cut", 1000, "at=100") gives /media/cut/1000.mp4?at=100.
    return "/media/" + mode + "/" + std::to_string(size) + ".mp4" + (query.empty() ? "" : "?" + query);
}

std::vector<MediaRequest> mediaRequests() {
    // Returns a copy, so callers can read it while servers keep appending.
    std::lock_guard lock(logMutex());
    return log();
}

void clearMediaRequests() {
    std::lock_guard lock(logMutex());
    log().clear();
}

void endMediaStalls() { ++stallGeneration(); }

void addMediaRoutes(httplib::Server& server, const CatalogueServer&) {
    auto handler = [](const httplib::Request& req, httplib::Response& res) {
        // The route pattern lets only the listed mode names and decimal digits reach these lines.
        const std::string mode = req.matches[1];
        const std::uint64_t size = std::stoull(req.matches[2].str());
        {
            std::lock_guard lock(logMutex());
            // Logged before any check, so 403, 416 and stalled answers are logged too; range stays
            // empty without the header.
            MediaRequest entry{req.method, req.path, std::nullopt};
            if (req.has_header("Range")) entry.range = req.get_header_value("Range");
            log().push_back(std::move(entry));
        }
        // One "N-" or "N-M" range; anything else is served whole.
        std::optional<std::pair<std::uint64_t, std::uint64_t>> range;
        // Only a single range with a start counts; a suffix range such as bytes=-500, or several
        // ranges, count as none. An open end means the last byte, and an end past the file is cut
        // to it: bytes=10-999999 on a 1000-byte file becomes 10-999.
        if (req.ranges.size() == 1 && req.ranges[0].first >= 0) {
            const auto first = static_cast<std::uint64_t>(req.ranges[0].first);
            const auto last = req.ranges[0].second >= 0 ? static_cast<std::uint64_t>(req.ranges[0].second) : size - 1;
            range = std::make_pair(first, std::min(last, size - 1));
        }
        // The library would cut every answer (error pages too) to the range
        // itself; these answers say exactly what they mean.
        const_cast<httplib::Request&>(req).ranges.clear();

        // Any honoured range, even one from 0, is refused before norange could drop it.
        if (mode == "forbidden-resume" && range) {
            res.status = 403;
            res.set_content("<!DOCTYPE html><html><body><h1>403 Forbidden</h1></body></html>", "text/html");
            return;
        }
        if (mode == "norange") range.reset();
        std::uint64_t start = 0, length = size;
        if (range) {
            // bytes=1000- on a 1000-byte file gets 416, as does an end before the start; on a
            // zero-size file every range does.
            if (range->first >= size || range->first > range->second) {
                res.status = 416;
                res.set_header("Content-Range", "bytes */" + std::to_string(size));
                return;
            }
            start = range->first;
            // bytes=100-199 on 1000 bytes gives start 100, length 100 and Content-Range bytes
            // 100-199/1000.
            length = range->second - range->first + 1;
            res.status = 206;
            res.set_header("Content-Range", "bytes " + std::to_string(start) + "-" + std::to_string(range->second) +
                                                "/" + std::to_string(size));
        } else {
            res.status = 200;
        }
        // Only file mode advertises ranges, though every mode but norange and forbidden-resume
        // still honours them.
        if (mode == "file") res.set_header("Accept-Ranges", "bytes");

        const auto pace = std::chrono::milliseconds(queryNumber(req, "pace", 0));
        const std::size_t chunk = std::max<std::uint64_t>(1, queryNumber(req, "chunk", kDefaultChunk));
        if (mode == "nolength" || mode == "endless") {
            // No length: the body ends where the connection closes.
            const bool endless = mode == "endless";
            const std::uint64_t at = queryNumber(req, "at", endless ? 8 * size : size / 2);
            // With size 1000 in nolength mode and no range, at is 500 and the body is bytes 0 to
            // 499; bytes=600- starts past at and gets bytes 600 to 999. endless always runs to at,
            // by default 8000.
            const std::uint64_t end = endless || start < at ? at : size;
            // offset counts bytes already sent from start; sink.done ends the body normally.
            res.set_content_provider("video/mp4", [start, end, pace, chunk](size_t offset, httplib::DataSink& sink) {
                const std::uint64_t absolute = start + offset;
                // A pace cut short by endMediaStalls also ends the body at once.
                if (absolute >= end || (offset > 0 && pace.count() > 0 && !pause(pace))) {
                    sink.done();
                    return true;
                }
                const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, end - absolute));
                const std::string bytes = mediaBytes(absolute, n);
                return sink.write(bytes.data(), bytes.size());
            });
            return;
        }
        const bool silent = mode == "silent", cut = mode == "cut";
        const bool interrupts = mode == "stall" || cut;
        const std::uint64_t at = queryNumber(req, "at", size / 2);
        res.set_content_provider(
            length, "video/mp4",
            [start, silent, cut, interrupts, at, pace, chunk](size_t offset, size_t left, httplib::DataSink& sink) {
                const std::uint64_t absolute = start + offset;
                // stall and cut stop at `at` only for an answer starting before it; a request from
                // `at` on is served to its end.
                const bool interrupted = interrupts && start < at;
                // Returning false from the provider aborts the answer and closes the connection;
                // silent never sends a body byte.
                if (silent || (interrupted && absolute >= at)) {
                    // stall holds the connection up to kLongestStall or until endMediaStalls; cut
                    // aborts at once.
                    if (!cut) pause(std::chrono::duration_cast<std::chrono::milliseconds>(kLongestStall));
                    return false;
                }
                if (offset > 0 && pace.count() > 0 && !pause(pace)) return false;
                std::size_t n = std::min<std::size_t>(left, chunk);
                // The last piece before `at` ends exactly there: at 500, absolute 450, chunk 64
                // sends 50 bytes.
                if (interrupted) n = static_cast<std::size_t>(std::min<std::uint64_t>(n, at - absolute));
                const std::string bytes = mediaBytes(absolute, n);
                return sink.write(bytes.data(), bytes.size());
            });
    };
    // The leading "/+" also accepts extra slashes, so //media/file/10.mp4 matches too.
    server.Get("/+media/(file|norange|forbidden-resume|stall|cut|silent|nolength|endless)/([0-9]+)\\.mp4", handler);
}

}  // namespace fixtures
