#pragma once
// Operation queues run their operations on worker threads; an operation's
// completion block is posted back to the main queue.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

class NSOperationQueue : public std::enable_shared_from_this<NSOperationQueue> {
public:
    NSOperationQueue();
    ~NSOperationQueue();  // waits for the running operations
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
    void workerLoop();
    void spawnWorkersLocked();

    mutable std::mutex _mutex;
    std::condition_variable _cv;
    std::condition_variable _idle;
    std::deque<std::shared_ptr<NSOperation>> _pending;
    std::vector<std::thread> _workers;
    int _maxConcurrent = NSOperationQueueDefaultMaxConcurrentOperationCount;
    int _running = 0;
    int _idleWorkers = 0;
    bool _stopping = false;
    std::string _name;
};
