/*
 * Checks what a simulated application restart drops and what it keeps. Four GlobalStateReset hooks
 * record into heard() which reset stages ran, but only while a test listens. The Older and Newer
 * singletons record their destruction, and Older's destructor asks for a Newer again. From that
 * log the tests fix the order: singletons newest first, then the stages, with the settings stage
 * run only by resetGlobalState. Other tests check that a restart empties queued work, observers,
 * the keyboard and nibs, runs dispatch_once blocks again and cancels HTTP transfers, while the
 * device, clock, URL seam and user defaults survive.
 */
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Dispatch.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/Singleton.h"
#include "Network/HTTPClient.h"
#include "Network/URLOpener.h"
#include "Support/FixtureServer.h"
#include "Support/PlovixTest.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UINib.h"

namespace {

// What the resets below did, while a test listens.
std::vector<std::string>& heard() {
    // Function-local, so it is built on first use, before any hook or destructor writes to it.
    static std::vector<std::string> h;
    return h;
}
// Off except between listen() and TearDown, so resets the fixture runs on its own are not
// recorded.
bool gListening = false;
void hear(const std::string& what) {
    if (gListening) heard().push_back(what);
}

// One hook per stage; each only records its stage's name.
const GlobalStateReset kHearSettings(ResetStage::Settings, [] { hear("settings"); });
const GlobalStateReset kHearState(ResetStage::State, [] { hear("state"); });
const GlobalStateReset kHearMainLoop(ResetStage::MainLoop, [] { hear("main loop"); });
const GlobalStateReset kHearThreads(ResetStage::Threads, [] { hear("threads"); });

struct Newer;
// Its destructor reaches a singleton made after it, which is gone by then.
struct Older {
    ~Older();
};
struct Newer {
    ~Newer() { hear("newer"); }
};
Older::~Older() {
    hear("older");
    // Creates a new Newer after the first is already destroyed, and the reset must then drop it in
    // a further round.
    SharedInstance<Newer>::get();
}

class GlobalStateTest : public PlovixTest {
protected:
    void TearDown() override {
        // Stops listening before the base teardown, so nothing that teardown does lands in the
        // log.
        gListening = false;
        heard().clear();
        PlovixTest::TearDown();
    }
    static void listen() {
        heard().clear();
        gListening = true;
    }
};

}  // namespace

TEST_F(GlobalStateTest, ARestartDropsSingletonsNewestFirstThenRunsTheStagesAndKeepsTheSettings) {
    SharedInstance<Older>::get();
    SharedInstance<Newer>::get();
    listen();
    resetAllSingletons();
    // The Newer made again by Older's destructor goes in a second round.
    EXPECT_EQ(heard(), (std::vector<std::string>{"newer", "older", "threads", "main loop", "state", "newer", "threads",
                                                 "main loop", "state"}));
    listen();
    // Unlike resetAllSingletons, this also runs the settings stage, and runs it last.
    resetGlobalState();
    EXPECT_EQ(heard(), (std::vector<std::string>{"threads", "main loop", "state", "settings"}));
}

TEST_F(GlobalStateTest, ASingletonIsNewAfterARestart) {
    auto first = SharedInstance<Newer>::get();
    EXPECT_EQ(SharedInstance<Newer>::get(), first);
    restart();
    EXPECT_NE(SharedInstance<Newer>::get(), first);
}

TEST_F(GlobalStateTest, ARestartEmptiesTheApplicationsStateAndKeepsTheWorld) {
    bool ran = false;
    NSRunLoop::mainRunLoop().post([&] { ran = true; });
    NSRunLoop::mainRunLoop().scheduleAfter(1, [&] { ran = true; });
    int heardNotes = 0;
    // Keyed by the fixture object; after the restart the note posted below must reach no one.
    NSNotificationCenter::defaultCenter().addObserver(this, "kNote", nullptr, [&](const auto&) { ++heardNotes; });
    UIKeyboard::show();
    UINib::registerNib("SomeNib", [](const auto&) { return UINib::Contents{}; });
    UIDevice::configure(UIDeviceSettings::iPad());
    const double now = clock().now();

    restart();
    // Two seconds would pass the one-second timer if it had survived.
    advance(2);
    NSNotificationCenter::defaultCenter().postNotificationName("kNote");
    EXPECT_FALSE(ran);
    EXPECT_EQ(heardNotes, 0);
    EXPECT_FALSE(UIKeyboard::isVisible());
    EXPECT_FALSE(UINib::hasNib("SomeNib"));
    // The device, the clock and the test's seams outlast the application.
    EXPECT_EQ(UIDevice::currentDevice()->userInterfaceIdiom(), UIUserInterfaceIdiomPad);
    EXPECT_DOUBLE_EQ(clock().now(), now + 2);
    EXPECT_TRUE(URLOpener::openURL("http://example.invalid/"));
    EXPECT_EQ(URLOpener::openedURLs(), std::vector<std::string>{"http://example.invalid/"});
}

TEST_F(GlobalStateTest, TheUserDefaultsAreReadAgainFromTheirFile) {
    NSUserDefaults::standardUserDefaults().setString("kept", "key");
    restart();
    EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey("key"), "kept");
}

TEST_F(GlobalStateTest, OnceOnlyStepsRunAgainAfterAReset) {
    static dispatch_once_t once;
    int runs = 0;
    for (int i = 0; i < 2; ++i) dispatch_once(&once, [&] { ++runs; });
    EXPECT_EQ(runs, 1);
    restart();
    for (int i = 0; i < 2; ++i) dispatch_once(&once, [&] { ++runs; });
    EXPECT_EQ(runs, 2);
}

TEST_F(GlobalStateTest, ARestartCancelsTransfersInFlightAndTheirCompletionsNeverRun) {
    FixtureServer server;
    std::atomic<bool> release{false};
    server.route("GET", "/slow", [&](const FixtureServer::Request&) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!release && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return FixtureServer::Response::text("late");
    });
    bool completed = false;
    auto client = HTTPClient::clientWithBaseURL(server.baseURL());
    // Completes on the main queue; that completion must never run once the restart has happened.
    client->GET("/slow", nullptr, [&](const HTTPResult&) { completed = true; });
    // One that answers on a worker shows how the transfer ended.
    std::optional<NSError> workerError;
    auto workerClient = HTTPClient::clientWithBaseURL(server.baseURL());
    workerClient->setCompletionQueue(dispatch_get_global_queue());
    workerClient->GET("/slow", nullptr, [&](const HTTPResult& result) { workerError = result.error; });
    // The first transfers of a process start slowly under ThreadSanitizer.
    ASSERT_TRUE(server.waitForRequests("/slow", 2, 30));

    // Both requests are still held inside the route handler at this point.
    restart();
    EXPECT_EQ(HTTPClientActiveTransferCount(), 0u);
    ASSERT_TRUE(workerError);
    EXPECT_EQ(workerError->code, NSURLErrorCancelled);
    // Lets the handler return so the server can shut down.
    release = true;
    // Runs anything a late completion could have queued, before checking that none ran.
    drainMainQueue();
    EXPECT_FALSE(completed);
}
