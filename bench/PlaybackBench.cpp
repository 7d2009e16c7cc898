// The program playing a 720p and a 1080p stream in its desktop window, against
// mpv (the command-line player) playing the same stream from the same server in
// an X11 window of the same size: CPU and peak memory of each, measured in one
// run on one virtual X server, the two players taking turns. And the idle
// window: how soon its first picture shows, what it holds, what it spends.
//
// Both play with no hardware decoding and the same audio outputs (here, with no
// sound server or card, mpv's null output); mpv draws with its x11 video output
// (software scaling into shared-memory images), as there is no GL. CPU is
// utime + stime from /proc/<pid>/stat over a stretch of steady playback (100%
// is one core); peak memory is VmHWM from /proc/<pid>/status. Rounds:
// $PLOVIX_BENCH_ROUNDS (default 3).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include "BenchSupport.h"
#include "Support/CatalogueRoutes/MovieClips.h"

// Last: Xlib's macros (Success, None, Status) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

// The process's environment, copied into each child's and passed whole to Xvfb.
extern char** environ;

using Clock = std::chrono::steady_clock;

namespace {

constexpr double kWarmUpSeconds = 4;  // launch, the player's library, the first frames
constexpr double kMeasureSeconds = 8;
// Longer than warm-up plus measure (12 s), so a player that exits at the clip's end is still
// running when its measure ends.
constexpr int kClipSeconds = 20;

struct Device {
    const char* name;
    int width, height;  // the window, in pixels (points at scale 1)
};
// Both windows fit the 1200 x 1200 virtual screen.
constexpr Device kDevices[] = {{"iphone", 320, 568}, {"ipad", 768, 1024}};

struct Stream {
    const char* name;
    int width, height;
};
constexpr Stream kStreams[] = {{"720", 1280, 720}, {"1080", 1920, 1080}};

int rounds() {
    const char* v = std::getenv("PLOVIX_BENCH_ROUNDS");
    // An unset, non-numeric or non-positive value gives 3: "5" gives 5, "abc" and "0" give 3.
    const int n = v ? std::atoi(v) : 3;
    return n > 0 ? n : 3;
}

// The first three fields of /proc/loadavg, the 1, 5 and 15 minute load, printed with each result
// to show how busy the machine was.
std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// ---- processes --------------------------------------------------------------

class Process {
public:
    Process(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment) {
        std::vector<std::string> env;
        // Copies the inherited environment except WAYLAND_DISPLAY and any variable an extra entry
        // sets, then appends the extras, so "DISPLAY=:5" replaces an inherited "DISPLAY=:0"
        // without a duplicate; the prefix keeps its '=' so DISPLAYX is kept.
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            bool replaced = entry.rfind("WAYLAND_DISPLAY=", 0) == 0;
            for (const auto& extra : extraEnvironment)
                replaced = replaced || entry.rfind(extra.substr(0, extra.find('=') + 1), 0) == 0;
            if (!replaced) env.push_back(entry);
        }
        env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
        // The pointers point into args and env, which outlive the spawn call.
        std::vector<char*> argv, envp;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard streams go to /dev/null so its output does not mix with the
        // benchmark's.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // Taken just before the spawn, so measure's warm-up counts from the launch.
        started = Clock::now();
        // A failed spawn leaves pid at -1, which stop and running treat as nothing to do.
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process() { stop(); }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    void stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        // Gives the process up to 500 checks 10 ms apart, about 5 s, to exit on SIGTERM before
        // SIGKILL; each path reaps it and sets pid to -1, so the destructor's second stop does
        // nothing.
        for (int i = 0; i < 500; ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    // WNOHANG returns 0 while the child lives; once it has exited this call reaps it and answers
    // false.
    bool running() const { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

    // Seconds of CPU (user + system) so far.
    double cpuSeconds() const {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The command name in parentheses may itself hold spaces or ')', so the fields are counted
        // from the last ')'; skipping ") " lands on field 3.
        const auto close = stat.rfind(')');
        if (close == std::string::npos) return 0;
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        // Fields 3 onwards; utime and stime are the 14th and 15th.
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) utime = std::stoull(field);
            if (i == 15) stime = std::stoull(field);
        }
        // Ticks to seconds: 250 ticks at 100 ticks a second are 2.5 s.
        return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    // A line of /proc/<pid>/status, in MB ("VmHWM", "VmRSS").
    double statusMB(const std::string& key) const {
        std::ifstream in("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(in, line))
            if (line.rfind(key + ":", 0) == 0) return std::atof(line.c_str() + key.size() + 1) / 1024.0;
        return 0;
    }

    pid_t pid = -1;
    Clock::time_point started;
};

void sleepSeconds(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

// CPU (% of one core) over a stretch that starts once the process has run
// warmUp seconds; peak memory at its end.
struct Usage {
    double cpu = 0, peakMB = 0;
    bool ok = false;
};

Usage measure(Process& p, double warmUp, double seconds) {
    Usage u;
    const double waited = std::chrono::duration<double>(Clock::now() - p.started).count();
    // Waits until warmUp seconds after the launch, not after this call, and not at all if that
    // time has passed.
    sleepSeconds(std::max(0.0, warmUp - waited));
    const double cpu0 = p.cpuSeconds();
    const auto t0 = Clock::now();
    sleepSeconds(seconds);
    const double cpu1 = p.cpuSeconds();
    const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    // Uses the measured elapsed time, not the requested one, so oversleeping does not inflate the
    // figure: 4 s of CPU over 8 s is 50%, two busy cores give 200%.
    u.cpu = 100 * (cpu1 - cpu0) / elapsed;
    u.peakMB = p.statusMB("VmHWM");
    // False if the player exited during the stretch, which BM_Playback reports as an error.
    u.ok = p.running();
    return u;
}

// ---- the virtual display ----------------------------------------------------

class VirtualScreen {
public:
    VirtualScreen() {
        int fds[2];
        if (pipe(fds) != 0) return;
        // The read end is closed on exec so Xvfb does not inherit it; only the write end is passed
        // through -displayfd.
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb",         "-displayfd", fd.c_str(), "-screen", "0",
                              "1200x1200x24", "-nolisten",  "tcp",      nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&_pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) _pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's write end closed, the read sees end of file if Xvfb dies without
        // writing.
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        // Xvfb writes its display number and a newline once it accepts clients; each byte is
        // awaited up to 20 s, and a timeout or error leaves the number short or empty.
        while (_pid > 0 && poll(&p, 1, 20000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        // No number leaves the name empty and no display opened, so ok() is false and World
        // reports no Xvfb.
        if (!number.empty()) _name = ":" + number;
        if (!_name.empty()) _display = XOpenDisplay(_name.c_str());
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // windows come and go
    }
    ~VirtualScreen() {
        // The connection is closed before the server is stopped.
        if (_display) XCloseDisplay(_display);
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
        }
    }
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    const std::string& name() const { return _name; }
    bool ok() const { return _display != nullptr; }

    // The viewable top-level window of a process (by _NET_WM_PID), if any.
    std::optional<Window> windowOf(pid_t pid) {
        const Atom wmPid = XInternAtom(_display, "_NET_WM_PID", False);
        Window root = DefaultRootWindow(_display), parent = 0, *children = nullptr;
        unsigned count = 0;
        std::optional<Window> found;
        // Only the root's direct children are searched, the top-level windows unless a window
        // manager reparents them.
        if (!XQueryTree(_display, root, &root, &parent, &children, &count)) return found;
        for (unsigned i = 0; i < count && !found; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            // Reads one 32-bit item; Xlib returns format-32 data as unsigned long, hence the cast.
            if (XGetWindowProperty(_display, children[i], wmPid, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                   &after, &data) == Success &&
                data && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid) {
                XWindowAttributes a;
                // Only a mapped, viewable window counts, so one created but not yet shown is not
                // found.
                if (XGetWindowAttributes(_display, children[i], &a) && a.map_state == IsViewable) found = children[i];
            }
            if (data) XFree(data);
        }
        if (children) XFree(children);
        return found;
    }

    std::pair<int, int> size(Window w) {
        // Zeroed so a failed query gives 0 x 0, which showsPicture treats as no picture.
        XWindowAttributes a{};
        XGetWindowAttributes(_display, w, &a);
        return {a.width, a.height};
    }

    // Whether the window shows a picture: more than one colour in it.
    bool showsPicture(Window w) {
        const auto [width, height] = size(w);
        if (width <= 0 || height <= 0) return false;
        XImage* image = XGetImage(_display, w, 0, 0, width, height, AllPlanes, ZPixmap);
        if (!image) return false;
        const unsigned long first = XGetPixel(image, 0, 0);
        bool more = false;
        // Every second pixel of every second row is compared with the top-left one, so a window of
        // one colour, such as a bare background, answers false.
        for (int y = 0; y < height && !more; y += 2)
            for (int x = 0; x < width && !more; x += 2) more = XGetPixel(image, x, y) != first;
        XDestroyImage(image);
        return more;
    }

private:
    pid_t _pid = -1;
    std::string _name;
    Display* _display = nullptr;
};

// ---- the run ----------------------------------------------------------------

struct World {
    // Members are built in the order listed, so Xvfb starts first and stops last, after the server
    // thread is joined.
    VirtualScreen screen;
    Scratch scratch{"plovix-playback-bench"};
    httplib::Server server;
    std::thread serving;
    int port = 0;
    std::string program;
    // The players' runtime folder: the sound library's client (mpv's pulse
    // output) leaves its folder there, not in /tmp with a link in the home.
    std::string runtime;
    std::map<std::string, std::string> clips;  // by stream name
    bool ready = false;
    std::string whyNot;

    World() {
        runtime = scratch.path() + "/runtime";
        std::filesystem::create_directory(runtime);
        // Owner-only access (0700), as the XDG runtime folder requires.
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        // The program beside the benchmark's folder: /build/bench/PlaybackBench gives
        // /build/plovix.
        program = (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "plovix").string();
        if (!std::filesystem::exists(program)) {
            whyNot = "no program at " + program;
            return;
        }
        if (!screen.ok()) {
            whyNot = "no Xvfb";
            return;
        }
        for (const auto& s : kStreams) {
            auto clip = fixtures::movieClip({kClipSeconds, s.width, s.height, true});
            if (!clip) {
                whyNot = "no ffmpeg";
                return;
            }
            clips[s.name] = std::move(*clip);
        }
        for (const auto& [name, bytes] : clips) {
            // The handler refers to the map's string, which stays put as clips is not changed
            // after this.
            server.Get("/" + name + ".mp4", [&bytes = bytes](const httplib::Request&, httplib::Response& res) {
                res.set_content(bytes, "video/mp4");
            });
        }
        port = server.bind_to_any_port("127.0.0.1");
        serving = std::thread([this] { server.listen_after_bind(); });
        // A failed bind leaves port not positive and the World not ready, though the serving
        // thread is still started and joined at the end.
        ready = port > 0;
    }
    ~World() {
        server.stop();
        if (serving.joinable()) serving.join();
    }

    std::string url(const std::string& stream) const {
        return "http://127.0.0.1:" + std::to_string(port) + "/" + stream + ".mp4";
    }
    // Both players get the virtual screen and the runtime folder, replacing what they would
    // inherit.
    std::vector<std::string> environment() const { return {"DISPLAY=" + screen.name(), "XDG_RUNTIME_DIR=" + runtime}; }

    // One sandbox per device: every start after the first is a warm one.
    std::unique_ptr<Process> startProgram(const Device& d, const std::string& address) {
        const std::string sandbox = scratch.path() + "/sandbox-" + d.name;
        std::vector<std::string> args{program, "--sandbox", sandbox, "--device", d.name};
        // An empty address starts the idle window without --play.
        if (!address.empty()) args.insert(args.end(), {"--play", address});
        return std::make_unique<Process>(args, environment());
    }
    std::unique_ptr<Process> startMPV(const Device& d, const std::string& address) {
        const std::string geometry = std::to_string(d.width) + "x" + std::to_string(d.height);
        // Ignores any user config, forces software decoding, and keeps the window at the device's
        // size, e.g. 320x568, whatever the video's aspect; audio tries pulse, then alsa, then
        // null.
        return std::make_unique<Process>(
            std::vector<std::string>{"mpv", "--no-config", "--vo=x11", "--ao=pulse,alsa,null", "--hwdec=no",
                                     "--geometry=" + geometry, "--no-keepaspect-window", "--osc=no", "--no-terminal",
                                     "--input-default-bindings=no", "--idle=no", address},
            environment());
    }
};

// Made on first use; its server, Xvfb and files go at the exit.
World& world() {
    // Built on the first benchmark that needs it and shared by all after.
    static World w;
    return w;
}

void BM_Playback(benchmark::State& state, const Device& device, const Stream& stream) {
    auto& w = world();
    if (!w.ready) {
        state.SkipWithError(w.whyNot.c_str());
        return;
    }
    std::vector<Usage> ours, theirs;
    std::string sizes;
    for (auto _ : state) {
        for (int r = 0; r < rounds(); ++r) {
            // Taking turns, each first every other round.
            for (int turn = 0; turn < 2; ++turn) {
                // Round 0 runs the program first and round 1 runs mpv first: at r = 1, turn 0,
                // (true) == (false) is false, so mpv.
                const bool program = (turn == 0) == (r % 2 == 0);
                auto p = program ? w.startProgram(device, w.url(stream.name)) : w.startMPV(device, w.url(stream.name));
                auto usage = measure(*p, kWarmUpSeconds, kMeasureSeconds);
                // Looked up after the measure while the player still runs; sizes are kept only
                // from round 0.
                if (auto win = w.screen.windowOf(p->pid); win && r == 0) {
                    const auto [ww, wh] = w.screen.size(*win);
                    sizes +=
                        std::string(program ? " plovix " : " mpv ") + std::to_string(ww) + "x" + std::to_string(wh);
                }
                p->stop();
                (program ? ours : theirs).push_back(usage);
            }
        }
        // Manual time of a fixed 1 s: the reported time means nothing, the counters carry the
        // results.
        state.SetIterationTime(1);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        // The upper middle for an even count: of four values, the third smallest.
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    std::vector<double> cpuOurs, cpuTheirs, ratios, peakOurs, peakTheirs;
    bool allOk = true;
    for (std::size_t i = 0; i < ours.size() && i < theirs.size(); ++i) {
        cpuOurs.push_back(ours[i].cpu);
        cpuTheirs.push_back(theirs[i].cpu);
        // A round where mpv used no CPU gives a ratio of 0 rather than a division by zero.
        ratios.push_back(theirs[i].cpu > 0 ? ours[i].cpu / theirs[i].cpu : 0);
        peakOurs.push_back(ours[i].peakMB);
        peakTheirs.push_back(theirs[i].peakMB);
        allOk = allOk && ours[i].ok && theirs[i].ok;
    }
    // Marks the run as failed but still sets the counters and prints the rounds.
    if (!allOk) state.SkipWithError("a player ended before its measurement did");
    state.counters["plovix_cpu_pct"] = median(cpuOurs);
    state.counters["mpv_cpu_pct"] = median(cpuTheirs);
    state.counters["cpu_ratio"] = median(ratios);
    state.counters["plovix_peak_MB"] = median(peakOurs);
    state.counters["mpv_peak_MB"] = median(peakTheirs);
    // A difference of medians, not the median of each round's difference.
    state.counters["peak_over_mpv_MB"] = median(peakOurs) - median(peakTheirs);
    std::string rows;
    for (std::size_t i = 0; i < ratios.size(); ++i) {
        char line[160];
        std::snprintf(line, sizeof line, "    round %zu: plovix %5.1f%% %6.1f MB   mpv %5.1f%% %6.1f MB   ratio %.2f\n",
                      i + 1, cpuOurs[i], peakOurs[i], cpuTheirs[i], peakTheirs[i], ratios[i]);
        rows += line;
    }
    std::fprintf(stderr, "%s %sp (windows:%s), load %s\n%s", device.name, stream.name, sizes.c_str(),
                 loadAverage().c_str(), rows.c_str());
}

// The window with nothing playing: its first picture, resident memory and CPU.
void BM_IdleWindow(benchmark::State& state, const Device& device) {
    auto& w = world();
    if (!w.ready) {
        state.SkipWithError(w.whyNot.c_str());
        return;
    }
    std::vector<double> first, resident, cpu;
    for (auto _ : state) {
        // A first start (the sandbox laid out) is not counted.
        for (int r = -1; r < rounds(); ++r) {
            auto p = w.startProgram(device, "");
            double shown = -1;
            // Polls every 2 ms for up to 20 s; shown stays -1 if no picture appeared or the
            // process ended.
            while (p->running() && shown < 0) {
                const double t = std::chrono::duration<double>(Clock::now() - p->started).count();
                if (t > 20) break;
                if (auto win = w.screen.windowOf(p->pid); win && w.screen.showsPicture(*win)) shown = t;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            if (r < 0) continue;
            // After the first picture, waits until 3 s from launch and then takes 10 s of CPU.
            auto usage = measure(*p, 3, 10);
            first.push_back(shown);
            // Resident size at the end of the stretch, not the peak.
            resident.push_back(p->statusMB("VmRSS"));
            cpu.push_back(usage.cpu);
            p->stop();
        }
        state.SetIterationTime(1);
    }
    // Each list is sorted on its own, so the medians need not come from one round and the printed
    // values are in sorted order, not round order.
    std::sort(first.begin(), first.end());
    std::sort(resident.begin(), resident.end());
    std::sort(cpu.begin(), cpu.end());
    state.counters["first_frame_s"] = first[first.size() / 2];
    state.counters["idle_rss_MB"] = resident[resident.size() / 2];
    state.counters["idle_cpu_pct"] = cpu[cpu.size() / 2];
    std::fprintf(stderr, "%s idle window, load %s: first frame", device.name, loadAverage().c_str());
    for (double f : first) std::fprintf(stderr, " %.2f s", f);
    std::fprintf(stderr, "; resident");
    for (double m : resident) std::fprintf(stderr, " %.1f MB", m);
    std::fprintf(stderr, "; CPU");
    for (double c : cpu) std::fprintf(stderr, " %.2f%%", c);
    std::fprintf(stderr, "\n");
}

// Runs during static initialisation, before BENCHMARK_MAIN's main, registering names such as
// "BM_IdleWindow/iphone" and "BM_Playback/ipad/1080p", each run once with manual time.
const bool kRegistered = [] {
    for (const auto& d : kDevices) {
        benchmark::RegisterBenchmark((std::string("BM_IdleWindow/") + d.name).c_str(), BM_IdleWindow, d)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
        for (const auto& s : kStreams)
            benchmark::RegisterBenchmark((std::string("BM_Playback/") + d.name + "/" + s.name + "p").c_str(),
                                         BM_Playback, d, s)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kSecond);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
