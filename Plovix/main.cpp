// The program: starts the platform application and runs the main run loop
// until Ctrl-C, SIGTERM or --run-for.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "Foundation/NSFileManager.h"
#include "Foundation/NSRunLoop.h"
#include "DisplayRunner.h"
#include "ProgramOptions.h"

namespace {
void onStopSignal(int) { NSRunLoop::requestStopFromSignal(); }
}  // namespace

int main(int argc, char** argv) {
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

    NSFileManager::setSandboxRoot(options->sandbox.empty() ? NSFileManager::defaultSandboxRoot() : options->sandbox);

    // A snapshot, a desktop window or headless; the device comes before the launch.
    DisplayRunner display(*options);
    display.configureDevice();

    auto& loop = NSRunLoop::mainRunLoop();
    if (options->runFor) loop.scheduleAfter(*options->runFor, [&loop] { loop.stop(); });
    display.start();
    loop.run();
    return display.exitCode();
}
