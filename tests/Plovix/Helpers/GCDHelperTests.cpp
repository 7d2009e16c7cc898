/*
 * Checks GCDHelper::performTaskInBackgroundWithBlock, which runs a task off the main thread and
 * then a completion on the main thread. Tests hold tasks with promises and futures and pump the
 * main queue through PlovixTest's drainMainQueue and runUntil. Every wait is bounded, so a helper
 * that ran tasks in place or one after another fails instead of hanging.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "Foundation/Dispatch.h"
#include "Foundation/NSRunLoop.h"
#include "Helpers/GCDHelper.h"
#include "Support/PlovixTest.h"

class GCDHelperTest : public PlovixTest {};

TEST_F(GCDHelperTest, TaskRunsInTheBackgroundThenCompletionOnTheMainThread) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Starts true so a task that never runs leaves it true and fails the later check.
    std::atomic<bool> taskOnMain{true};
    std::atomic<bool> taskDone{false};
    bool completionOnMain = false;
    bool taskDoneAtCompletion = false;
    bool completed = false;

    GCDHelper::performTaskInBackgroundWithBlock(
        [&, released] {
            released.wait_for(std::chrono::seconds(10));  // bounded: a task run in place must not hang the test
            taskOnMain = NSThreadIsMainThread();
            taskDone = true;
        },
        [&] {
            completionOnMain = NSThreadIsMainThread();
            taskDoneAtCompletion = taskDone;
            completed = true;
        });

    // The call returned while the task is still held.
    EXPECT_FALSE(taskDone);
    // Draining the main queue while the task is still held shows the completion does not run
    // before its task.
    drainMainQueue();
    EXPECT_FALSE(completed);

    release.set_value();
    // The completion runs on the main thread, so the main loop must be pumped until it has set
    // completed.
    ASSERT_TRUE(runUntil([&] { return completed; }));
    EXPECT_FALSE(taskOnMain);
    EXPECT_TRUE(completionOnMain);
    EXPECT_TRUE(taskDoneAtCompletion);
}

TEST_F(GCDHelperTest, CompletionMayBeMissing) {
    std::atomic<bool> ran{false};
    // The defaulted completion argument and an explicit nullptr are both accepted.
    GCDHelper::performTaskInBackgroundWithBlock([&] { ran = true; });
    GCDHelper::performTaskInBackgroundWithBlock([&] { ran = true; }, nullptr);
    ASSERT_TRUE(runUntil([&] { return ran.load(); }));
    // Waiting for the global queue and draining the main queue lets both calls' follow-up work
    // finish inside the test.
    dispatchWaitForGlobalQueueIdle();
    drainMainQueue();
}

TEST_F(GCDHelperTest, MissingTaskStillCompletes) {
    bool completed = false;
    // A null task is skipped and the completion still runs.
    GCDHelper::performTaskInBackgroundWithBlock(nullptr, [&] { completed = true; });
    EXPECT_TRUE(runUntil([&] { return completed; }));
}

TEST_F(GCDHelperTest, TasksRunIndependently) {
    // Two tasks that each wait for the other can only both see the other start
    // when they run side by side. The waits are bounded so a fault cannot hang the test.
    std::promise<void> firstStarted, secondStarted;
    auto first = firstStarted.get_future().share();
    auto second = secondStarted.get_future().share();
    std::atomic<int> sawOther{0};
    int completions = 0;
    GCDHelper::performTaskInBackgroundWithBlock(
        [&firstStarted, &sawOther, second] {
            firstStarted.set_value();
            if (second.wait_for(std::chrono::seconds(5)) == std::future_status::ready) ++sawOther;
        },
        [&] { ++completions; });
    GCDHelper::performTaskInBackgroundWithBlock(
        [&secondStarted, &sawOther, first] {
            secondStarted.set_value();
            if (first.wait_for(std::chrono::seconds(5)) == std::future_status::ready) ++sawOther;
        },
        [&] { ++completions; });
    // The second argument to runUntil sets its bound above the two 5-second waits.
    ASSERT_TRUE(runUntil([&] { return completions == 2; }, 15));
    EXPECT_EQ(sawOther, 2);
}
