/*
 * Downloads one URL into a temporary file that a later transfer can continue, then renames it onto
 * the destination. A request builds a DownloadTransfer and hands it to a single engine thread
 * driving curl. There each answer's status and Content-Range decide whether its body is written at
 * an offset, dropped, refused or fetched again from zero; the outcome goes to the main queue,
 * where the request renames the file and tells its queue and delegate. Cancelling, the watchdog
 * and a global reset set flags that the network callbacks check, so a stopped transfer writes no
 * further byte.
 */
#include "Network/ResumableDownload.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <curl/curl.h>

#include "Foundation/Clock.h"
#include "Foundation/Dispatch.h"
#include "Foundation/FileWrite.h"
#include "Foundation/NSTimer.h"
#include "Foundation/Singleton.h"
#include "Network/CurlMultiEngine.h"
#include "Network/CurlSupport.h"
#include "Network/URLUtilities.h"

namespace detail {

// Transfers of an earlier run of the application (before a reset) are cancelled.
std::atomic<std::uint64_t> gDownloadEpoch{0};

// What the network thread sends back: partialSize is the size the transfer resumed from, and total
// is the file's full length, or -1 when unknown.
struct DownloadOutcome {
    std::optional<NSError> error;
    HTTPResponse response;
    std::uint64_t partialSize = 0;
    std::int64_t total = -1;
};

// Shared by the request, which holds it as _transfer, by the engine and by every pending
// main-queue post; it lives until the last of them lets go.
struct DownloadTransfer : std::enable_shared_from_this<DownloadTransfer> {
    // Set before the transfer reaches the network thread; read-only afterwards.
    std::string url, temporaryPath;
    bool allowResume = false;
    std::uint64_t expected = 0;
    HTTPHeaders headers;
    std::weak_ptr<ResumableDownloadRequest> owner;

    std::atomic<bool> cancelled{false};
    // Fixed at creation: once a reset increments gDownloadEpoch, every older transfer counts as
    // cancelled without anyone touching its flag.
    const std::uint64_t epoch = gDownloadEpoch.load();
    bool isCancelled() const { return cancelled || epoch != gDownloadEpoch.load(); }
    // Header and body bytes received so far; the silence watch reads it.
    std::atomic<std::uint64_t> bytesMoved{0};

    // Network thread only from here on.
    // StartAgain: a 416 for a partial file the server will not continue; the
    // file is asked for once more from zero.
    enum class Mode { Undecided, Write, Discard, Refuse, StartAgain };
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    HTTPResponse response;
    Mode mode = Mode::Undecided;
    // Size of the partial file found when the transfer began; 0 means no Range header was sent.
    std::uint64_t resumeFrom = 0;
    // Where this answer's body starts in the partial file, and where the next byte goes.
    std::uint64_t writeStart = 0, offset = 0;
    std::int64_t total = -1;
    // Bytes of a non-2xx body dropped so far, checked against kMaximumDiscardedBody.
    std::uint64_t discarded = 0;
    bool alreadyComplete = false, startedAgain = false;
    int fd = -1;
    std::optional<NSError> localError;
    // When, and at which offset, progress was last posted; postProgress uses them to throttle.
    std::chrono::steady_clock::time_point lastProgressPost{};
    std::optional<std::uint64_t> lastProgressBytes;

    // Releases whatever begin() and openPartialFile() acquired that outcomeOf() or a restart has
    // not already released.
    ~DownloadTransfer() {
        if (fd >= 0) ::close(fd);
        if (headerList) curl_slist_free_all(headerList);
        if (easy) curl_easy_cleanup(easy);
    }
};

// What the network thread posts to the main queue reaches its request here.
struct DownloadDelivery {
    // The owner is held weakly, so once its request is gone these posts do nothing.
    static void progress(const std::shared_ptr<DownloadTransfer>& t, float progress) {
        if (auto request = t->owner.lock()) request->deliverProgress(*t, progress);
    }
    static void outcome(const std::shared_ptr<DownloadTransfer>& t, DownloadOutcome outcome) {
        if (auto request = t->owner.lock()) request->deliverOutcome(*t, std::move(outcome));
    }
    // The transfer is captured by shared pointer, so it stays alive until the main queue runs the
    // delivery.
    static void post(const std::shared_ptr<DownloadTransfer>& t, DownloadOutcome outcome) {
        dispatch_async(dispatch_get_main_queue(),
                       [t, outcome = std::move(outcome)] { DownloadDelivery::outcome(t, outcome); });
    }
};

}  // namespace detail

namespace {

using detail::DownloadOutcome;
using detail::DownloadTransfer;
using Mode = DownloadTransfer::Mode;

using detail::fileError;

// Larger reads mean fewer calls into the file system on a fast link.
constexpr long kReceiveBufferSize = 256 * 1024;
// An error page is read and dropped up to this size, then the connection goes.
constexpr std::uint64_t kMaximumDiscardedBody = 1024 * 1024;
// At most about ten unforced progress posts a second for each transfer.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

struct ContentRange {
    std::optional<std::uint64_t> first;
    std::optional<std::uint64_t> total;
};

// Digits only, at most 19 of them, so value * 10 + digit cannot overflow 64 bits; a sign, a space
// or empty text gives none.
std::optional<std::uint64_t> parseNumber(std::string_view text) {
    if (text.empty() || text.size() > 19) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// "bytes 100-999/1000", "bytes 100-999/*" or "bytes */1000".
std::optional<ContentRange> parseContentRange(std::optional<std::string> header) {
    if (!header || !header->starts_with("bytes ")) return std::nullopt;
    std::string_view v(*header);
    v.remove_prefix(6);
    const auto slash = v.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    ContentRange range;
    const std::string_view span = v.substr(0, slash), total = v.substr(slash + 1);
    if (total != "*") {
        range.total = parseNumber(total);
        if (!range.total) return std::nullopt;
    }
    if (span != "*") {
        const auto dash = span.find('-');
        if (dash == std::string_view::npos) return std::nullopt;
        range.first = parseNumber(span.substr(0, dash));
        if (!range.first || !parseNumber(span.substr(dash + 1))) return std::nullopt;
    }
    return range;
}

// Where the file ends: the answer's total, else the size expected; 0 when unknown.
std::uint64_t fileEnd(const DownloadTransfer& t) {
    // Example: total -1 and expected 5000 give 5000; a total of 0 also falls back to expected.
    return t.total > 0 ? static_cast<std::uint64_t>(t.total) : t.expected;
}

NSError tooLongError(const DownloadTransfer& t) {
    return detail::makeURLError(NSURLErrorDataLengthExceedsMaximum, "The file is longer than expected", t.url);
}

// Content-Length of this answer, so for a 206 it is the slice's length, not the file's; -1 when
// curl has none.
std::int64_t answerLength(const DownloadTransfer& t) {
    curl_off_t length = -1;
    if (!t.easy || curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) return -1;
    return length;
}

// With the answer's headers complete: what its body is for.
void decide(DownloadTransfer& t) {
    const long status = t.response.statusCode;
    if (status < 200 || status > 299) {
        t.mode = Mode::Discard;
        // The whole file is on disk already when the server says nothing lies
        // past it; any other 416 refuses the partial file itself.
        if (status == 416 && t.resumeFrom > 0) {
            auto range = parseContentRange(t.response.allHeaderFields.valueForKey("Content-Range"));
            t.alreadyComplete = range && !range->first && range->total == t.resumeFrom;
            if (!t.alreadyComplete && !t.startedAgain) t.mode = Mode::StartAgain;
        }
        return;
    }
    // A 200 keeps writeStart at 0, so the whole file is written again from its start, whatever is
    // already on disk.
    const std::int64_t length = answerLength(t);
    t.mode = Mode::Write;
    t.writeStart = 0;
    t.total = length;
    if (status == 206) {
        auto range = parseContentRange(t.response.allHeaderFields.valueForKey("Content-Range"));
        // A slice the partial file does not end at cannot be joined to it.
        if (!range || !range->first || (*range->first != 0 && *range->first != t.resumeFrom)) {
            t.mode = Mode::Refuse;
            t.localError = detail::makeURLError(NSURLErrorBadServerResponse,
                                                "The server answered a range the partial file does not end at", t.url);
            return;
        }
        t.writeStart = *range->first;
        if (range->total)
            t.total = static_cast<std::int64_t>(*range->total);
        else if (length >= 0)
            t.total = static_cast<std::int64_t>(t.writeStart) + length;
    }
    // An answer announcing more than the expected size is refused before any byte is written:
    // expected 5000 and total 6000 fail with tooLongError. An unknown total (-1) passes here and
    // is capped while writing.
    if (t.expected > 0 && t.total > static_cast<std::int64_t>(t.expected)) {
        t.mode = Mode::Refuse;
        t.localError = tooLongError(t);
        return;
    }
    // offset is where the next body byte goes.
    t.offset = t.writeStart;
}

bool openPartialFile(DownloadTransfer& t) {
    // A body from the start replaces whatever was there; a continuation needs
    // the partial file it continues, never a new empty one.
    const int flags = O_WRONLY | O_CLOEXEC | (t.writeStart == 0 ? O_CREAT | O_TRUNC : 0);
    t.fd = ::open(t.temporaryPath.c_str(), flags, 0644);
    // Only a fresh file may have its folder made again; a continuation whose file is gone fails.
    if (t.fd < 0 && errno == ENOENT && t.writeStart == 0) {
        // Its folder was removed (a clean-up, a restore): made again.
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(t.temporaryPath).parent_path(), ec);
        if (ec)
            errno = ec.value();
        else
            t.fd = ::open(t.temporaryPath.c_str(), flags, 0644);
    }
    if (t.fd < 0) {
        t.localError = fileError(NSURLErrorCannotCreateFile, "Cannot open the partial file", errno, t.url);
        return false;
    }
    // A continuation needs at least writeStart bytes on disk, and a longer file is cut back to
    // writeStart. Example: with writeStart 1000, a 1200-byte file is truncated to 1000, while an
    // 800-byte file fails as changed.
    if (t.writeStart > 0) {
        struct stat st {};
        if (::fstat(t.fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) < t.writeStart ||
            (static_cast<std::uint64_t>(st.st_size) > t.writeStart &&
             ::ftruncate(t.fd, static_cast<off_t>(t.writeStart)) != 0)) {
            t.localError = detail::makeURLError(NSURLErrorCannotWriteToFile, "The partial file changed", t.url);
            return false;
        }
    }
    return true;
}

void postProgress(DownloadTransfer& t, bool force) {
    // Until an answer is being written, `offset` says nothing about the disk.
    if (t.mode != Mode::Write && !t.alreadyComplete) return;
    const std::uint64_t end = fileEnd(t);
    // Without a known end there is no share to report.
    if (end == 0) return;
    const auto now = std::chrono::steady_clock::now();
    // Nothing is posted while the offset is unchanged, even when forced.
    if (t.lastProgressBytes == t.offset) return;
    if (!force && t.lastProgressBytes && now - t.lastProgressPost < kProgressInterval) return;
    t.lastProgressPost = now;
    t.lastProgressBytes = t.offset;
    // Example: offset 2500 with the end at 5000 posts 0.5; the clamp keeps any post within 0 to 1.
    const double share = static_cast<double>(t.offset) / static_cast<double>(end);
    const float progress = static_cast<float>(std::clamp(share, 0.0, 1.0));
    dispatch_async(dispatch_get_main_queue(), [transfer = t.shared_from_this(), progress] {
        detail::DownloadDelivery::progress(transfer, progress);
    });
}

// Returning fewer bytes than given makes curl abort the transfer; header bytes also count as
// activity for the watchdog.
size_t downloadHeaderCallback(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<DownloadTransfer*>(user);
    const size_t n = size * count;
    if (t.isCancelled()) return 0;
    t.bytesMoved += n;
    detail::parseHeaderLine(std::string_view(data, n), t.response);
    return n;
}

size_t downloadWriteCallback(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<DownloadTransfer*>(user);
    const size_t n = size * count;
    // Checked before every write: once cancelled, not one more byte reaches
    // the partial file, which the next transfer of it may already continue.
    if (t.isCancelled()) return 0;
    t.bytesMoved += n;
    // Headers are complete once the first body byte arrives.
    if (t.mode == Mode::Undecided) decide(t);
    if (t.mode == Mode::Discard || t.mode == Mode::StartAgain) {
        t.discarded += n;
        // An error body is read and dropped while it stays within 1 MiB; once it passes that, the
        // transfer is aborted.
        return t.discarded > kMaximumDiscardedBody ? 0 : n;
    }
    // Refuse aborts at the first byte; decide() has already set localError.
    if (t.mode != Mode::Write) return 0;
    // The file is opened at the first byte to be written, so an answer that is refused or
    // discarded never touches it.
    if (t.fd < 0 && !openPartialFile(t)) return 0;
    // Nothing past the end of the file reaches the disk, however long the body.
    const std::uint64_t end = fileEnd(t);
    // Example: with the end at 5000, offset 4990 and a 20-byte chunk, 10 bytes are kept and
    // written, then the transfer fails as too long. With an unknown end every byte is kept.
    const size_t keep = end == 0 || t.offset + n <= end ? n : static_cast<size_t>(end > t.offset ? end - t.offset : 0);
    if (WriteFileAt(t.fd, data, keep, static_cast<off_t>(t.offset)) < keep) {
        t.localError = fileError(NSURLErrorCannotWriteToFile, "Cannot write the partial file", errno, t.url);
        return 0;
    }
    t.offset += keep;
    postProgress(t, false);
    if (keep < n) {
        t.localError = tooLongError(t);
        return 0;
    }
    return n;
}

// Called while the line is silent too, so a cancel ends a stalled transfer.
int transferInfoCallback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero return makes curl abort the transfer.
    return static_cast<DownloadTransfer*>(user)->isCancelled() ? 1 : 0;
}

// Runs on the network thread once the transfer is over and builds what the main queue will
// deliver; it also syncs and closes the file.
DownloadOutcome outcomeOf(DownloadTransfer& t, CURLcode code) {
    DownloadOutcome outcome;
    char* effective = nullptr;
    // The URL reached after redirects, when curl knows it.
    t.response.url = t.url;
    if (t.easy && curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        t.response.url = effective;
    if (t.mode == Mode::Undecided && code == CURLE_OK) decide(t);
    t.response.expectedContentLength = answerLength(t);
    outcome.response = t.response;
    outcome.partialSize = t.resumeFrom;
    outcome.total = t.total;

    if (t.mode == Mode::Refuse) {
        outcome.error = t.localError;
    } else if (t.mode == Mode::Discard) {
        // A file that is already complete succeeds, with offset and total set to its size, so the
        // forced progress below posts 1.
        if (t.alreadyComplete) {
            t.offset = t.resumeFrom;
            t.total = outcome.total = static_cast<std::int64_t>(t.resumeFrom);
        } else {
            outcome.error = detail::badStatusError(t.response.statusCode, t.response.url);
        }
    } else if (code != CURLE_OK) {
        // When a callback aborted, curl reports only a generic error; the callback's own error is
        // the precise one.
        outcome.error = t.localError ? t.localError : detail::errorForCurlCode(code, t.url);
    } else if (t.mode == Mode::Write && t.fd < 0 && !openPartialFile(t)) {
        // An empty body still makes a (empty) file.
        outcome.error = t.localError;
    } else if (t.mode == Mode::Write && t.offset < fileEnd(t)) {
        // The body ended without an error but short of the file's end.
        outcome.error = detail::makeURLError(NSURLErrorNetworkConnectionLost,
                                             "The connection closed before the whole file arrived", t.url);
    }
    // On failure the partial file stays on disk for a later resume. EINVAL from fdatasync, given
    // for a descriptor that cannot be synced, is not counted as a failure.
    if (t.fd >= 0) {
        // The finished file is renamed into place next: its bytes go first.
        if (!outcome.error && ::fdatasync(t.fd) != 0 && errno != EINVAL)
            outcome.error = fileError(NSURLErrorCannotWriteToFile, "Cannot write the partial file", errno, t.url);
        ::close(t.fd);
        t.fd = -1;
    }
    if (!outcome.error) postProgress(t, true);
    return outcome;
}

class DownloadEngine;
// Set by shared(), so the reset hook can reach the engine without creating one.
std::atomic<DownloadEngine*> gDownloadEngineMade{nullptr};

class DownloadEngine final : public detail::CurlMultiEngine<DownloadTransfer> {
public:
    // Made on first use; its constructor starts the network thread running run().
    static DownloadEngine& shared() {
        static DownloadEngine engine;
        gDownloadEngineMade = &engine;
        return engine;
    }

    DownloadEngine() {
        start([this] { run(); });
    }

    ~DownloadEngine() { stop(); }

private:
    // Prepares the curl handle: every callback receives the transfer itself, and a Range header
    // continues the partial file. Returns false only when no handle can be made.
    bool begin(DownloadTransfer& t) {
        t.easy = curl_easy_init();
        if (!t.easy) {
            t.localError = detail::makeURLError(-1, "Cannot create a transfer", t.url);
            return false;
        }
        CURL* e = t.easy;
        detail::setCommonOptions(e, t.url);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, downloadHeaderCallback);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, downloadWriteCallback);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, transferInfoCallback);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
        curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
        // One long transfer per file: an idle connection kept for reuse would only linger.
        curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
        // Measured here, after every earlier transfer of the file has stopped writing.
        struct stat st {};
        if (t.allowResume && ::stat(t.temporaryPath.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            t.resumeFrom = static_cast<std::uint64_t>(st.st_size);
        // Longer than the whole file: not a beginning of it; an answer from zero replaces it.
        if (t.expected > 0 && t.resumeFrom > t.expected) t.resumeFrom = 0;
        // Example: a 1000-byte partial file asks for "1000-", meaning everything from byte 1000
        // on.
        if (t.resumeFrom > 0) curl_easy_setopt(e, CURLOPT_RANGE, (std::to_string(t.resumeFrom) + "-").c_str());
        for (const auto& [name, value] : t.headers) {
            // A header with an empty value is written as "Name;", which curl sends with no value.
            const std::string line = value.empty() ? name + ";" : name + ": " + value;
            t.headerList = curl_slist_append(t.headerList, line.c_str());
        }
        if (t.headerList) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);
        return true;
    }

    // The network thread's loop: take new transfers, drop cancelled ones, let curl work, report
    // progress, then wait. A transfer cancelled before or during its run ends through done() with
    // nothing posted: cancel() and the watchdog end their request themselves, and a reset wants no
    // post.
    void run() {
        std::vector<std::shared_ptr<DownloadTransfer>> incoming;
        while (takeIncoming(incoming)) {
            for (auto& t : incoming) {
                if (t->isCancelled()) {
                    done();
                } else if (!begin(*t) || !addToCurl(t)) {
                    // A transfer that cannot start is still reported, as a Refuse failure.
                    if (!t->localError) t->localError = detail::makeURLError(-1, "Cannot start the transfer", t->url);
                    t->mode = Mode::Refuse;
                    finish(t, CURLE_FAILED_INIT);
                }
            }
            incoming.clear();
            for (auto it = _active.begin(); it != _active.end();) {
                if (it->second->isCancelled()) {
                    // Cancelled transfers leave the multi handle here, between curl calls, without
                    // an outcome.
                    curl_multi_remove_handle(_multi, it->first);
                    it = _active.erase(it);
                    done();
                } else {
                    ++it;
                }
            }
            perform([this](const std::shared_ptr<DownloadTransfer>& t, CURLcode code) {
                if (t->isCancelled())
                    done();
                else
                    finish(t, code);
            });
            // What arrived since the last report, also once the line has gone quiet.
            for (auto& [easy, t] : _active) postProgress(*t, false);
            poll();
        }
    }

    // Posts the transfer's outcome and releases it, unless a 416 restart puts it straight back
    // into curl.
    void finish(const std::shared_ptr<DownloadTransfer>& t, CURLcode code) {
        // An answer without a body is only looked at now.
        if (t->mode == Mode::Undecided && code == CURLE_OK) decide(*t);
        if (t->mode == Mode::StartAgain) {
            if (startAgainFromZero(*t) && addToCurl(t)) return;
            t->mode = Mode::Refuse;
            if (!t->localError) t->localError = detail::makeURLError(-1, "Cannot start the transfer again", t->url);
        }
        detail::DownloadDelivery::post(t, outcomeOf(*t, code));
        done();
    }

    // The partial file goes and the same transfer asks for the whole file,
    // once: a second refusal fails the request.
    bool startAgainFromZero(DownloadTransfer& t) {
        ::unlink(t.temporaryPath.c_str());
        // Marks the single allowed restart, so a second 416 stays Discard and fails the request.
        // With the file unlinked, begin() finds nothing to resume.
        t.startedAgain = true;
        t.response = HTTPResponse();
        t.mode = Mode::Undecided;
        t.resumeFrom = t.writeStart = t.offset = t.discarded = 0;
        t.total = -1;
        t.alreadyComplete = false;
        t.localError.reset();
        if (t.headerList) curl_slist_free_all(std::exchange(t.headerList, nullptr));
        if (t.easy) curl_easy_cleanup(std::exchange(t.easy, nullptr));
        return begin(t);
    }
};

// A reset ends the run: running transfers stop, and nothing of them reaches
// the main queue afterwards.
const GlobalStateReset kDownloadsReset(ResetStage::Threads, [] {
    // Incrementing the epoch cancels every existing transfer at once; the wakeup lets the thread
    // see it, and the wait is bounded.
    ++detail::gDownloadEpoch;
    if (auto* engine = gDownloadEngineMade.load()) {
        engine->wakeup();
        engine->waitIdle(10);
    }
});

}  // namespace

// ---- Request ------------------------------------------------------------------

std::shared_ptr<ResumableDownloadRequest> ResumableDownloadRequest::requestWithURL(std::string url) {
    return std::make_shared<ResumableDownloadRequest>(std::move(url));
}

ResumableDownloadRequest::ResumableDownloadRequest(std::string url) : _url(std::move(url)) {}

// A request dropped mid-download stops its transfer but reports to nobody.
ResumableDownloadRequest::~ResumableDownloadRequest() {
    if (_transfer && !_finished) {
        _transfer->cancelled = true;
        DownloadEngine::shared().wakeup();
    }
    stopWatchdog();
}

// Example: destination "/d/a.zip" with no temporary path set gives "/d/a.zip.download".
std::string ResumableDownloadRequest::temporaryFileDownloadPath() const {
    return _temporaryPath.empty() ? _destinationPath + ".download" : _temporaryPath;
}

void ResumableDownloadRequest::startAsynchronous() {
    // Starts only once; a request that has finished, such as one cancelled while queued, never
    // starts.
    if (_started || _finished) return;
    _started = true;
    // The settings are copied into the transfer, so later changes to the request do not reach a
    // running download.
    auto t = std::make_shared<DownloadTransfer>();
    t->url = _url;
    t->temporaryPath = temporaryFileDownloadPath();
    t->allowResume = _allowResume;
    t->expected = _expectedFileSize;
    t->headers = _headers;
    t->owner = weak_from_this();
    _transfer = t;

    std::optional<NSError> refused;
    if (!URLIsHTTP(_url))
        refused = URLParse(_url) ? detail::makeURLError(NSURLErrorUnsupportedURL, "unsupported URL", _url)
                                 : detail::makeURLError(NSURLErrorBadURL, "bad URL", _url);
    else if (_destinationPath.empty())
        refused = detail::makeURLError(NSURLErrorCannotCreateFile, "No destination for the download", _url);
    if (refused) {
        // Reported like any failure: later, on the main queue.
        DownloadOutcome outcome;
        outcome.error = std::move(refused);
        detail::DownloadDelivery::post(t, std::move(outcome));
        return;
    }

    _lastMoved = 0;
    _lastActivity = Clock::current().now();
    _rate.start(_lastActivity, 0);
    // The watchdog ticks every min(1, timeout) seconds: a timeout of 30 gives 1 and 0.5 gives 0.5.
    // A timeout of 0 means no watchdog.
    if (_timeOutSeconds > 0) {
        std::weak_ptr<ResumableDownloadRequest> weak = weak_from_this();
        _watchdog = NSTimer::scheduledTimerWithTimeInterval(std::min(1.0, _timeOutSeconds), true, [weak](NSTimer&) {
            if (auto request = weak.lock()) request->checkForSilence();
        });
    }
    DownloadEngine::shared().add(std::move(t));
}

// Fails the request when no byte has moved for the timeout, or when _rate says the flow is too
// slow. Example with a 30 s timeout: last byte at 100, and a check at 131 with nothing new cancels
// with "timed out".
void ResumableDownloadRequest::checkForSilence() {
    if (_finished || !_transfer) return;
    const std::uint64_t moved = _transfer->bytesMoved;
    const NSTimeInterval now = Clock::current().now();
    // A drip far below any real connection is a stall all the same.
    const bool keepsUp = _rate.keepsUp(now, moved);
    // Activity is any change in the byte count since the last check.
    if (moved != _lastMoved) {
        _lastMoved = moved;
        _lastActivity = now;
    }
    if (keepsUp && now - _lastActivity < _timeOutSeconds) return;
    _transfer->cancelled = true;
    DownloadEngine::shared().wakeup();
    end(detail::makeURLError(NSURLErrorTimedOut, keepsUp ? "The request timed out." : "The download is too slow.",
                             _url));
}

void ResumableDownloadRequest::deliverProgress(const DownloadTransfer& transfer, float progress) {
    // A post from a transfer that is no longer current, such as one arriving after end(), is
    // ignored.
    if (_finished || _transfer.get() != &transfer) return;
    if (auto delegate = _progressDelegate.lock()) delegate->setProgress(progress);
}

void ResumableDownloadRequest::deliverOutcome(const DownloadTransfer& transfer, DownloadOutcome outcome) {
    if (_finished || _transfer.get() != &transfer) return;
    _response = std::move(outcome.response);
    _partialDownloadSize = outcome.partialSize;
    _contentLength = outcome.total;
    // Only a successful outcome moves the file into place; on failure the partial file stays for
    // the next attempt.
    if (!outcome.error && std::rename(transfer.temporaryPath.c_str(), _destinationPath.c_str()) != 0)
        outcome.error = fileError(NSURLErrorCannotWriteToFile, "Cannot move the download into place", errno, _url);
    end(std::move(outcome.error));
}

void ResumableDownloadRequest::end(std::optional<NSError> error) {
    if (_finished) return;
    // Keeps the request alive while the queue and delegate may drop their last references to it.
    auto self = shared_from_this();
    _finished = true;
    _error = std::move(error);
    stopWatchdog();
    // Clearing _transfer makes every later post from it a no-op.
    _transfer.reset();
    // The queue hears first and may start the next request before the delegate is told.
    if (auto queue = _queue.lock()) queue->requestEnded(*this);
    if (auto delegate = _delegate.lock()) {
        if (_error)
            delegate->requestFailed(*this);
        else
            delegate->requestFinished(*this);
    }
}

void ResumableDownloadRequest::cancel() {
    // Ends at once with NSURLErrorCancelled; the network thread later drops the transfer without
    // posting anything.
    if (_finished) return;
    _cancelled = true;
    if (_transfer) {
        _transfer->cancelled = true;
        DownloadEngine::shared().wakeup();
    }
    end(detail::makeURLError(NSURLErrorCancelled, "The request was cancelled.", _url));
}

void ResumableDownloadRequest::clearDelegatesAndCancel() {
    // Delegates are cleared first, so the cancel reports only to the queue.
    _delegate.reset();
    _progressDelegate.reset();
    cancel();
}

void ResumableDownloadRequest::stopWatchdog() {
    if (!_watchdog) return;
    _watchdog->invalidate();
    _watchdog.reset();
}

// ---- Queue --------------------------------------------------------------------

std::shared_ptr<DownloadRequestQueue> DownloadRequestQueue::queue() { return std::make_shared<DownloadRequestQueue>(); }

DownloadRequestQueue::~DownloadRequestQueue() = default;

void DownloadRequestQueue::go() {
    _running = true;
    startWaiting();
}

void DownloadRequestQueue::addOperation(std::shared_ptr<ResumableDownloadRequest> request) {
    if (!request) return;
    request->setQueue(weak_from_this());
    _waiting.push_back(std::move(request));
    if (_running) startWaiting();
}

void DownloadRequestQueue::startWaiting() {
    // A limit of 0 or less means no limit. Example with limit 2, one active request and others
    // waiting: one more starts.
    while (!_waiting.empty() && (_maxConcurrent <= 0 || _active.size() < static_cast<std::size_t>(_maxConcurrent))) {
        auto request = std::move(_waiting.front());
        _waiting.pop_front();
        // Requests that finished while waiting, for instance cancelled ones, are dropped without
        // starting.
        if (request->isFinished()) continue;
        _active.push_back(request);
        request->startAsynchronous();
    }
}

void DownloadRequestQueue::cancelAllOperations() {
    // The lists are copied and _waiting emptied first, because each cancel calls requestEnded,
    // which edits _active and would otherwise start waiting requests.
    std::vector<std::shared_ptr<ResumableDownloadRequest>> all(_waiting.begin(), _waiting.end());
    all.insert(all.end(), _active.begin(), _active.end());
    _waiting.clear();
    for (auto& request : all) request->cancel();
}

void DownloadRequestQueue::requestEnded(ResumableDownloadRequest& request) {
    // Keeps the queue alive while its delegate runs.
    auto self = shared_from_this();
    auto same = [&request](const std::shared_ptr<ResumableDownloadRequest>& r) { return r.get() == &request; };
    _active.erase(std::remove_if(_active.begin(), _active.end(), same), _active.end());
    _waiting.erase(std::remove_if(_waiting.begin(), _waiting.end(), same), _waiting.end());
    if (_running) startWaiting();
    // queueFinished is sent whenever requestsCount() reports zero after a request ends.
    if (requestsCount() == 0)
        if (auto delegate = _delegate.lock()) delegate->queueFinished(*this);
}

// Both ask the shared engine, which is created here if no download has run yet.
bool ResumableDownloadWaitForIdle(double realTimeout) { return DownloadEngine::shared().waitIdle(realTimeout); }

std::size_t ResumableDownloadActiveTransferCount() { return DownloadEngine::shared().inFlight(); }
