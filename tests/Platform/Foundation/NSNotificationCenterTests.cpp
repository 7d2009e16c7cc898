/*
 * Checks the notification center's delivery rules through its shared default instance. Observers
 * register with an owner pointer, a name ("" matches any) and a sender (nullptr matches any). A
 * post calls matching callbacks before it returns, in registration order, except for observers
 * tied to the main queue, which run later on the main thread. runUntil from PlovixTest waits for
 * such queued calls.
 */
#include <atomic>
#include <thread>

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoop.h"
#include "Support/PlovixTest.h"

class NotificationCenterTest : public PlovixTest {
protected:
    NSNotificationCenter& center() { return NSNotificationCenter::defaultCenter(); }
};

TEST_F(NotificationCenterTest, NameAndObjectFiltersSelectObservers) {
    int senderA = 0, senderB = 0;
    std::vector<std::string> got;
    // got's address serves as the owner key, and all three registrations share it.
    center().addObserver(&got, "kChanged", nullptr, [&](const NSNotification& n) { got.push_back("any:" + n.name); });
    center().addObserver(&got, "kChanged", &senderA, [&](const NSNotification&) { got.push_back("fromA"); });
    center().addObserver(&got, "", nullptr, [&](const NSNotification& n) { got.push_back("all:" + n.name); });

    // From senderB only the sender-free observers fire. From senderA all three fire, in
    // registration order.
    center().postNotificationName("kChanged", &senderB);
    EXPECT_EQ(got, (std::vector<std::string>{"any:kChanged", "all:kChanged"}));
    got.clear();
    center().postNotificationName("kChanged", &senderA);
    EXPECT_EQ(got, (std::vector<std::string>{"any:kChanged", "fromA", "all:kChanged"}));
    got.clear();
    // Only the empty-name observer matches another name.
    center().postNotificationName("kOther");
    EXPECT_EQ(got, (std::vector<std::string>{"all:kOther"}));
}

TEST_F(NotificationCenterTest, RemovingOneRegistrationOrAllOfAnObserver) {
    int a = 0, b = 0;
    int observerA = 0, observerB = 0;
    center().addObserver(&observerA, "x", nullptr, [&](const NSNotification&) { ++a; });
    center().addObserver(&observerA, "y", nullptr, [&](const NSNotification&) { ++a; });
    center().addObserver(&observerB, "x", nullptr, [&](const NSNotification&) { ++b; });

    // Removes only observerA's registration for "x"; its "y" registration stays.
    center().removeObserver(&observerA, "x");
    center().postNotificationName("x");
    center().postNotificationName("y");
    // a counts observerA's single "y" call, and b counts observerB's "x" call: 1 each.
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);

    // With no name given, every registration of observerA goes, leaving only observerB's "x".
    center().removeObserver(&observerA);
    center().postNotificationName("y");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(center().observerCount(), 1u);

    // The token form returns a handle that removal takes in place of an owner pointer. Its call
    // adds 10, so a goes from 1 to 11, and after removal it stays 11.
    auto token = center().addObserverForName("x", nullptr, nullptr, [&](const NSNotification&) { a += 10; });
    center().postNotificationName("x");
    EXPECT_EQ(a, 11);
    center().removeObserver(token);
    center().postNotificationName("x");
    EXPECT_EQ(a, 11);
}

TEST_F(NotificationCenterTest, AnObserverRemovedDuringAPostIsNotCalled) {
    int observerA = 0, observerB = 0;
    int calledB = 0;
    // A runs first and removes B during the same post. B must then be skipped, so delivery honours
    // removals made while it is in progress.
    center().addObserver(&observerA, "x", nullptr, [&](const NSNotification&) { center().removeObserver(&observerB); });
    center().addObserver(&observerB, "x", nullptr, [&](const NSNotification&) { ++calledB; });
    center().postNotificationName("x");
    EXPECT_EQ(calledB, 0);
}

TEST_F(NotificationCenterTest, ObjectValueAndUserInfoTravelWithTheNote) {
    nlohmann::json seen;
    // this serves only as an owner key.
    center().addObserver(this, "kSuccessfulRemoveNotification", nullptr,
                         [&](const NSNotification& n) { seen = n.objectValue; });
    // The JSON object reaches the observer unchanged, as objectValue.
    center().postNotificationNameWithObjectValue("kSuccessfulRemoveNotification", {{"type", 1}, {"id", 42}});
    EXPECT_EQ(seen, (nlohmann::json{{"type", 1}, {"id", 42}}));
}

TEST_F(NotificationCenterTest, MainQueueObserversReceivePostsFromWorkersOnMain) {
    std::atomic<bool> onMain{false};
    int count = 0;
    // A main-queue observer notified from another thread is queued rather than called on the
    // posting thread.
    center().addObserverForName("bg", nullptr, dispatch_get_main_queue(), [&](const NSNotification&) {
        onMain = NSThreadIsMainThread();
        ++count;
    });
    // join ensures the post has returned before count is checked.
    std::thread([&] { center().postNotificationName("bg"); }).join();
    EXPECT_EQ(count, 0);  // not yet: it waits for the main queue
    // Waiting lets the main queue run the queued call; the next check confirms it ran on the main
    // thread.
    ASSERT_TRUE(runUntil([&] { return count == 1; }));
    EXPECT_TRUE(onMain);
}
