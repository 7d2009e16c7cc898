// The program: starts the platform application (launch, then activation) and
// runs the main run loop until Ctrl-C, SIGTERM or --run-for. SIGUSR1 stands in
// for a return from the background: foreground, then activation again.
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "AppDelegate.h"
#include "Constants/ServerConstants.h"
#include "Controllers/Parent/DrawerControllerExtended.h"
#include "CoreData/MagicalRecord.h"
#include "DisplayRunner.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/Singleton.h"
#include "Helpers/LinkFormatter.h"
#include "Managers/NotificationsManager.h"
#include "MediaPlayer/MPMoviePlayerController.h"
#include "Network/URLUtilities.h"
#include "Player/VideoPlayerViewController.h"
#include "ProgramOptions.h"
#include "Services/Ads/AdServer.h"
#include "Services/Trailers/VideoPageStreamResolver.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIWindow.h"

namespace {
void onStopSignal(int) { NSRunLoop::requestStopFromSignal(); }

// SIGUSR1 is blocked in every thread and taken by this one, which hands the
// return to the foreground to the main run loop. It ends before the program
// takes the application down.
class ForegroundListener {
public:
    ForegroundListener() : _thread([this] { listen(); }) {}
    ~ForegroundListener() { stop(); }
    ForegroundListener(const ForegroundListener&) = delete;
    ForegroundListener& operator=(const ForegroundListener&) = delete;

    void stop() {
        if (!_thread.joinable()) return;
        _stopping = true;
        pthread_kill(_thread.native_handle(), SIGUSR1);
        _thread.join();
    }

private:
    void listen() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGUSR1);
        int signal = 0;
        while (sigwait(&set, &signal) == 0 && !_stopping) {
            NSRunLoop::mainRunLoop().post([] {
                auto app = UIApplication::sharedApplication();
                app->enterBackground();
                app->enterForeground();
            });
        }
    }

    std::atomic<bool> _stopping{false};
    std::thread _thread;
};
}  // namespace

int main(int argc, char** argv) {
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &usr1, nullptr);

    std::string error;
    auto options = ProgramOptions::parse(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "plovix: %s\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::cout << ProgramOptions::usage();
        return 0;
    }

    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    const std::string sandbox = options->sandbox.empty() ? NSFileManager::defaultSandboxRoot() : options->sandbox;
    std::string playTarget;
    if (!options->play.empty()) {
        auto target = options->playTarget(sandbox, error);
        if (!target) {
            std::fprintf(stderr, "plovix: %s\n", error.c_str());
            return 2;
        }
        playTarget = *target;
    }
    // Said in full once written: a relative name is relative to where the program started.
    if (!options->snapshot.empty()) {
        std::error_code ec;
        const auto path = std::filesystem::absolute(options->snapshot, ec);
        if (!ec) options->snapshot = path.string();
    }

    NSFileManager::setSandboxRoot(sandbox);
    if (!options->server.empty()) {
        setServerOverride(options->server);
        // The catalogue server also serves the embed pages and trailer pages,
        // unless a video host of its own is named.
        auto parts = URLParse(options->server);
        if (parts && !std::getenv("PLOVIX_VIDEO_HOST"))
            LinkFormatter::setVideoHost(parts->host + (parts->port ? ":" + std::to_string(*parts->port) : ""));
        VideoPageStreamResolver::setHostOverride(options->server);
        // ... and the ad creatives.
        AdServer::setAdHost(options->server);
    }
    if (!serverOverride())
        PLog("Plovix", "No catalogue server is set (--server URL or $PLOVIX_SERVER): running offline");
    // The program plays sound and shows the picture.
    MPMoviePlayerController::setOutputs({true, true});
    if (auto device = UIDeviceSettings::fromOptions(options->device, options->orientation, error))
        UIDevice::configure(*device);

    // A snapshot, a desktop window or headless; the device comes before the launch.
    DisplayRunner display(*options);
    display.configureDevice();

    auto& loop = NSRunLoop::mainRunLoop();
    ForegroundListener foregroundListener;
    auto delegate = std::make_shared<AppDelegate>();
    UIApplication::sharedApplication()->launch(delegate);
    if (options->openMenu) delegate->drawerController()->openDrawerSide(MMDrawerSideLeft, false);
    if (!playTarget.empty()) {
        // Once the shell stands: the player screen over the window's root.
        loop.scheduleAfter(0.5, [delegate, address = playTarget] {
            auto root = delegate->window() ? delegate->window()->rootViewController() : nullptr;
            if (!root) return;
            auto player = std::make_shared<VideoPlayerViewController>();
            root->presentViewController(player, true);
            player->playVideoWithURL(address, URLIsHTTP(address), 0, false, false);
        });
    }
    if (options->runFor) loop.scheduleAfter(*options->runFor, [&loop] { loop.stop(); });
    display.start();
    loop.run();
    foregroundListener.stop();

    // Free the application while the platform it observes still stands, and
    // close the store cleanly.
    UIApplication::sharedApplication()->setDelegate(nullptr);
    // A catalogue import under way is given up: the store keeps what earlier
    // saves wrote, and the next start imports the archive again.
    MagicalRecord::abandonSavesForExit();
    dispatchWaitForGlobalQueueIdle();
    NotificationsManager::waitForPendingWrites();
    resetAllSingletons();
    MagicalRecord::cleanUp();
    return display.exitCode();
}
