#pragma once
// Runs work off the main thread and comes back to it.
#include <functional>

class GCDHelper {
public:
    GCDHelper() = delete;

    // Queues the task on the global queue and returns at once; when the task
    // has returned, the completion (if any) is queued on the main queue.
    static void performTaskInBackgroundWithBlock(std::function<void()> task, std::function<void()> completion = {});
};
