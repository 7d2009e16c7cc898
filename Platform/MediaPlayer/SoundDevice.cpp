/*
 * Decides whether sound has anywhere to go. machineSoundPlaces gathers candidate places from the
 * environment, soundDeviceIn checks them in order (a named server, server sockets, ALSA
 * configurations, then a scan of the device folder), and soundDeviceAvailable runs that check once
 * per process and keeps the answer.
 */
#include "MediaPlayer/SoundDevice.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "Foundation/NSLog.h"

namespace detail {

namespace {
// An unset variable reads as empty, which the callers below treat as "not given".
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// pcmC0D0p: card 0, device 0, playback (a final c is a capture device).
bool hasPlaybackDevice(const std::string& folder) {
    std::error_code ec;
    // A folder that cannot be opened or read ends the scan with false; errors go into ec and never
    // throw.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // "pcmC0D0p" matches; "pcmC0D0c" (capture) and "controlC0" do not.
        if (name.starts_with("pcmC") && name.ends_with("p")) return true;
    }
    return false;
}
}  // namespace

bool soundDeviceIn(const SoundPlaces& places) {
    // A named server counts as it is, without checking that it answers.
    if (!places.namedServer.empty()) return true;
    std::error_code ec;
    // An error from exists() reads as absent. Empty entries are skipped, such as the .asoundrc
    // entry when HOME is unset.
    for (const auto& socket : places.serverSockets)
        if (!socket.empty() && std::filesystem::exists(socket, ec)) return true;
    for (const auto& config : places.alsaConfigs)
        if (!config.empty() && std::filesystem::exists(config, ec)) return true;
    return !places.alsaDevices.empty() && hasPlaybackDevice(places.alsaDevices);
}

SoundPlaces machineSoundPlaces() {
    SoundPlaces places;
    places.namedServer = environment("PULSE_SERVER");
    std::string runtime = environment("XDG_RUNTIME_DIR");
    // Without XDG_RUNTIME_DIR the per-user runtime folder is assumed: uid 1000 gives
    // "/run/user/1000".
    if (runtime.empty()) runtime = "/run/user/" + std::to_string(getuid());
    places.serverSockets = {runtime + "/pulse/native", "/run/pulse/native"};
    places.alsaDevices = "/dev/snd";
    const std::string home = environment("HOME");
    places.alsaConfigs = {home.empty() ? "" : home + "/.asoundrc", "/etc/asound.conf"};
    return places;
}

bool soundDeviceAvailable() {
    // A function-local static is initialised once, even with callers on several threads. Later
    // calls return the kept answer, so a device added afterwards is not seen.
    static const bool available = [] {
        const bool found = soundDeviceIn(machineSoundPlaces());
        if (!found) PLog("MPMoviePlayerController", "No sound device: videos play without sound");
        return found;
    }();
    return available;
}

}  // namespace detail
