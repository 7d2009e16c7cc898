/*
 * Checks the main run loop and the dispatch and operation-queue layers over it, driving time with
 * the fixture's virtual clock: advance moves it and fires what falls due, and runUntil waits for a
 * condition and answers whether it held. Timers fire by date, then in the order they were
 * scheduled. Posted blocks and display updates run in one shared order but are counted apart.
 * Cancelled and invalidated timers never fire. Blocks posted from other threads must reach the
 * main thread in posting order, and serial or limited queues must never run two blocks at once.
 */
#include <atomic>
#include <thread>
#include <vector>

#include "Foundation/Dispatch.h"
#include "Foundation/NSOperationQueue.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSTimer.h"
#include "Support/PlovixTest.h"

class RunLoopTest : public PlovixTest {
protected:
    // Shorthand only: every call returns the same process-wide main loop, so earlier tests leave
    // their counters on it.
    NSRunLoop& loop() { return NSRunLoop::mainRunLoop(); }
};

TEST_F(RunLoopTest, TimersFireInDateOrderAndTimeStopsAtEachOne) {
    // Each entry is the timer's label and the virtual time elapsed when it fired.
    std::vector<std::pair<int, double>> fired;
    double start = clock().now();
    loop().scheduleAfter(3, [&] { fired.push_back({3, clock().now() - start}); });
    loop().scheduleAfter(1, [&] { fired.push_back({1, clock().now() - start}); });
    loop().scheduleAfter(2, [&] { fired.push_back({2, clock().now() - start}); });
    loop().scheduleAfter(1, [&] { fired.push_back({11, clock().now() - start}); });  // same date: order of scheduling

    // Advancing 1.5 s passes only the two timers due at 1. Each records 1.0, not the 1.5 reached,
    // so the clock stops at each firing date.
    advance(1.5);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0], (std::pair<int, double>{1, 1.0}));
    EXPECT_EQ(fired[1], (std::pair<int, double>{11, 1.0}));

    // The timers due at 2 and 3 fire within this one step, each at its own date, and the clock
    // still ends at 1.5 + 10 = 11.5.
    advance(10);
    ASSERT_EQ(fired.size(), 4u);
    EXPECT_EQ(fired[2], (std::pair<int, double>{2, 2.0}));
    EXPECT_EQ(fired[3], (std::pair<int, double>{3, 3.0}));
    EXPECT_DOUBLE_EQ(clock().now() - start, 11.5);
}

TEST_F(RunLoopTest, QueueIsDrainedBetweenTimers) {
    std::vector<std::string> order;
    // t1 posts a block and schedules a zero-delay timer. Both must run before t2, though
    // advance(5) passes t2's date in the same step: the posted queue is drained after each timer,
    // and a zero-delay timer is due at once.
    loop().scheduleAfter(1, [&] {
        order.push_back("t1");
        loop().post([&] { order.push_back("posted-by-t1"); });
        loop().scheduleAfter(0, [&] { order.push_back("zero-delay"); });
    });
    loop().scheduleAfter(2, [&] { order.push_back("t2"); });
    advance(5);
    EXPECT_EQ(order, (std::vector<std::string>{"t1", "posted-by-t1", "zero-delay", "t2"}));
}

// Display updates run in order with the other blocks but are not counted as
// work (a window redraws only what they marked).
TEST_F(RunLoopTest, DisplayUpdatesRunInOrderAndAreCountedApart) {
    std::vector<std::string> order;
    // Read first, since earlier tests already moved these counters; only the differences are
    // checked.
    const auto work = loop().workCount(), updates = loop().displayUpdateCount();
    loop().post([&] { order.push_back("a"); });
    // Posted from another thread and joined before "b" is posted, so it takes its place between
    // "a" and "b".
    std::thread worker([&] { loop().postDisplayUpdate([&] { order.push_back("picture"); }); });
    worker.join();
    loop().post([&] { order.push_back("b"); });
    loop().scheduleAfter(1, [&] { order.push_back("timer"); });
    advance(1);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "picture", "b", "timer"}));
    // "a", "b" and the timer count as work; the picture counts only as a display update.
    EXPECT_EQ(loop().workCount(), work + 3);
    EXPECT_EQ(loop().displayUpdateCount(), updates + 1);
}

TEST_F(RunLoopTest, CancelledDelayedCallsNeverRun) {
    int ran = 0;
    // scheduleAfter returns a handle, and cancel answers true only while that timer is still
    // pending.
    auto a = loop().scheduleAfter(1, [&] { ran += 1; });
    auto b = loop().scheduleAfter(2, [&] { ran += 10; });
    EXPECT_TRUE(loop().cancel(a));
    EXPECT_FALSE(loop().cancel(a));  // already cancelled
    advance(3);
    EXPECT_EQ(ran, 10);
    EXPECT_FALSE(loop().cancel(b));  // already ran
    // Neither the cancelled timer nor the fired one stays pending.
    EXPECT_EQ(loop().pendingTimerCount(), 0u);
}

TEST_F(RunLoopTest, PostsFromWorkerThreadsArriveInOrderOnTheMainThread) {
    std::vector<int> received;
    std::atomic<bool> wrongThread{false};
    std::thread worker([&] {
        // Two hundred posts from one worker; each must run on the main thread, in posting order.
        for (int i = 0; i < 200; ++i)
            dispatch_async(dispatch_get_main_queue(), [&, i] {
                if (!NSThreadIsMainThread()) wrongThread = true;
                received.push_back(i);
            });
    });
    worker.join();
    // The worker is joined, so all 200 are already queued; runUntil waits for them to run.
    ASSERT_TRUE(runUntil([&] { return received.size() == 200; }));
    EXPECT_FALSE(wrongThread);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(received[i], i);
}

TEST_F(RunLoopTest, DispatchAfterFollowsTheVirtualClock) {
    std::vector<std::string> order;
    // Due on main at 2 s, while the global-queue block below is due at 1 s.
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 2 * NSEC_PER_SEC), dispatch_get_main_queue(),
                   [&] { order.push_back("main"); });
    std::atomic<bool> background{false};
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 1 * NSEC_PER_SEC), dispatch_get_global_queue(),
                   [&] { background = true; });
    // At 0.5 s neither is due.
    advance(0.5);
    EXPECT_TRUE(order.empty());
    EXPECT_FALSE(background);
    // At 1.5 s only the background block is due. It runs on a worker, so runUntil waits for its
    // flag instead of checking at once.
    advance(1);
    EXPECT_TRUE(runUntil([&] { return background.load(); }));
    EXPECT_TRUE(order.empty());
    // At 2.5 s the main block runs too.
    advance(1);
    EXPECT_EQ(order, std::vector<std::string>{"main"});
}

TEST_F(RunLoopTest, SerialQueueRunsBlocksOneAtATimeInOrder) {
    auto queue = dispatch_queue_create("test.serial");
    std::vector<int> seen;
    // Counts blocks running at the same moment; a nonzero value on entry means two overlapped.
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    for (int i = 0; i < 100; ++i)
        dispatch_async(queue, [&, i] {
            if (inside.fetch_add(1) != 0) overlapped = true;
            seen.push_back(i);
            inside.fetch_sub(1);
        });
    // The empty synchronous block is queued after the 100, so on a serial queue its return means
    // all of them have run.
    dispatch_sync(queue, [] {});
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
}

TEST_F(RunLoopTest, DispatchOnceRunsOnce) {
    // The token must outlive the calls; the block runs for the first call only.
    static dispatch_once_t once;
    int count = 0;
    for (int i = 0; i < 3; ++i) dispatch_once(&once, [&] { ++count; });
    EXPECT_EQ(count, 1);
}

TEST_F(RunLoopTest, OperationCompletionRunsOnMainAfterWorkOnAWorker) {
    // Starts true, so the check below fails unless the block actually ran and found itself off the
    // main thread.
    std::atomic<bool> ranOnMain{true};
    bool completedOnMain = false;
    bool completed = false;
    {
        NSOperationQueue queue;  // released at once; the operation still runs
        auto op = NSBlockOperation::blockOperationWithBlock([&] { ranOnMain = NSThreadIsMainThread(); });
        op->setCompletionBlock([&] {
            completed = true;
            completedOnMain = NSThreadIsMainThread();
        });
        queue.addOperation(op);
    }
    ASSERT_TRUE(runUntil([&] { return completed; }));
    EXPECT_FALSE(ranOnMain);
    EXPECT_TRUE(completedOnMain);
}

TEST_F(RunLoopTest, OperationQueueHonoursItsConcurrencyLimitAndCancellation) {
    NSOperationQueue queue;
    // With a limit of one, the twenty blocks must run one at a time.
    queue.setMaxConcurrentOperationCount(1);
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::atomic<int> done{0};
    for (int i = 0; i < 20; ++i)
        queue.addOperationWithBlock([&] {
            if (inside.fetch_add(1) != 0) overlapped = true;
            // Yielding widens the window in which a second block could enter.
            std::this_thread::yield();
            inside.fetch_sub(1);
            done++;
        });
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(done, 20);
    EXPECT_EQ(queue.operationCount(), 0u);

    auto cancelled = NSBlockOperation::blockOperationWithBlock([&] { done += 100; });
    // Cancelled before it is added: the queue must finish it without running its block, so done
    // stays 20.
    cancelled->cancel();
    queue.addOperation(cancelled);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(done, 20);
    EXPECT_TRUE(cancelled->isFinished());
}

TEST_F(RunLoopTest, RepeatingTimerFiresEveryIntervalUntilInvalidated) {
    int fires = 0;
    auto timer = NSTimer::scheduledTimerWithTimeInterval(5, true, [&](NSTimer&) { ++fires; });
    advance(4.9);
    EXPECT_EQ(fires, 0);
    // Reaching exactly 5.0 s fires it the first time.
    advance(0.1);
    EXPECT_EQ(fires, 1);
    // At 20 s it has also fired at 10, 15 and 20, four times in all.
    advance(15);
    EXPECT_EQ(fires, 4);
    timer->invalidate();
    // Once invalidated, twenty more seconds fire nothing.
    advance(20);
    EXPECT_EQ(fires, 4);
    EXPECT_FALSE(timer->isValid());
}

// A timer that only redraws (a player's clock) fires as a display update, so a
// window redraws just what it marked; the pending firing takes a new kind.
TEST_F(RunLoopTest, ARedrawingTimerFiresAsADisplayUpdate) {
    int fires = 0;
    auto timer = NSTimer::scheduledTimerWithTimeInterval(1, true, [&](NSTimer&) { ++fires; });
    auto work = loop().workCount(), updates = loop().displayUpdateCount();
    // Set after scheduling, so the firing already pending has to change kind.
    timer->setRedrawsOnly(true);
    // Three one-second firings, each counted as a display update and none as work.
    advance(3);
    EXPECT_EQ(fires, 3);
    EXPECT_EQ(loop().workCount(), work);
    EXPECT_EQ(loop().displayUpdateCount(), updates + 3);
    const auto pending = loop().pendingTimerCount();
    // Switching back replaces the pending firing instead of adding a second one, so the count
    // holds.
    timer->setRedrawsOnly(false);
    EXPECT_EQ(loop().pendingTimerCount(), pending);
    work = loop().workCount(), updates = loop().displayUpdateCount();
    // Two more firings, now counted as work.
    advance(2);
    EXPECT_EQ(fires, 5);
    EXPECT_EQ(loop().workCount(), work + 2);
    EXPECT_EQ(loop().displayUpdateCount(), updates);
    timer->setRedrawsOnly(true);
    // Invalidated while redraw-only, its one pending firing is removed whatever its kind.
    timer->invalidate();
    EXPECT_EQ(loop().pendingTimerCount(), pending - 1);
    advance(2);
    EXPECT_EQ(fires, 5);
}

TEST_F(RunLoopTest, TimerRetainsItsTargetUntilInvalidated) {
    auto target = std::make_shared<int>(7);
    std::weak_ptr<int> weakTarget = target;
    std::weak_ptr<NSTimer> weakTimer;
    {
        // The last argument is a target the timer holds; leaving this scope drops the test's
        // strong reference to the timer.
        auto timer = NSTimer::scheduledTimerWithTimeInterval(
            1, true, [](NSTimer&) {}, target);
        weakTimer = timer;
    }
    target.reset();
    EXPECT_FALSE(weakTarget.expired());  // the scheduled timer keeps it
    ASSERT_FALSE(weakTimer.expired());   // the run loop keeps the timer
    weakTimer.lock()->invalidate();
    // invalidate lets go of both: the target, and the timer itself once the loop stops holding it.
    EXPECT_TRUE(weakTarget.expired());
    EXPECT_TRUE(weakTimer.expired());
}

TEST_F(RunLoopTest, OneShotTimerInvalidatesItselfAfterFiring) {
    int fires = 0;
    // Not repeating: it fires once at 1 s and is invalid afterwards.
    auto timer = NSTimer::scheduledTimerWithTimeInterval(1, false, [&](NSTimer&) { ++fires; });
    advance(5);
    EXPECT_EQ(fires, 1);
    EXPECT_FALSE(timer->isValid());
}

TEST_F(RunLoopTest, StopEndsRunFromAnotherThread) {
    // The stop is posted to main from another thread; run() blocks until that block runs and stops
    // the loop.
    std::thread stopper([] { dispatch_async(dispatch_get_main_queue(), [] { NSRunLoop::mainRunLoop().stop(); }); });
    NSRunLoop::mainRunLoop().run();
    stopper.join();
    EXPECT_TRUE(NSRunLoop::mainRunLoop().isStopped());
}
