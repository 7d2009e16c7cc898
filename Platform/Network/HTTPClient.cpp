/*
 * Runs HTTP transfers over libcurl for HTTPClient. Each request becomes a TransferJob, which says
 * what to do with the answer, and a Transfer, which holds that run's curl state. start refuses an
 * unusable address at once; otherwise it configures an easy handle and queues it on the shared
 * Engine, whose thread drives the multi handle. curl's header, write and progress callbacks fill
 * the Transfer. complete then builds the HTTPResult, moves a download into place, stores cookies
 * and cacheable answers, and calls the job's finish, which posts to the completion queue. A global
 * epoch lets a reset cancel every transfer it finds running. Certificate pinning replaces
 * OpenSSL's chain verdict with a comparison of the leaf certificate.
 */
#include "Network/HTTPClient.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "Foundation/Clock.h"
#include "Foundation/FileWrite.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/Singleton.h"
#include "Network/CurlMultiEngine.h"
#include "Network/CurlSupport.h"
#include "Network/NSHTTPCookieStorage.h"
#include "Network/NSURLCache.h"
#include "Network/TransferRate.h"
#include "Network/URLUtilities.h"

namespace detail {

// Shared by the Transfer and the closures that finish it. The policy's address is handed to
// OpenSSL, so the job must live as long as its transfer.
struct TransferJob {
    HTTPRequest request;
    HTTPSecurityPolicy policy;
    // sendSynchronousRequest sets this to false, so any status comes back without an error.
    bool validateStatus = true;
    bool download = false;
    HTTPClient::DownloadDestination destination;
    HTTPClient::Progress progress;
    // Set only for downloads; the data-task path leaves it empty, and progressCallback then posts
    // nothing.
    dispatch_queue_t progressQueue;
    // The shared cache when the transfer began; answers are kept there.
    std::shared_ptr<NSURLCache> cache;
    // Runs on the network thread once the transfer is over; it posts onwards.
    std::function<void(HTTPResult&&, std::optional<std::string> filePath)> finish;
};

}  // namespace detail

namespace {

using detail::TransferJob;

// Transfers of an earlier run of the application (before a reset) are cancelled.
std::atomic<std::uint64_t> gTransferEpoch{0};

// One ex-data slot for the whole process, allocated on first use, in which each SSL context keeps
// its pinning policy.
int pinnedPolicyIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// With a null output pointer, i2d_X509 allocates the buffer itself; it is freed after copying. Any
// failure gives an empty string, which never matches a pin.
std::string derOf(X509* cert) {
    unsigned char* buffer = nullptr;
    const int length = i2d_X509(cert, &buffer);
    if (length <= 0 || !buffer) return {};
    std::string der(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
    OPENSSL_free(buffer);
    return der;
}

// The leaf certificate decides: it must be one of the pinned ones. The rest of
// the chain is not judged, as with a pinned self-signed certificate.
int pinningVerifyCallback(int /*preverifyOk*/, X509_STORE_CTX* store) {
    // The SSL connection and then its context's policy are fetched from ex data. Without either,
    // the certificate is rejected.
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    if (!ssl) return 0;
    const auto* policy =
        static_cast<const HTTPSecurityPolicy*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), pinnedPolicyIndex()));
    if (!policy) return 0;
    // Depth above 0 is an intermediate or root certificate. Its error is cleared and it passes, so
    // the outcome rests on the leaf alone at depth 0.
    if (X509_STORE_CTX_get_error_depth(store) > 0) {
        X509_STORE_CTX_set_error(store, X509_V_OK);
        return 1;
    }
    const std::string der = derOf(X509_STORE_CTX_get_current_cert(store));
    const auto& pinned = policy->pinnedCertificates();
    if (!der.empty() && std::find(pinned.begin(), pinned.end(), der) != pinned.end()) {
        X509_STORE_CTX_set_error(store, X509_V_OK);
        return 1;
    }
    // The rejection code is recorded, so the handshake fails with a rejected certificate instead
    // of an unspecified error.
    X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
    return 0;
}

// curl calls this as it builds the TLS context for a pinned transfer. userData is the job's
// policy, kept on the context for pinningVerifyCallback, which from then on decides every
// certificate.
CURLcode sslContextCallback(CURL* /*curl*/, void* sslctx, void* userData) {
    auto* ctx = static_cast<SSL_CTX*>(sslctx);
    SSL_CTX_set_ex_data(ctx, pinnedPolicyIndex(), userData);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, pinningVerifyCallback);
    return CURLE_OK;
}

// Everything one run needs; the destructor releases the easy handle, the header list, an open file
// and any temporary file. curl's callbacks receive the raw address of this object, so it must stay
// put while its handle lives. It lives on the stack in the synchronous path, or behind a
// shared_ptr in the engine.
struct Transfer {
    std::shared_ptr<TransferJob> job;
    std::uint64_t identifier = 0;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    HTTPResponse response;
    std::string body;
    std::string destination;
    std::string tempPath;
    int fd = -1;
    // Counts every body byte accepted, in memory or on disk, and is checked against the size
    // limit.
    std::uint64_t received = 0;  // bytes of the answer's body so far
    std::uint64_t written = 0;   // bytes in the download's file
    std::optional<NSError> localError;
    // A download to a file must keep up the minimum rate, on the process
    // clock; an answer held in memory has its deadline in curl instead.
    detail::TransferRateWatch rate;
    // Starts at -1 so the first progress report, at 0 bytes, is sent.
    curl_off_t lastReported = -1;
    bool timedOut = false;
    std::atomic<bool> cancelled{false};
    // Each "Set-Cookie" with the address of the answer that sent it.
    std::vector<std::pair<std::string, std::string>> setCookies;
    const std::uint64_t epoch = gTransferEpoch.load();

    // True after an explicit cancel, or after any reset since the transfer was made.
    bool isCancelled() const { return cancelled || epoch != gTransferEpoch.load(); }

    ~Transfer() {
        if (fd >= 0) ::close(fd);
        if (!tempPath.empty()) ::unlink(tempPath.c_str());
        if (headerList) curl_slist_free_all(headerList);
        if (easy) curl_easy_cleanup(easy);
    }
};

using detail::ensureCurlGlobal;
using detail::fileError;
NSError makeError(long code, const std::string& description, const std::string& url) {
    return detail::makeURLError(code, description, url);
}

// Takes the final address after redirects and the announced length; curl reports -1 when the
// length is unknown.
void captureEffectiveURL(Transfer& t) {
    if (!t.easy) return;
    char* effective = nullptr;
    if (curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
        t.response.url = effective;
    }
    curl_off_t length = -1;
    if (curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) {
        t.response.expectedContentLength = length;
    }
}

// curl calls this once per header line of every answer, redirects included. Returning n lets the
// transfer go on.
size_t headerCallback(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    const std::string_view line(data, n);
    detail::parseHeaderLine(line, t.response);
    constexpr std::string_view kSetCookie = "set-cookie:";
    // The name is matched case-insensitively and must have something after the colon. Each cookie
    // is paired with the address current at that moment, so a cookie from a redirect hop belongs
    // to that hop's address.
    if (line.size() > kSetCookie.size() && strncasecmp(line.data(), kSetCookie.data(), kSetCookie.size()) == 0) {
        std::string value(line.substr(kSetCookie.size()));
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
        char* current = nullptr;
        if (t.easy && curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &current) == CURLE_OK && current)
            t.setCookies.emplace_back(current, value);
    }
    return n;
}

// Called at the first body byte of an accepted download, or from complete when the body was empty.
// The destination callback sees the answer's headers.
bool openTemporaryFile(Transfer& t) {
    captureEffectiveURL(t);
    t.destination = t.job->destination ? t.job->destination(t.response) : std::string();
    if (t.destination.empty()) {
        t.localError = makeError(NSURLErrorCannotCreateFile, "No destination for the download", t.response.url);
        return false;
    }
    const std::filesystem::path dest(t.destination);
    std::error_code ec;
    if (dest.has_parent_path()) std::filesystem::create_directories(dest.parent_path(), ec);
    // For the destination "/d/a.mp4", the pattern is "/d/.a.mp4.partial-XXXXXX", in the same
    // folder, so the final rename stays on one file system.
    std::string pattern = (dest.has_parent_path() ? dest.parent_path().string() + "/" : std::string()) + "." +
                          dest.filename().string() + ".partial-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkostemp replaces the Xs, creates the file exclusively and adds close-on-exec. A failure
    // here includes a folder that create_directories could not make.
    const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) {
        t.localError = fileError(NSURLErrorCannotCreateFile, "Cannot create the download file", errno, t.response.url);
        return false;
    }
    t.fd = fd;
    t.tempPath = buffer.data();
    return true;
}

// Returning less than n makes curl stop with CURLE_WRITE_ERROR. localError records why, and
// errorFor reports that before the curl code.
size_t writeCallback(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    // A server that sends without end is cut off, in memory and on disk.
    const bool toFile = t.job->download && HTTPClient::isAcceptableStatusCode(t.response.statusCode);
    std::uint64_t limit = toFile ? std::numeric_limits<std::uint64_t>::max() : HTTPClient::kMaximumBodySize;
    if (t.job->request.maximumBodySize > 0) limit = std::min(limit, t.job->request.maximumBodySize);
    // Written so it cannot overflow: with limit 100, received 90 and n 20, the check 20 > 10
    // refuses the block.
    if (t.received > limit || n > limit - t.received) {
        t.localError = makeError(NSURLErrorDataLengthExceedsMaximum, "The answer is too large", t.response.url);
        return 0;
    }
    t.received += n;
    if (toFile) {
        if (t.fd < 0 && !openTemporaryFile(t)) return 0;
        // Each block is written at the file's current end, at offset written. A short write keeps
        // the count of what did land and reports errno.
        const std::size_t written = WriteFileAt(t.fd, data, n, static_cast<off_t>(t.written));
        t.written += written;
        if (written < n) {
            t.localError =
                fileError(NSURLErrorCannotWriteToFile, "Cannot write the download file", errno, t.response.url);
            return 0;
        }
        return n;
    }
    t.body.append(data, n);
    return n;
}

// Runs during curl_multi_perform or curl_easy_perform; a nonzero return aborts the transfer.
// Cancellation is noticed here, which is why cancel wakes the engine.
int progressCallback(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t /*ultotal*/, curl_off_t ulnow) {
    auto& t = *static_cast<Transfer*>(user);
    if (t.isCancelled()) return 1;
    const auto moved = static_cast<std::uint64_t>(std::max<curl_off_t>(0, dlnow + ulnow));
    // Downloads only: bytes moved in both directions are measured against the rate floor. timedOut
    // makes errorFor report a time-out, not an abort.
    if (t.job->download && !t.rate.keepsUp(Clock::current().now(), moved)) {
        t.timedOut = true;
        return 1;
    }
    // A report is posted only when the received count has changed; the expected size is -1 while
    // it is unknown.
    if (t.job->progress && dlnow != t.lastReported && t.job->progressQueue) {
        t.lastReported = dlnow;
        auto progress = t.job->progress;
        const std::int64_t received = dlnow;
        const std::int64_t expected = dltotal > 0 ? dltotal : -1;
        t.job->progressQueue->async([progress, received, expected] { progress(received, expected); });
    }
    return 0;
}

// Sets up an easy handle for the transfer; false when the address is refused.
bool configure(Transfer& t) {
    // Stores this Transfer's address in every callback and in CURLOPT_PRIVATE. If the handle
    // cannot be made, localError holds the failure.
    ensureCurlGlobal();
    const HTTPRequest& r = t.job->request;
    t.response.url = r.url;
    t.easy = curl_easy_init();
    if (!t.easy) {
        t.localError = makeError(-1, "Cannot create a transfer", r.url);
        return false;
    }
    CURL* e = t.easy;
    detail::setCommonOptions(e, r.url);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, headerCallback);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, writeCallback);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, progressCallback);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    if (r.timeoutInterval > 0) {
        // The interval is in seconds: 2.5 gives 2500 ms.
        const auto ms = static_cast<long>(r.timeoutInterval * 1000.0);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, ms);
        // A drip of bytes holds no answer in memory past its time-out. A
        // download to a file has no deadline: a large one on a slow line
        // must finish, and the rate floor ends a drip.
        if (!t.job->download) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, ms);
    }
    // The rate watch starts now, at zero bytes, so a download that never sends anything is also
    // caught.
    if (t.job->download) t.rate.start(Clock::current().now(), 0);
    if (r.decodesContentEncoding) {
        // Every encoding curl can undo, without asking for any.
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
        // A field with nothing after the colon removes the Accept-Encoding line curl would add, so
        // the server is not asked to encode. A request that sets the field itself keeps its own.
        if (!r.headers.contains("Accept-Encoding")) t.headerList = curl_slist_append(t.headerList, "Accept-Encoding:");
    }

    if (r.method == "HEAD") {
        // NOBODY makes curl send HEAD and not wait for a body.
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (r.method != "GET") {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
        // POST and PUT always send their body fields, even when empty, so the length goes out as
        // 0. Other methods send fields only when there is a body. curl does not copy POSTFIELDS;
        // the job keeps the body alive for the whole transfer.
        if (!r.body.empty() || r.method == "POST" || r.method == "PUT") {
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
        }
    }
    for (const auto& [name, value] : r.headers) {
        // For curl, "Name;" sends a field with an empty value, whereas "Name:" would remove the
        // field.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        t.headerList = curl_slist_append(t.headerList, line.c_str());
    }
    // The shared cookies go to their own host only: curl drops a custom
    // Cookie field when a redirect leaves the host.
    if (r.HTTPShouldHandleCookies && !r.headers.contains("Cookie")) {
        // The cookies are those stored for the first address; cookies from later hops are added by
        // complete.
        const std::string cookies = NSHTTPCookieStorage::sharedHTTPCookieStorage()->cookieHeaderForURL(r.url);
        if (!cookies.empty()) t.headerList = curl_slist_append(t.headerList, ("Cookie: " + cookies).c_str());
    }
    if (t.headerList) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);

    if (t.job->policy.pins()) {
        curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, sslContextCallback);
        // The policy's address stays valid because the Transfer holds the job through a
        // shared_ptr.
        curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &t.job->policy);
        // Every handshake must pass the pin check: no session or connection reuse.
        curl_easy_setopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L);
        curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    }
    return true;
}

// What an address gets at once, before any transfer: only http(s) is
// fetched, and a placeholder host is offline without a look-up.
std::optional<NSError> refusalOf(const std::string& url) {
    // A parsable address that is not http(s) is unsupported; one that does not parse is a bad URL.
    if (!URLIsHTTP(url)) {
        const bool parsable = URLParse(url).has_value();
        return makeError(parsable ? NSURLErrorUnsupportedURL : NSURLErrorBadURL,
                         parsable ? "unsupported URL" : "bad URL", url);
    }
    if (URLHostIsPlaceholder(url)) return detail::offlineError(url);
    return std::nullopt;
}

std::optional<NSError> errorFor(CURLcode code, const Transfer& t) {
    const std::string& url = t.response.url;
    // Checked in this order: a cancel aborts through the progress callback, and it must not be
    // reported as that abort or as a local error.
    if (t.isCancelled()) return makeError(NSURLErrorCancelled, "cancelled", url);
    if (t.timedOut || code == CURLE_OPERATION_TIMEDOUT)
        return makeError(NSURLErrorTimedOut, "The request timed out.", url);
    if (t.localError) return t.localError;
    // Every write of ours that fails says why (localError above): a write
    // error without one is curl's decoder refusing the body, such as bytes
    // after a complete gzip member or a body that is not what its
    // Content-Encoding names.
    if (code == CURLE_WRITE_ERROR && t.job->request.decodesContentEncoding) {
        const auto encoding = t.response.allHeaderFields.valueForKey("Content-Encoding");
        return makeError(NSURLErrorCannotDecodeContentData,
                         "The body sent as \"" + encoding.value_or("") + "\" cannot be decoded", url);
    }
    return detail::errorForCurlCode(code, url);
}

// Builds the result, renames a finished download into place, and hands the
// outcome to the job's finish function.
void complete(Transfer& t, CURLcode code) {
    // Reads the final address and length from curl before they go into errors and the result.
    captureEffectiveURL(t);
    HTTPResult result;
    result.error = errorFor(code, t);
    // With status checking on, a 404 becomes a bad-response error; the body still comes back in
    // the result.
    if (!result.error && t.job->validateStatus && !HTTPClient::isAcceptableStatusCode(t.response.statusCode)) {
        result.error = detail::badStatusError(t.response.statusCode, t.response.url);
    }
    std::optional<std::string> filePath;
    if (t.job->download && !result.error) {
        // A successful download with an empty body never reached writeCallback, so its file is
        // created here.
        if (t.fd < 0 && !openTemporaryFile(t)) result.error = t.localError;
        if (!result.error) {
            // The file's bytes reach the disk before its name does.
            int failure = ::fsync(t.fd) == 0 || errno == EINVAL ? 0 : errno;
            if (::close(t.fd) != 0 && failure == 0 && errno != EINTR) failure = errno;
            t.fd = -1;
            if (failure == 0 && std::rename(t.tempPath.c_str(), t.destination.c_str()) != 0) failure = errno;
            if (failure != 0) {
                result.error = fileError(NSURLErrorCannotWriteToFile, "Cannot move the download into place", failure,
                                         t.response.url);
            } else {
                // Cleared so that neither the cleanup below nor the destructor unlinks the path.
                t.tempPath.clear();
                filePath = t.destination;
            }
        }
    }
    // A failed download leaves nothing half-written, and the temporary file is
    // gone before the completion can run: the transfer itself may outlive it.
    if (t.fd >= 0) {
        ::close(t.fd);
        t.fd = -1;
    }
    if (!t.tempPath.empty()) {
        ::unlink(t.tempPath.c_str());
        t.tempPath.clear();
    }
    // Cookies are stored even when the answer has an error status, but never when the transfer was
    // cancelled or a reset intervened.
    if (t.job->request.HTTPShouldHandleCookies && !t.isCancelled()) {
        auto storage = NSHTTPCookieStorage::sharedHTTPCookieStorage();
        for (const auto& [url, value] : t.setCookies) storage->setCookieFromHeader(value, url);
    }
    // Only error-free answers held in memory are offered to the cache, stamped with the current
    // time.
    if (t.job->cache && !result.error && !t.job->download && NSURLCache::isStorable(t.job->request, t.response))
        t.job->cache->storeCachedResponse(t.job->request.url, {t.response, t.body, Clock::current().now()});
    result.response = t.response;
    result.body = std::move(t.body);
    if (t.job->finish) t.job->finish(std::move(result), std::move(filePath));
}

class Engine;
// Set when the shared engine is first made, so the reset can reach it without creating one.
std::atomic<Engine*> gEngineMade{nullptr};

class Engine final : public detail::CurlMultiEngine<Transfer> {
public:
    static Engine& shared() {
        static Engine engine;
        gEngineMade = &engine;
        return engine;
    }

    Engine() {
        start([this] { run(); });
    }

    // The loop thread is stopped here, while this object is still whole, before the base
    // destructor cleans up the multi handle.
    ~Engine() { stop(); }

    // Finishes a transfer that never reached curl (a refused address).
    void finishedOutside() { done(); }

private:
    // Loops until takeIncoming reports the stop. A transfer curl refuses is finished at once with
    // its own error; the rest run in perform, and poll sleeps until there is work or a wakeup.
    void run() {
        std::vector<std::shared_ptr<Transfer>> incoming;
        while (takeIncoming(incoming)) {
            for (auto& t : incoming) {
                if (!addToCurl(t)) {
                    t->localError = makeError(-1, "Cannot start the transfer", t->response.url);
                    finish(*t, CURLE_FAILED_INIT);
                }
            }
            incoming.clear();
            perform([this](const std::shared_ptr<Transfer>& t, CURLcode code) { finish(*t, code); });
            poll();
        }
    }

    // done() comes after complete, so waitIdle returns only once the completion has been handed
    // on.
    void finish(Transfer& t, CURLcode code) {
        complete(t, code);
        done();
    }
};

// Holds the transfer weakly, so a finished or never-started transfer makes cancel do nothing.
class TransferTask final : public HTTPTask {
public:
    TransferTask(std::weak_ptr<Transfer> transfer, std::uint64_t identifier)
        : _transfer(std::move(transfer)), _identifier(identifier) {}
    void cancel() override {
        if (auto t = _transfer.lock()) {
            t->cancelled = true;
            // Wakes the engine out of its poll, so progressCallback runs soon and sees the flag.
            Engine::shared().wakeup();
        }
    }
    std::uint64_t taskIdentifier() const override { return _identifier; }

private:
    std::weak_ptr<Transfer> _transfer;
    std::uint64_t _identifier;
};

// Identifiers start at 1. Answers served from the cache also take one.
std::atomic<std::uint64_t> gNextIdentifier{1};

// A reset ends the run: running transfers are cancelled, and their
// completions are gone before the main queue is emptied.
const GlobalStateReset kTransfersReset(ResetStage::Threads, [] {
    ++gTransferEpoch;
    if (auto* engine = gEngineMade.load()) {
        engine->wakeup();
        engine->waitIdle(10);
        // Completions sent to the global queue.
        dispatchWaitForGlobalQueueIdle();
    }
});

// An unset completion queue means the main queue.
dispatch_queue_t queueOrMain(const dispatch_queue_t& q) { return q ? q : dispatch_get_main_queue(); }

}  // namespace

// ---- Security policy ---------------------------------------------------------

std::vector<std::string> HTTPSecurityPolicy::certificatesInBundle(const NSBundle& bundle) {
    // Reads the bundle's Certificates folder, taking regular files sorted by path so the order is
    // stable. Only the listed extensions are read. A PEM file yields its first certificate,
    // converted to DER. A file that cannot be read or parsed is skipped.
    std::vector<std::string> certificates;
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(bundle.bundlePath()) / "Certificates";
    if (!std::filesystem::is_directory(folder, ec)) return certificates;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.is_regular_file(ec)) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        const auto ext = file.extension().string();
        if (ext != ".cer" && ext != ".der" && ext != ".crt" && ext != ".pem") continue;
        std::string bytes = NSFileManager::defaultManager().contentsAtPath(file.string()).value_or("");
        // A PEM file is accepted too; what is compared is always DER.
        if (bytes.rfind("-----BEGIN", 0) == 0) {
            BIO* bio = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
            X509* cert = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
            bytes = cert ? derOf(cert) : std::string();
            if (cert) X509_free(cert);
            if (bio) BIO_free(bio);
        }
        if (!bytes.empty()) certificates.push_back(std::move(bytes));
    }
    return certificates;
}

HTTPSecurityPolicy HTTPSecurityPolicy::policyWithPinningMode(SSLPinningMode mode) {
    HTTPSecurityPolicy policy;
    policy.setPinningMode(mode);
    // With no pinning, no certificates are loaded.
    if (mode != SSLPinningMode::None) policy.setPinnedCertificates(certificatesInBundle(NSBundle::mainBundle()));
    return policy;
}

// ---- Request settings -----------------------------------------------------------

HTTPRequest HTTPRequestSettings::requestWithMethod(const std::string& method, const std::string& url,
                                                   const nlohmann::json& parameters) const {
    HTTPRequest request;
    request.method = method;
    // The parameters are appended as a query string, whatever the method.
    request.url = URLByAppendingQuery(url, URLQueryString(parameters));
    request.headers = HTTPRequestHeaders;
    request.timeoutInterval = timeoutInterval;
    request.cachePolicy = cachePolicy;
    request.HTTPShouldHandleCookies = HTTPShouldHandleCookies;
    return request;
}

// ---- Client ---------------------------------------------------------------------

std::shared_ptr<HTTPClient> HTTPClient::clientWithBaseURL(const std::string& baseURL) {
    return std::make_shared<HTTPClient>(baseURL);
}

HTTPClient::HTTPClient(std::string baseURL) : _baseURL(std::move(baseURL)) {}

std::optional<std::string> HTTPClient::URLForPath(const std::string& urlOrPath) const {
    // With no base, a string that does not parse yields nothing; GET then passes it on as it is,
    // and refusalOf judges it.
    if (_baseURL.empty()) return URLParse(urlOrPath) ? std::optional<std::string>(urlOrPath) : std::nullopt;
    // As with NSURL's relative resolution, a base without a trailing slash
    // keeps its host and replaces its last path component.
    return URLResolve(urlOrPath, _baseURL);
}

// Every transfer is counted by the engine, refused ones too, so inFlight and waitIdle cover them.
// A refused or unconfigurable transfer is completed on the caller's thread, but its completion is
// still posted to the queue.
std::shared_ptr<HTTPTask> HTTPClient::start(std::shared_ptr<detail::TransferJob> job) {
    auto transfer = std::make_shared<Transfer>();
    transfer->job = job;
    transfer->identifier = gNextIdentifier++;
    auto task = std::make_shared<TransferTask>(transfer, transfer->identifier);
    auto& engine = Engine::shared();
    if (auto refusal = refusalOf(job->request.url)) {
        // Refused at once: reported through the completion queue like any failure.
        engine.countOutside();
        transfer->response.url = job->request.url;
        transfer->localError = std::move(refusal);
        // CURLE_OK, with localError set: errorFor returns the refusal as the error.
        complete(*transfer, CURLE_OK);
        engine.finishedOutside();
        return task;
    }
    if (!configure(*transfer)) {
        engine.countOutside();
        complete(*transfer, CURLE_FAILED_INIT);
        engine.finishedOutside();
        return task;
    }
    // From here the engine owns the transfer; the returned task holds it only weakly.
    engine.add(std::move(transfer));
    return task;
}

std::shared_ptr<HTTPTask> HTTPClient::dataTaskWithRequest(HTTPRequest request, DataCompletion completion) {
    auto job = std::make_shared<detail::TransferJob>();
    job->request = std::move(request);
    job->policy = _securityPolicy;
    job->cache = NSURLCache::sharedURLCache();
    auto queue = queueOrMain(_completionQueue);
    // A fresh cached answer is posted straight away. The returned task points at nothing, so
    // cancel does nothing, and no transfer is counted.
    if (auto cached = job->cache->cachedResponseForURL(job->request.url);
        cached && NSURLCache::answersRequest(*cached, job->request, Clock::current().now())) {
        // A fresh kept answer: no transfer at all.
        if (completion)
            queue->async([completion, cached = std::move(*cached)] { completion({cached.response, cached.data, {}}); });
        return std::make_shared<TransferTask>(std::weak_ptr<Transfer>(), gNextIdentifier++);
    }
    // Runs on the network thread or the caller's thread and only posts the result; the completion
    // itself runs on the queue.
    job->finish = [queue, completion = std::move(completion)](HTTPResult&& result, std::optional<std::string>) {
        if (!completion) return;
        queue->async([completion, result = std::move(result)] { completion(result); });
    };
    return start(std::move(job));
}

std::shared_ptr<HTTPTask> HTTPClient::GET(const std::string& urlOrPath, const nlohmann::json& parameters,
                                          DataCompletion completion) {
    auto url = URLForPath(urlOrPath);
    return dataTaskWithRequest(_settings.requestWithMethod("GET", url.value_or(urlOrPath), parameters),
                               std::move(completion));
}

std::shared_ptr<HTTPTask> HTTPClient::HEAD(const std::string& url, const nlohmann::json& parameters,
                                           DataCompletion completion) {
    // The address is used as given, without URLForPath.
    return dataTaskWithRequest(_settings.requestWithMethod("HEAD", url, parameters), std::move(completion));
}

std::shared_ptr<HTTPTask> HTTPClient::downloadTaskWithRequest(HTTPRequest request, DownloadDestination destination,
                                                              DownloadCompletion completion, Progress progress) {
    auto job = std::make_shared<detail::TransferJob>();
    job->request = std::move(request);
    job->policy = _securityPolicy;
    job->download = true;
    job->destination = std::move(destination);
    auto queue = queueOrMain(_completionQueue);
    job->progress = std::move(progress);
    // Progress is posted to the same queue as the completion.
    job->progressQueue = queue;
    job->finish = [queue, completion = std::move(completion)](HTTPResult&& result,
                                                              std::optional<std::string> filePath) {
        if (!completion) return;
        queue->async([completion, response = std::move(result.response), filePath = std::move(filePath),
                      error = std::move(result.error)] { completion(response, filePath, error); });
    };
    return start(std::move(job));
}

// Runs entirely on the caller's thread through curl_easy_perform. The engine neither counts nor
// wakes it, and status codes are not checked. finish runs before complete returns, so out is
// filled by the time it is returned. The stack Transfer's destructor frees the handle.
HTTPResult HTTPClient::sendSynchronousRequest(const HTTPRequest& request, const HTTPSecurityPolicy& policy) {
    auto job = std::make_shared<detail::TransferJob>();
    job->request = request;
    job->policy = policy;
    job->validateStatus = false;
    HTTPResult out;
    job->finish = [&out](HTTPResult&& result, std::optional<std::string>) { out = std::move(result); };
    Transfer t;
    t.job = job;
    if (auto refusal = refusalOf(request.url)) {
        t.response.url = request.url;
        t.localError = std::move(refusal);
        complete(t, CURLE_OK);
        return out;
    }
    if (!configure(t)) {
        complete(t, CURLE_FAILED_INIT);
        return out;
    }
    const CURLcode code = curl_easy_perform(t.easy);
    complete(t, code);
    return out;
}

// True once no counted transfer remains, false if the timeout, in seconds, passes first.
bool HTTPClientWaitForIdle(double realTimeout) { return Engine::shared().waitIdle(realTimeout); }

std::size_t HTTPClientActiveTransferCount() { return Engine::shared().inFlight(); }
