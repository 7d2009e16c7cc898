/*
 * Produces MP4 clips by running ffmpeg as a child process into a fresh temporary folder, reading
 * the result back and deleting the folder. movieClip caches each result, failures included, per
 * MovieClipOptions in a map under a mutex, so ffmpeg runs at most once per option set in the
 * process. paddedMovie extends a clip with a trailing free box to reach a wanted size.
 */
#include "Support/CatalogueRoutes/MovieClips.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

// The process environment, handed unchanged to ffmpeg.
extern char** environ;

namespace fixtures {

namespace {

// Runs args[0], searched on PATH, with standard input, output and error on /dev/null; true only
// when the child exits normally with status 0. args is taken by value so data() yields writable
// buffers for argv.
bool runQuietly(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    // A wait interrupted by a signal is retried; any other wait error counts as failure.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<std::string> makeClip(const MovieClipOptions& o) {
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp replaces the trailing XXXXXX in place, so pattern then names the created folder; an
    // unset or empty TMPDIR falls back to /tmp.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/plovix-clip-XXXXXX";
    if (!::mkdtemp(pattern.data())) return std::nullopt;
    const std::string folder = pattern;
    const std::string out = folder + "/clip.mp4";
    const std::string size = std::to_string(o.width) + "x" + std::to_string(o.height);
    const std::string seconds = std::to_string(o.seconds);
    const std::string audio =
        o.tone ? "sine=frequency=440:sample_rate=22050:duration=" + seconds : "anullsrc=r=8000:cl=mono";
    const bool ok = runQuietly({"ffmpeg",     "-nostdin",  "-v",
                                "error",      "-y",        "-f",
                                "lavfi",      "-i",        "testsrc2=size=" + size + ":rate=25:duration=" + seconds,
                                "-f",         "lavfi",     "-i",
                                audio,        "-t",        seconds,
                                "-c:v",       "libx264",   "-preset",
                                "ultrafast",  "-pix_fmt",  "yuv420p",
                                "-c:a",       "aac",       "-b:a",
                                "16k",        "-shortest", "-movflags",
                                "+faststart", out});
    std::optional<std::string> bytes;
    if (ok) {
        std::ifstream in(out, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        // Unreadable or empty output leaves the result empty.
        if (in && !s.str().empty()) bytes = s.str();
    }
    std::error_code ec;
    // The folder is removed whether ffmpeg succeeded or not; removal errors are ignored through
    // ec.
    std::filesystem::remove_all(folder, ec);
    return bytes;
}

}  // namespace

std::optional<std::string> movieClip(const MovieClipOptions& options) {
    static std::mutex mutex;
    static std::map<MovieClipOptions, std::optional<std::string>> clips;
    std::lock_guard lock(mutex);
    auto it = clips.find(options);
    // A failure is cached too, so later calls never retry ffmpeg; the lock is held while ffmpeg
    // runs, so concurrent callers wait.
    if (it == clips.end()) it = clips.emplace(options, makeClip(options)).first;
    return it->second;
}

std::string paddedMovie(std::string mp4, std::size_t size) {
    // The box needs 8 header bytes: a movie within 8 bytes of size, or already larger, is returned
    // unchanged.
    if (mp4.size() + 8 > size) return mp4;
    const std::size_t box = size - mp4.size();
    // The box length must fit its 32-bit size field.
    if (box > 0xFFFFFFFFu) return mp4;
    const auto n = static_cast<std::uint32_t>(box);
    // The box is its big-endian total length, the type "free", then zeros: a 3000-byte movie
    // padded to 3200 gets 8 header bytes and 192 zeros.
    mp4 += static_cast<char>((n >> 24) & 0xFF);
    mp4 += static_cast<char>((n >> 16) & 0xFF);
    mp4 += static_cast<char>((n >> 8) & 0xFF);
    mp4 += static_cast<char>(n & 0xFF);
    mp4 += "free";
    mp4.append(box - 8, '\0');
    return mp4;
}

}  // namespace fixtures
