/*
 * Checks that the reachability manager reports its source's status once when monitoring starts and
 * afterwards only when the status changes. It also checks that the settable source factory decides
 * which source a new manager gets, and that the netlink source reports a probed status once when
 * started.
 */
#include <atomic>
#include <vector>

#include <gtest/gtest.h>

#include "Network/Reachability.h"

namespace {

TEST(Reachability, ReportsOnceAtStartThenOnlyChanges) {
    auto source = std::make_shared<ManualReachabilitySource>(NetworkReachabilityStatus::NotReachable);
    auto manager = std::make_shared<NetworkReachabilityManager>(source);
    std::vector<NetworkReachabilityStatus> seen;
    manager->setReachabilityStatusChangeBlock([&](NetworkReachabilityStatus s) { seen.push_back(s); });
    manager->startMonitoring();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], NetworkReachabilityStatus::NotReachable);
    EXPECT_FALSE(manager->isReachable());

    // This repeats the current value, so of the three calls only the next two add entries.
    source->setStatus(NetworkReachabilityStatus::NotReachable);  // no change
    source->setStatus(NetworkReachabilityStatus::ReachableViaWiFi);
    source->setStatus(NetworkReachabilityStatus::Unknown);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1], NetworkReachabilityStatus::ReachableViaWiFi);
    EXPECT_EQ(seen[2], NetworkReachabilityStatus::Unknown);
    // Unknown counts as not reachable, just as NotReachable does.
    EXPECT_FALSE(manager->isReachable());

    manager->stopMonitoring();
    source->setStatus(NetworkReachabilityStatus::ReachableViaWiFi);
    EXPECT_EQ(seen.size(), 3u);
    // stopMonitoring also stops the source, and changes made after it reach no block.
    EXPECT_FALSE(source->isStarted());
}

TEST(Reachability, TheFactoryChoosesTheSource) {
    auto source = std::make_shared<ManualReachabilitySource>();
    NetworkReachabilityManager::setSourceFactory([source] { return source; });
    auto manager = NetworkReachabilityManager::manager();
    // Clearing the factory straight after use keeps later managers from getting this shared
    // source.
    NetworkReachabilityManager::setSourceFactory(nullptr);
    EXPECT_EQ(manager->source(), source);
}

TEST(Reachability, NetlinkSourceReportsTheMachineStatusAtStart) {
    NetlinkReachabilitySource source;
    std::atomic<int> calls{0};
    std::atomic<int> status{-5};
    source.start([&](NetworkReachabilityStatus s) {
        status = static_cast<int>(s);
        ++calls;
    });
    // start calls back once, synchronously, before it returns.
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(status.load(), static_cast<int>(NetlinkReachabilitySource::probe()));
    // The netlink source never reports the cellular status.
    EXPECT_NE(status.load(), static_cast<int>(NetworkReachabilityStatus::ReachableViaWWAN));
    source.stop();
    source.stop();  // twice is harmless
}

}  // namespace
