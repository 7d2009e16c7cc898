#pragma once
// Operation queues run their operations on worker threads; an operation's
// completion block is posted back to the main queue.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class NSOperation : public std::enable_shared_from_this<NSOperation> {
public:
    virtual ~NSOperation() = default;
    // The work; runs on a worker thread.
    virtual void main() {}

    void cancel() { _cancelled = true; }
    bool isCancelled() const { return _cancelled; }
    bool isFinished() const { return _finished; }
    bool isExecuting() const { return _executing; }

    // Runs on the main queue after main() returned.
    void setCompletionBlock(std::function<void()> block);
    std::function<void()> completionBlock() const;

    // Runs main() on the calling thread, then posts the completion.
    void start();

private:
    std::atomic<bool> _cancelled{false};
    std::atomic<bool> _finished{false};
    std::atomic<bool> _executing{false};
    mutable std::mutex _mutex;
    std::function<void()> _completion;
};

class NSBlockOperation : public NSOperation {
public:
    explicit NSBlockOperation(std::function<void()> block) : _block(std::move(block)) {}
    static std::shared_ptr<NSBlockOperation> blockOperationWithBlock(std::function<void()> block) {
        return std::make_shared<NSBlockOperation>(std::move(block));
    }
    void main() override {
        if (_block) _block();
    }

private:
    std::function<void()> _block;
};

namespace detail {
struct OperationQueueState;
}

// Operations keep running when the queue object is released, as on iOS, so a
// queue made for one call may go out of scope at once.
class NSOperationQueue {
public:
    NSOperationQueue();
    ~NSOperationQueue();
    NSOperationQueue(const NSOperationQueue&) = delete;
    NSOperationQueue& operator=(const NSOperationQueue&) = delete;

    static constexpr int NSOperationQueueDefaultMaxConcurrentOperationCount = -1;

    void setMaxConcurrentOperationCount(int count);
    int maxConcurrentOperationCount() const;
    void setName(std::string name);
    std::string name() const;

    void addOperation(std::shared_ptr<NSOperation> op);
    void addOperationWithBlock(std::function<void()> block);
    void cancelAllOperations();
    void waitUntilAllOperationsAreFinished();
    std::size_t operationCount() const;

private:
    std::shared_ptr<detail::OperationQueueState> _state;
};
