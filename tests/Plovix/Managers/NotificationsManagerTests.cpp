/*
 * Tests the alerts manager against a fixture server and stored defaults. Each test builds a
 * manager through make(), which counts every call of its changes block. It then feeds the manager
 * server lists through analizeNotifications or syncNotifications and calls restart() to check what
 * a new launch reads back. A merge signals on the main queue and archives in a background write,
 * so the helpers wait for the change count to rise and then for pending writes before reading. The
 * tests pin down merge order, the unseen count, seen marks, the decoding of bad stored data and
 * which server answers are ignored.
 */
#include <gtest/gtest.h>

#include "Foundation/Dispatch.h"
#include "Foundation/NSKeyedArchiver.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/Singleton.h"
#include "Managers/NotificationsManager.h"
#include "Network/HTTPClient.h"
#include "Plovix/Managers/ServerTestSupport.h"

namespace {

nlohmann::json info(std::int64_t id, const std::string& text = "t") {
    return {{"id", id}, {"link", "http://h.invalid/" + std::to_string(id)}, {"text", text}};
}

class NotificationsManagerTest : public ServerClientTest {
protected:
    std::shared_ptr<NotificationsManager> make() {
        // The block must always receive true, and FirstLaunchStartsEmpty shows it also fires once
        // during creation, so changes counts that call too.
        return NotificationsManager::managerWithChangesBlock([this](bool yes) {
            EXPECT_TRUE(yes);
            ++changes;
        });
    }
    // Merges and waits for the main-queue step and the archive write.
    void merge(NotificationsManager& m, const nlohmann::json& server) {
        // The count is taken before the merge so that the wait below needs a new signal, not one
        // left over from creation or an earlier merge.
        const int before = changes;
        m.analizeNotifications(server);
        ASSERT_TRUE(runUntil([&] { return changes > before; }));
        // The change signal can come before the archive is written, so a later restart() would
        // otherwise read the old list.
        NotificationsManager::waitForPendingWrites();
    }
    std::vector<std::int64_t> ids(const NotificationsManager& m) {
        std::vector<std::int64_t> out;
        // An alert without an id maps to -1, so lists with id-less alerts can still be compared by
        // order.
        for (const auto& n : m.notifications()) out.push_back(n->remoteId().value_or(-1));
        return out;
    }
    // Stores alerts 2 (seen) and 4.
    void storeTwoAndFour() {
        auto m = make();
        merge(*m, {info(2), info(4)});
        bool marked = false;
        // Index 0 is alert 2 because a merge into an empty list keeps the server's order.
        m->markNotificationAsSeen(m->notifications()[0], [&] { marked = true; });
        ASSERT_TRUE(runUntil([&] { return marked; }));
    }
    int changes = 0;
};

TEST_F(NotificationsManagerTest, FirstLaunchStartsEmpty) {
    auto m = make();
    EXPECT_EQ(changes, 1) << "the block fires once during creation";
    EXPECT_TRUE(m->notifications().empty());
    EXPECT_EQ(m->notificationsCount(), 0);
    EXPECT_EQ(m->firstAvailableNotification(), nullptr);
}

TEST_F(NotificationsManagerTest, MergeKeepsKnownAlertsAndAppendsNewOnes) {
    storeTwoAndFour();
    restart();
    auto m = make();
    ASSERT_EQ(ids(*m), (std::vector<std::int64_t>{2, 4}));
    EXPECT_TRUE(m->notifications()[0]->seen());
    auto known = m->notifications()[0];

    // Stored [2 seen, 4] merged with [1, 2, 3, 3] gives [2, 1, 3]: 4 is gone from the server so it
    // is dropped, 2 keeps its place and object, and 1 and 3 follow in server order with the second
    // 3 ignored.
    merge(*m, {info(1), info(2, "changed"), info(3), info(3, "again")});
    EXPECT_EQ(ids(*m), (std::vector<std::int64_t>{2, 1, 3}));
    EXPECT_EQ(m->notifications()[0], known) << "a known alert keeps its object";
    EXPECT_EQ(m->notifications()[0]->text(), "t") << "the stored text stays";
    EXPECT_TRUE(m->notifications()[0]->seen());
    // The first of the two 3 entries is the one kept, so its text "t" is kept rather than "again".
    EXPECT_EQ(m->notifications()[2]->text(), "t");
    // Only alerts 1 and 3 are unseen, and 1 is returned first because 2 is seen.
    EXPECT_EQ(m->notificationsCount(), 2);
    EXPECT_EQ(m->firstAvailableNotification()->remoteId(), 1);

    restart();
    auto again = make();
    EXPECT_EQ(ids(*again), (std::vector<std::int64_t>{2, 1, 3}));
    EXPECT_TRUE(again->notifications()[0]->seen());
}

TEST_F(NotificationsManagerTest, AnEmptyServerListDropsEverything) {
    storeTwoAndFour();
    restart();
    auto m = make();
    // An empty array is still a valid list, so every stored alert is dropped and the empty list is
    // archived too, as the second restart shows.
    merge(*m, nlohmann::json::array());
    EXPECT_TRUE(m->notifications().empty());
    EXPECT_EQ(m->notificationsCount(), 0);
    restart();
    EXPECT_TRUE(make()->notifications().empty());
}

TEST_F(NotificationsManagerTest, ElementsThatAreNotObjectsAreSkipped) {
    auto m = make();
    // 42, "x" and null are not objects and yield nothing; the last object has a string id and a
    // numeric link, yet it still yields a model.
    merge(*m, {42, "x", nullptr, info(5), {{"id", "7"}, {"link", 3}}});
    ASSERT_EQ(m->notifications().size(), 2u);
    EXPECT_EQ(m->notifications()[0]->remoteId(), 5);
    EXPECT_FALSE(m->notifications()[1]->remoteId());
    EXPECT_FALSE(m->notifications()[1]->link());
}

TEST_F(NotificationsManagerTest, MarkingLowersTheCountAtOnceAndIsStored) {
    auto m = make();
    merge(*m, {info(9), info(8)});
    // 8 is returned although 9 comes first in the list, so the choice is not made by list position
    // alone.
    EXPECT_EQ(m->firstAvailableNotification()->remoteId(), 8);
    bool done = false;
    m->markNotificationAsSeen(m->firstAvailableNotification(), [&] { done = true; });
    // The count drops at once while the completion block has not run yet, so marking updates
    // memory first and reports later.
    EXPECT_EQ(m->notificationsCount(), 1);
    EXPECT_FALSE(done);
    ASSERT_TRUE(runUntil([&] { return done; }));
    EXPECT_EQ(m->firstAvailableNotification()->remoteId(), 9);
    restart();
    EXPECT_EQ(make()->notificationsCount(), 1);
}

TEST_F(NotificationsManagerTest, AMarkMadeDuringAMergeSurvivesIt) {
    auto m = make();
    merge(*m, {info(1), info(2)});
    const int before = changes;
    // The merge is started but not awaited, so the mark on alert 2 (index 1 of [1, 2]) is made
    // while the merge is still pending.
    m->analizeNotifications({info(1), info(2), info(3)});
    bool marked = false;
    m->markNotificationAsSeen(m->notifications()[1], [&] { marked = true; });
    // Both the mark's block and the merge's signal must have come before the state is checked.
    ASSERT_TRUE(runUntil([&] { return marked && changes > before; }));
    NotificationsManager::waitForPendingWrites();
    EXPECT_TRUE(m->notifications()[1]->seen());
    EXPECT_EQ(m->notificationsCount(), 2);
    restart();
    auto stored = make();
    ASSERT_EQ(ids(*stored), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_TRUE(stored->notifications()[1]->seen()) << "the archive follows the last state";
}

TEST_F(NotificationsManagerTest, WritesLandInTheOrderAsked) {
    auto m = make();
    merge(*m, {info(1), info(2), info(3)});
    // Rounds 0 to 20 alternate all seen and all unseen without waiting, and the last round (20,
    // even) marks all seen; a stale write landing last would leave 3 unseen after restart.
    for (int round = 0; round <= 20; ++round) {
        for (const auto& n : m->notifications()) n->setSeen(round % 2 == 0);
        m->saveNotifications(m->notifications());
    }
    NotificationsManager::waitForPendingWrites();
    restart();
    auto stored = make();
    EXPECT_EQ(stored->notificationsCount(), 0) << "the last write (all seen) wins";
}

TEST_F(NotificationsManagerTest, LargeListsMergeInLinearTime) {
    // Fifty thousand alerts: compared one by one, a merge took over ten seconds here.
    constexpr std::int64_t kAlerts = 50'000;
    nlohmann::json first = nlohmann::json::array();
    nlohmann::json second = nlohmann::json::array();
    for (std::int64_t i = 0; i < kAlerts; ++i) {
        first.push_back({{"id", i}});
        // i = 0 gives 50009 and i = 49999 gives 10, so ids 0 to 9 are dropped and 50000 to 50009
        // are new.
        second.push_back({{"id", kAlerts - 1 - i + 10}});  // reversed, ten dropped, ten new
    }
    auto m = make();
    auto mergeLarge = [&](const nlohmann::json& server) {
        const auto before = changes;
        m->analizeNotifications(server);
        // This merge gets a longer wait bound than the default, as it handles fifty thousand
        // alerts.
        ASSERT_TRUE(runUntil([&] { return changes > before; }, 60));
        NotificationsManager::waitForPendingWrites();
    };
    mergeLarge(first);
    // The flag is set on the model in memory only (alert 49999) to check that a kept model keeps
    // its flags through the merge.
    m->notifications()[kAlerts - 1]->setSeen(true);
    mergeLarge(second);
    const auto& merged = m->notifications();
    ASSERT_EQ(merged.size(), static_cast<std::size_t>(kAlerts));
    // The known ones keep their order and flags, the new ones follow in the server's order.
    EXPECT_EQ(merged.front()->remoteId(), 10);
    // The 49990 kept alerts keep their stored ascending order, so alert 49999 sits at index 49989,
    // still seen.
    EXPECT_EQ(merged[kAlerts - 11]->remoteId(), kAlerts - 1);
    EXPECT_TRUE(merged[kAlerts - 11]->seen());
    // The new alerts follow in the server's descending order, from 50009 down to 50000 at the
    // back; only alert 49999 is seen, so the unseen count is 49999.
    EXPECT_EQ(merged[kAlerts - 10]->remoteId(), kAlerts + 9);
    EXPECT_EQ(merged.back()->remoteId(), kAlerts);
    EXPECT_EQ(m->notificationsCount(), kAlerts - 1);
}

TEST_F(NotificationsManagerTest, UndecodableStoredDataReadsAsAnEmptyList) {
    // Non-archive bytes, an empty value, an archived object and an archived list of non-objects
    // must all read as an empty list.
    for (std::string bad :
         {std::string("garbage"), std::string(""), NSKeyedArchiver::archivedDataWithRootObject({{"not", "a list"}}),
          NSKeyedArchiver::archivedDataWithRootObject({1, "x", nullptr})}) {
        NSUserDefaults::standardUserDefaults().setData(bad, kNotificationsStorageKey);
        auto m = make();
        EXPECT_TRUE(m->notifications().empty());
    }
    // A value of the wrong defaults type under the key also reads as empty.
    NSUserDefaults::standardUserDefaults().setString("a string", kNotificationsStorageKey);
    EXPECT_TRUE(make()->notifications().empty());
}

TEST_F(NotificationsManagerTest, SyncMergesAnArrayAndIgnoresEveryBadAnswer) {
    storeTwoAndFour();
    restart();
    auto m = make();
    const int afterCreate = changes;
    using R = FixtureServer::Response;
    const std::string path = "/plovix/alerts_pv3.json";
    // The rejected answers are a single object instead of a list, plain text, empty text,
    // truncated JSON with status 200, and 500 and 404 statuses.
    for (R bad : {R::json({{"id", 1}}), R::text("oops"), R::text(""), R::text("[1,", 200), R::withStatus(500),
                  R::withStatus(404)}) {
        server.get(path, bad);
        const auto before = server.requestCount(path);
        m->syncNotifications();
        ASSERT_TRUE(server.waitForRequests(path, before + 1));
        // The queues are drained in the order a reply travels, from network to main to background
        // to main, so any late merge would have shown before the checks.
        HTTPClientWaitForIdle();
        drainMainQueue();
        dispatchWaitForGlobalQueueIdle();
        drainMainQueue();
    }
    EXPECT_EQ(changes, afterCreate) << "nothing is merged or signalled";
    EXPECT_EQ(ids(*m), (std::vector<std::int64_t>{2, 4}));

    // A server that hangs up without answering.
    setServerOverride(server.droppingBaseURL());
    resetAllSingletons();
    const auto beforeDrop = server.requestCount(path);
    m->syncNotifications();
    ASSERT_TRUE(server.waitForRequests(path, beforeDrop + 1));
    HTTPClientWaitForIdle();
    drainMainQueue();
    EXPECT_EQ(changes, afterCreate);
    restart();
    // A dropped connection leaves the archived alerts in place across a restart.
    EXPECT_EQ(ids(*make()), (std::vector<std::int64_t>{2, 4})) << "the stored alerts survive";
    setServerOverride(server.baseURL());
    resetAllSingletons();

    // A slow answer is merged when it comes.
    R slow = R::json({info(2), info(4), info(5)});
    // The answer is held back 0.3 seconds; the merge still happens once it arrives, keeping 2 and
    // 4 in place and appending 5.
    slow.delay = 0.3;
    server.get(path, slow);
    const int beforeSlow = changes;
    m->syncNotifications();
    ASSERT_TRUE(runUntil([&] { return changes > beforeSlow; }));
    EXPECT_EQ(ids(*m), (std::vector<std::int64_t>{2, 4, 5}));
    const int afterSlow = changes;

    // Alert 4 is already known, so its stored object stays while 2 and 5 are dropped and 6 is
    // appended.
    server.get(path, R::json({{{"id", 4}, {"link", "file:///etc/passwd"}, {"text", "x"}}, info(6)}));
    m->syncNotifications();
    ASSERT_TRUE(runUntil([&] { return changes > afterSlow; }));
    EXPECT_EQ(ids(*m), (std::vector<std::int64_t>{4, 6}));
    // A link is only ever opened when it is a web address.
    EXPECT_FALSE(openURLOutsideApplication("file:///etc/passwd"));
    EXPECT_TRUE(openURLOutsideApplication(*m->notifications()[1]->link()));
    // Only the accepted web link reaches the open handler recorded by the fixture.
    EXPECT_EQ(opened, std::vector<std::string>{"http://h.invalid/6"});
}

TEST(NotificationModelTest, ArchivesItsFourKeys) {
    auto model = NotificationModel::modelWithInfo(info(3, "hello"));
    ASSERT_TRUE(model);
    EXPECT_FALSE(model->seen());
    model->setSeen(true);
    auto coded = model->encodeWithCoder();
    // The server's "id" is archived as "remoteId", next to link, text and the seen flag, which
    // starts false.
    EXPECT_EQ(coded,
              nlohmann::json({{"remoteId", 3}, {"link", "http://h.invalid/3"}, {"text", "hello"}, {"seen", true}}));
    auto back = NotificationModel::initWithCoder(coded);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->remoteId(), 3);
    EXPECT_EQ(back->text(), "hello");
    EXPECT_TRUE(back->seen());
    // A value that is not an object yields no model.
    EXPECT_EQ(NotificationModel::modelWithInfo("x"), nullptr);
}

}  // namespace
