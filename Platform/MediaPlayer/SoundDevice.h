#pragma once
// Whether the machine has anywhere to send sound. Without it the sound library
// prints a screenful of errors for every movie, so the player then asks for no
// audio output and says once that videos play without sound.
#include <string>
#include <vector>

namespace detail {

// Where sound can go: a sound server (PulseAudio, or PipeWire speaking its
// protocol) named or listening on one of the sockets, or an ALSA playback
// device. An ALSA configuration may send it anywhere, so one counts too.
struct SoundPlaces {
    std::string namedServer;                 // $PULSE_SERVER
    std::vector<std::string> serverSockets;  // <runtime folder>/pulse/native and the system one
    std::string alsaDevices;                 // /dev/snd, holding pcmC<card>D<device>p
    std::vector<std::string> alsaConfigs;    // ~/.asoundrc, /etc/asound.conf
};
bool soundDeviceIn(const SoundPlaces& places);

// This machine's places, from its environment.
SoundPlaces machineSoundPlaces();

// The machine's answer, found on the first call (from any thread); when there
// is no device the first call logs one line saying so.
bool soundDeviceAvailable();

}  // namespace detail
