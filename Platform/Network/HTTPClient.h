#pragma once
// HTTP client over libcurl. Transfers run on one network thread (a curl multi
// handle); every completion is delivered on the completion queue, the main
// queue unless set. Only http and https are fetched; redirects are followed
// for http(s) only, at most 10 times.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/Dispatch.h"
#include "Foundation/NSError.h"
#include "Network/HTTPTypes.h"

class NSBundle;

enum class SSLPinningMode { None, PublicKey, Certificate };

// Certificate pinning. In Certificate mode the server's leaf certificate must
// equal one of the pinned DER certificates byte for byte; with none pinned the
// ordinary CA verification applies.
class HTTPSecurityPolicy {
public:
    HTTPSecurityPolicy() = default;
    // Pins the DER files of the bundle's "Certificates" folder.
    static HTTPSecurityPolicy policyWithPinningMode(SSLPinningMode mode);
    static std::vector<std::string> certificatesInBundle(const NSBundle& bundle);

    SSLPinningMode pinningMode() const { return _mode; }
    void setPinningMode(SSLPinningMode mode) { _mode = mode; }
    const std::vector<std::string>& pinnedCertificates() const { return _pinned; }
    void setPinnedCertificates(std::vector<std::string> der) { _pinned = std::move(der); }
    // Whether a handshake must match a pinned certificate.
    bool pins() const { return _mode != SSLPinningMode::None && !_pinned.empty(); }

private:
    SSLPinningMode _mode = SSLPinningMode::None;
    std::vector<std::string> _pinned;
};

// The request settings every GET and HEAD of a client is built with.
struct HTTPRequestSettings {
    double timeoutInterval = kDefaultRequestTimeout;
    NSURLRequestCachePolicy cachePolicy = NSURLRequestCachePolicy::UseProtocolCachePolicy;
    HTTPHeaders HTTPRequestHeaders;
    bool HTTPShouldHandleCookies = true;
    bool HTTPShouldUsePipelining = false;
    bool allowsCellularAccess = true;

    // A request for the method and address, the parameters in its query string.
    HTTPRequest requestWithMethod(const std::string& method, const std::string& url,
                                  const nlohmann::json& parameters = nullptr) const;
};

// The outcome of one transfer.
struct HTTPResult {
    HTTPResponse response;
    std::string body;
    std::optional<NSError> error;
};

// A running transfer.
class HTTPTask {
public:
    virtual ~HTTPTask() = default;
    virtual void cancel() = 0;
    virtual std::uint64_t taskIdentifier() const = 0;
};

namespace detail {
struct TransferJob;
}

class HTTPClient : public std::enable_shared_from_this<HTTPClient> {
public:
    using DataCompletion = std::function<void(const HTTPResult&)>;
    using DownloadCompletion =
        std::function<void(const HTTPResponse&, std::optional<std::string> filePath, std::optional<NSError>)>;
    // Picks the destination file from the answer; runs on the network thread.
    using DownloadDestination = std::function<std::string(const HTTPResponse&)>;
    using Progress = std::function<void(std::int64_t received, std::int64_t expected)>;

    static std::shared_ptr<HTTPClient> clientWithBaseURL(const std::string& baseURL);
    explicit HTTPClient(std::string baseURL);

    const std::string& baseURL() const { return _baseURL; }
    const HTTPRequestSettings& requestSettings() const { return _settings; }
    HTTPRequestSettings& requestSettings() { return _settings; }
    void setRequestSettings(HTTPRequestSettings settings) { _settings = std::move(settings); }
    const HTTPSecurityPolicy& securityPolicy() const { return _securityPolicy; }
    void setSecurityPolicy(HTTPSecurityPolicy policy) { _securityPolicy = std::move(policy); }
    // Null: the main queue.
    dispatch_queue_t completionQueue() const { return _completionQueue; }
    void setCompletionQueue(dispatch_queue_t queue) { _completionQueue = std::move(queue); }
    // Answers outside 200..299 fail with NSURLErrorBadServerResponse.
    static bool isAcceptableStatusCode(long status) { return status >= 200 && status <= 299; }

    // The address resolved against the base URL (an absolute one is kept).
    std::optional<std::string> URLForPath(const std::string& urlOrPath) const;

    // A data task: the body in memory. Non-2xx answers are errors.
    std::shared_ptr<HTTPTask> dataTaskWithRequest(HTTPRequest request, DataCompletion completion);
    std::shared_ptr<HTTPTask> GET(const std::string& urlOrPath, const nlohmann::json& parameters,
                                  DataCompletion completion);
    // HEAD takes the address as given (absolute).
    std::shared_ptr<HTTPTask> HEAD(const std::string& url, const nlohmann::json& parameters, DataCompletion completion);
    // The body goes to a temporary file beside the destination, renamed over it
    // only when complete; a failed transfer leaves nothing behind.
    std::shared_ptr<HTTPTask> downloadTaskWithRequest(HTTPRequest request, DownloadDestination destination,
                                                      DownloadCompletion completion, Progress progress = nullptr);

    // Blocking transfer on the calling thread, for worker threads. Non-2xx
    // answers are not errors here: the caller reads the status.
    static HTTPResult sendSynchronousRequest(const HTTPRequest& request,
                                             const HTTPSecurityPolicy& policy = HTTPSecurityPolicy());

    // Longest body a data task keeps in memory.
    static constexpr std::size_t kMaximumBodySize = 64u * 1024u * 1024u;

private:
    std::shared_ptr<HTTPTask> start(std::shared_ptr<detail::TransferJob> job);

    std::string _baseURL;
    HTTPRequestSettings _settings;
    HTTPSecurityPolicy _securityPolicy;
    dispatch_queue_t _completionQueue;
};

// Waits until no transfer is running on the network thread (tests).
bool HTTPClientWaitForIdle(double realTimeout = 10.0);
// Transfers currently on the network thread.
std::size_t HTTPClientActiveTransferCount();
