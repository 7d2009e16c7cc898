// Finding whether the machine has anywhere to play sound.
#include <string>

#include "MediaPlayer/SoundDevice.h"
#include "Support/PlovixTest.h"
#include "Support/TestFiles.h"

class SoundDeviceTest : public PlovixTest {};

// Only the files written here exist in the sandbox; every other path in the table is never
// created.
TEST_F(SoundDeviceTest, ASoundServerAPlaybackDeviceOrAnAlsaConfigurationCounts) {
    const std::string dir = sandbox();
    writeFile(dir + "/run/pulse/native", "");
    writeFile(dir + "/snd-playback/pcmC0D0p", "");
    writeFile(dir + "/snd-capture/pcmC0D0c", "");
    writeFile(dir + "/snd-capture/controlC0", "");
    writeFile(dir + "/asoundrc", "");
    struct Case {
        const char* name;
        detail::SoundPlaces places;
        bool found;
    };
    // "capture device only" points at a folder holding pcmC0D0c and controlC0 and is not found,
    // while the folder holding pcmC0D0p is found. In "server socket" the first listed path is
    // missing and the second exists, so one existing entry suffices. A non-empty first field
    // counts without any file at all.
    const Case cases[] = {
        {"nothing", {}, false},
        {"missing places", {"", {dir + "/none/pulse/native", ""}, dir + "/none", {dir + "/none/.asoundrc"}}, false},
        {"capture device only", {"", {}, dir + "/snd-capture", {}}, false},
        {"named server", {"tcp:127.0.0.1", {}, "", {}}, true},
        {"server socket", {"", {dir + "/none", dir + "/run/pulse/native"}, "", {}}, true},
        {"playback device", {"", {}, dir + "/snd-playback", {}}, true},
        {"alsa configuration", {"", {}, dir + "/snd-capture", {dir + "/asoundrc"}}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(detail::soundDeviceIn(c.places), c.found) << c.name;
}
