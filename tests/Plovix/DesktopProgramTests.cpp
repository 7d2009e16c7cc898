// The program in its desktop window on a virtual X server, as a process of
// its own: what it maps while it shows a movie. Skipped where Xvfb is missing.
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "Support/CatalogueRoutes/MovieClips.h"
#include "Support/ChildProcess.h"
#include "Support/PlovixTest.h"
#include "Support/TestFiles.h"
#include "Support/VirtualDisplay.h"

namespace {

// The shared objects a process maps, one path a line.
std::string mappedFiles(pid_t pid) { return readFile("/proc/" + std::to_string(pid) + "/maps"); }

// Waits (real time, up to seconds) until the process maps a file whose path holds name.
bool waitForMapping(pid_t pid, const std::string& name, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (mappedFiles(pid).find(name) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace

class DesktopProgramTest : public PlovixTest {};

// The window is a software picture end to end: neither the window nor the
// player's frames bring a GL driver (Mesa's software rasteriser, its JIT)
// into the process.
TEST_F(DesktopProgramTest, TheWindowPlayingAMovieMapsNoGLDriver) {
    VirtualDisplay xvfb;
    if (xvfb.display().empty()) GTEST_SKIP() << "no Xvfb here";
    useDisplay(xvfb);
    auto clip = fixtures::movieClip({4, 320, 180, false});
    if (!clip) GTEST_SKIP() << "no ffmpeg here";
    const std::string movie = sandbox() + "/dev/clip.mp4";
    writeFile(movie, *clip);

    ChildProcess::Options options;
    options.out = options.err = ChildProcess::Stream::Discard;
    // The desktop's libraries (the session bus) keep allocations past their
    // unloading, as in DesktopLeaksIgnored.
    options.environment = {"LSAN_OPTIONS=detect_leaks=0"};
    ChildProcess program(programUnderTest(), {"--sandbox", sandbox() + "/dev", "--play", movie, "--run-for", "30"},
                         options);
    ASSERT_TRUE(program.started());
    // The window opens before the player, which opens libmpv.
    ASSERT_TRUE(waitForMapping(program.pid(), "libSDL2", 60));
    ASSERT_TRUE(waitForMapping(program.pid(), "libmpv", 60)) << mappedFiles(program.pid());
    // A while of frames drawn into the window.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const std::string maps = mappedFiles(program.pid());
    for (const char* driver : {"_dri.so", "libGLX_mesa", "libEGL_mesa", "libgallium", "libLLVM", "libvulkan_"})
        EXPECT_EQ(maps.find(driver), std::string::npos) << driver << " is mapped";
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(30), 0);
}
