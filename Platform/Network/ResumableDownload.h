#pragma once
// Resumable file downloads. A request writes the body into a temporary file
// ("<destination>.download" unless set; its folder is made when missing),
// resumes from that file's length with a Range request, and renames the
// finished file over its destination.
// Only a 2xx answer is written: 206 appends to the partial file, any other
// 2xx starts it again from zero. 416 counts as finished when the partial file
// already has the whole length; any other 416 means the partial file cannot
// be continued: it is removed and the request asks once more from zero. Every
// other answer fails and keeps the partial file.
// A request is finished only when the partial file reaches the end of the
// file (the answer's total, else the expected size): a body that stops short
// is a cut connection and fails, keeping what arrived. A body never runs past
// that end: the request fails with NSURLErrorDataLengthExceedsMaximum and the
// partial file keeps nothing beyond it. A partial file that cannot be made or
// written (or a finished one moved into place) fails the request with
// NSURLErrorCannotCreateFile or NSURLErrorCannotWriteToFile, the system's
// error under NSUnderlyingErrorKey (ENOSPC: the disk is full); the bytes
// written stay for the next request.
// Transfers run on a network thread of their own; progress, finish and
// failure reach the delegates on the main queue. A request fails when no byte
// moves for its time-out, or when it falls below the minimum rate of
// Network/TransferRate.h (a drip), both measured on the process clock by the
// main run loop and failing as NSURLErrorTimedOut.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSDate.h"
#include "Foundation/NSError.h"
#include "Network/HTTPTypes.h"
#include "Network/TransferRate.h"

class NSTimer;
class ResumableDownloadRequest;
class DownloadRequestQueue;

class ResumableDownloadRequestDelegate {
public:
    virtual ~ResumableDownloadRequestDelegate() = default;
    virtual void requestFinished(ResumableDownloadRequest&) {}
    virtual void requestFailed(ResumableDownloadRequest&) {}
};

class DownloadProgressDelegate {
public:
    virtual ~DownloadProgressDelegate() = default;
    // The share of the whole file on disk, 0.0 to 1.0, the resumed part included.
    virtual void setProgress(float progress) = 0;
};

class DownloadRequestQueueDelegate {
public:
    virtual ~DownloadRequestQueueDelegate() = default;
    // Every request of the queue has ended.
    virtual void queueFinished(DownloadRequestQueue&) {}
};

namespace detail {
struct DownloadTransfer;
struct DownloadOutcome;
struct DownloadDelivery;
}  // namespace detail

class ResumableDownloadRequest : public std::enable_shared_from_this<ResumableDownloadRequest> {
public:
    static constexpr double kDefaultTimeOutSeconds = 10.0;

    static std::shared_ptr<ResumableDownloadRequest> requestWithURL(std::string url);
    explicit ResumableDownloadRequest(std::string url);
    ~ResumableDownloadRequest();
    ResumableDownloadRequest(const ResumableDownloadRequest&) = delete;
    ResumableDownloadRequest& operator=(const ResumableDownloadRequest&) = delete;

    const std::string& url() const { return _url; }

    std::shared_ptr<ResumableDownloadRequestDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<ResumableDownloadRequestDelegate> delegate) { _delegate = std::move(delegate); }
    std::shared_ptr<DownloadProgressDelegate> downloadProgressDelegate() const { return _progressDelegate.lock(); }
    void setDownloadProgressDelegate(std::weak_ptr<DownloadProgressDelegate> delegate) {
        _progressDelegate = std::move(delegate);
    }

    const std::string& downloadDestinationPath() const { return _destinationPath; }
    void setDownloadDestinationPath(std::string path) { _destinationPath = std::move(path); }
    // The partial file; "<destination>.download" when empty.
    std::string temporaryFileDownloadPath() const;
    void setTemporaryFileDownloadPath(std::string path) { _temporaryPath = std::move(path); }
    bool allowResumeForFileDownloads() const { return _allowResume; }
    void setAllowResumeForFileDownloads(bool allow) { _allowResume = allow; }
    // Longest silence (no byte moving, connecting included) before the
    // request fails; 0 also lifts the minimum rate.
    double timeOutSeconds() const { return _timeOutSeconds; }
    void setTimeOutSeconds(double seconds) { _timeOutSeconds = seconds; }
    // A process here is never suspended in the background: kept, with no effect.
    bool shouldContinueWhenAppEntersBackground() const { return _continueInBackground; }
    // The whole file's length when known beforehand (0: unknown). An answer
    // that declares a longer file is refused; a partial file longer than it
    // is not continued but replaced.
    std::uint64_t expectedFileSize() const { return _expectedFileSize; }
    void setExpectedFileSize(std::uint64_t bytes) { _expectedFileSize = bytes; }
    void setShouldContinueWhenAppEntersBackground(bool c) { _continueInBackground = c; }
    void addRequestHeader(const std::string& name, const std::string& value) { _headers.setValue(value, name); }
    const HTTPHeaders& requestHeaders() const { return _headers; }

    // Starts the transfer; a queue does it for the requests added to it. Once only.
    void startAsynchronous();
    // Stops the transfer and keeps the partial file; the delegate hears
    // requestFailed with NSURLErrorCancelled before this returns.
    void cancel();
    // Clears both delegates, then cancels: nothing of this request is heard afterwards.
    void clearDelegatesAndCancel();

    bool isExecuting() const { return _started && !_finished; }
    bool isFinished() const { return _finished; }
    bool isCancelled() const { return _cancelled; }

    // Known once the request has ended.
    long responseStatusCode() const { return _response.statusCode; }
    const HTTPResponse& response() const { return _response; }
    const std::optional<NSError>& error() const { return _error; }
    // Length of the partial file the answer continued (0: from the start).
    std::uint64_t partialDownloadSize() const { return _partialDownloadSize; }
    // Length of the whole file when the answer told it, else -1.
    std::int64_t contentLength() const { return _contentLength; }

private:
    friend class DownloadRequestQueue;
    friend struct detail::DownloadDelivery;

    void setQueue(std::weak_ptr<DownloadRequestQueue> queue) { _queue = std::move(queue); }
    void deliverProgress(const detail::DownloadTransfer& transfer, float progress);
    void deliverOutcome(const detail::DownloadTransfer& transfer, detail::DownloadOutcome outcome);
    void checkForSilence();
    void end(std::optional<NSError> error);
    void stopWatchdog();

    std::string _url;
    std::weak_ptr<ResumableDownloadRequestDelegate> _delegate;
    std::weak_ptr<DownloadProgressDelegate> _progressDelegate;
    std::weak_ptr<DownloadRequestQueue> _queue;
    std::string _destinationPath, _temporaryPath;
    bool _allowResume = false;
    double _timeOutSeconds = kDefaultTimeOutSeconds;
    bool _continueInBackground = false;
    std::uint64_t _expectedFileSize = 0;
    HTTPHeaders _headers;

    bool _started = false, _finished = false, _cancelled = false;
    std::shared_ptr<detail::DownloadTransfer> _transfer;
    std::shared_ptr<NSTimer> _watchdog;
    std::uint64_t _lastMoved = 0;
    NSTimeInterval _lastActivity = 0;
    detail::TransferRateWatch _rate;

    HTTPResponse _response;
    std::optional<NSError> _error;
    std::uint64_t _partialDownloadSize = 0;
    std::int64_t _contentLength = -1;
};

// Runs its requests in the order added, at most maxConcurrentOperationCount
// at a time, once go() was called. Main thread only.
class DownloadRequestQueue : public std::enable_shared_from_this<DownloadRequestQueue> {
public:
    static std::shared_ptr<DownloadRequestQueue> queue();
    DownloadRequestQueue() = default;
    ~DownloadRequestQueue();

    // Progress is always counted in bytes here; the setting is kept.
    bool showAccurateProgress() const { return _accurateProgress; }
    void setShowAccurateProgress(bool accurate) { _accurateProgress = accurate; }
    int maxConcurrentOperationCount() const { return _maxConcurrent; }
    // 0 or less: no limit.
    void setMaxConcurrentOperationCount(int count) { _maxConcurrent = count; }
    std::shared_ptr<DownloadRequestQueueDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<DownloadRequestQueueDelegate> delegate) { _delegate = std::move(delegate); }

    void go();
    bool isRunning() const { return _running; }
    void addOperation(std::shared_ptr<ResumableDownloadRequest> request);
    // Cancels every request of the queue, waiting or running.
    void cancelAllOperations();
    // Requests waiting or running.
    std::size_t requestsCount() const { return _waiting.size() + _active.size(); }

private:
    friend class ResumableDownloadRequest;
    void requestEnded(ResumableDownloadRequest& request);
    void startWaiting();

    bool _accurateProgress = false;
    int _maxConcurrent = 4;
    bool _running = false;
    std::weak_ptr<DownloadRequestQueueDelegate> _delegate;
    std::deque<std::shared_ptr<ResumableDownloadRequest>> _waiting;
    std::vector<std::shared_ptr<ResumableDownloadRequest>> _active;
};

// Waits until the network thread runs no transfer (tests).
bool ResumableDownloadWaitForIdle(double realTimeout = 10.0);
// Transfers on the network thread now.
std::size_t ResumableDownloadActiveTransferCount();
