// What a catalogue update costs, each run in a fresh process: the time from
// the request to the end of the import, the peak and the remaining resident
// memory, the longest wait of the main thread (a watchdog pings the run loop
// every millisecond), and how soon the program ends on SIGTERM during an
// import. The floor is curl + unzip + a plain SQLite load of the same rows in
// one transaction. The catalogue server runs as a process of its own
// (tools/fixture_server), so its copy of the catalogue is not counted.
//
// Argument 1: the real catalogue's size (24,000 titles); 10: ten times that.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "CoreData/MagicalRecord.h"
#include "CoreData/PlovixStore.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSUserDefaults.h"
#include "Managers/SettingsManager.h"
#include "Managers/UpdatesManager.h"
#include "RawCatalogueLoad.h"

using SteadyClock = std::chrono::steady_clock;

namespace {

double secondsSince(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

std::string buildFolder() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path().string();
}

// A child process with its standard output (and error, when asked) read
// through a pipe.
struct Child {
    pid_t pid = -1;
    int out = -1;

    static Child spawn(const std::vector<std::string>& args, bool withStderr) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return {};
        pid_t pid = fork();
        if (pid == 0) {
            dup2(fds[1], STDOUT_FILENO);
            if (withStderr)
                dup2(fds[1], STDERR_FILENO);
            else if (int null = open("/dev/null", O_WRONLY); null >= 0)
                dup2(null, STDERR_FILENO);
            std::vector<char*> argv;
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
            return {};
        }
        return {pid, fds[0]};
    }

    // Reads until a line containing `marker` (or the end); false on a time-out.
    bool readUntil(const std::string& marker, double timeout, std::string* text = nullptr) {
        std::string buffer;
        const auto start = SteadyClock::now();
        char chunk[4096];
        while (secondsSince(start) < timeout) {
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = read(out, chunk, sizeof chunk);
            if (n <= 0) break;
            buffer.append(chunk, static_cast<std::size_t>(n));
            if (buffer.find(marker) != std::string::npos) {
                if (text) *text = buffer;
                return true;
            }
        }
        if (text) *text = buffer;
        return false;
    }

    // Drains the pipe to its end, then reaps the process; the exit status.
    int wait() {
        char chunk[4096];
        while (read(out, chunk, sizeof chunk) > 0) {
        }
        close(out);
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }
};

// A generated catalogue served by tools/fixture_server until the benchmark ends.
struct ServedCatalogue {
    std::unique_ptr<Scratch> folder;
    Child server;
    std::string url;
    int titles = 0;
};

std::map<int, ServedCatalogue>& servedCatalogues() {
    static std::map<int, ServedCatalogue> served;
    return served;
}

const ServedCatalogue* served(int scale) {
    auto& all = servedCatalogues();
    if (auto it = all.find(scale); it != all.end()) return &it->second;
    ServedCatalogue c;
    c.folder = std::make_unique<Scratch>("plovix-footprint-catalogue");
    const std::string tools = buildFolder() + "/tools/";
    const std::string movies = std::to_string(kMovies * scale), shows = std::to_string(kShows * scale),
                      artists = std::to_string(kArtists * scale);
    Child gen = Child::spawn({tools + "catalogue_gen", "--movies", movies, "--shows", shows, "--artists", artists,
                              "--zip", c.folder->path() + "/data/data_en.zip", "--out", c.folder->path()},
                             false);
    if (gen.pid < 0 || gen.wait() != 0) return nullptr;
    c.server = Child::spawn({tools + "fixture_server", "--port", "0", "--root", c.folder->path()}, false);
    std::string line;
    if (c.server.pid < 0 || !c.server.readUntil("/ (settings", 120, &line)) return nullptr;
    const auto at = line.find(" at ");
    const auto end = line.find("/ (settings");
    if (at == std::string::npos || end == std::string::npos) return nullptr;
    c.url = line.substr(at + 4, end - at - 4);
    c.titles = kTitles * scale;
    return &all.emplace(scale, std::move(c)).first->second;
}

void stopServers() {
    for (auto& [_, c] : servedCatalogues()) {
        kill(c.server.pid, SIGTERM);
        c.server.wait();
    }
    servedCatalogues().clear();
}

double cpuSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Pings the main run loop every millisecond and keeps the longest time a ping
// waited to run: the longest the main thread was busy with something else.
// Kept twice: as wall time, and as the main thread's own CPU time between the
// post and the run, which a busy machine that leaves the thread waiting for a
// core does not inflate. Made on the main thread.
class MainThreadWatchdog {
public:
    MainThreadWatchdog()
        : _thread([this, mainClock = mainThreadClock()] {
              while (!_stop) {
                  struct Ping {
                      std::atomic<bool> ran{false};
                      double wall = 0, cpu = 0;
                  };
                  auto ping = std::make_shared<Ping>();
                  const auto posted = SteadyClock::now();
                  const double cpuAtPost = cpuSeconds(mainClock);
                  NSRunLoop::mainRunLoop().post([ping, posted, cpuAtPost] {
                      ping->wall = secondsSince(posted);
                      ping->cpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuAtPost;
                      ping->ran = true;
                  });
                  while (!_stop && !ping->ran) std::this_thread::sleep_for(std::chrono::microseconds(100));
                  if (ping->ran) {
                      _longest = std::max(_longest.load(), ping->wall);
                      _longestCpu = std::max(_longestCpu.load(), ping->cpu);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~MainThreadWatchdog() { stop(); }
    void stop() {
        _stop = true;
        if (_thread.joinable()) _thread.join();
    }
    double longest() const { return _longest; }
    double longestCpu() const { return _longestCpu; }

private:
    static clockid_t mainThreadClock() {
        clockid_t clock = CLOCK_THREAD_CPUTIME_ID;
        pthread_getcpuclockid(pthread_self(), &clock);
        return clock;
    }
    std::atomic<bool> _stop{false};
    std::atomic<double> _longest{0}, _longestCpu{0};
    std::thread _thread;
};

// One update in this (fresh) process, as the program's first launch runs it.
int updateChild(const std::string& url) {
    Scratch scratch("plovix-footprint");
    NSFileManager::setSandboxRoot(scratch.path());
    if (setupPlovixStore()) return 1;
    auto& loop = NSRunLoop::mainRunLoop();
    bool stored = false;
    SettingsManager::shared()->saveAndApplySettings({{"srv", url}}, [&](bool) { stored = true; });
    loop.runUntil([&] { return stored; }, 60);
    auto manager = UpdatesManager::init();
    const long beforeKB = statusKB("VmRSS");
    resetPeakResident();
    MainThreadWatchdog watchdog;
    const auto start = SteadyClock::now();
    manager->requestUpdates();
    const bool ended = loop.runUntil([&] { return !manager->updateInProgress(); }, 1800);
    const double seconds = secondsSince(start);
    // What the update leaves behind once its last blocks have run.
    loop.runUntil([] { return false; }, 0.5);
    watchdog.stop();
    const long peakKB = statusKB("VmHWM");
    const long afterKB = statusKB("VmRSS");
    const bool imported = ended && NSUserDefaults::standardUserDefaults().stringForKey(kDBModifiedDateStoreKey);
    std::printf("seconds %f before_kb %ld peak_kb %ld after_kb %ld longest_ms %f longest_cpu_ms %f\n", seconds,
                beforeKB, peakKB, afterKB, watchdog.longest() * 1e3, watchdog.longestCpu() * 1e3);
    std::fflush(stdout);
    if (auto store = MagicalRecord::defaultStoreCoordinator()) {
        const auto f = store->cacheFootprint();
        std::fprintf(
            stderr,
            "cache rows %zu row_table %zu headers %zu cells %zu texts %zu allocator %zu reverse %zu joins %zu\n",
            f.rows, f.rowTable, f.headers, f.cells, f.texts, f.allocator, f.reverse, f.joins);
    }
    MagicalRecord::cleanUp();
    return imported ? 0 : 1;
}

// The floor in this (fresh) process: curl, unzip, decode, plain inserts.
int floorChild(const std::string& url) {
    Scratch scratch("plovix-footprint-floor");
    resetPeakResident();
    const auto start = SteadyClock::now();
    const std::string command = "curl -s -f -o '" + scratch.path() + "/a.zip' '" + url +
                                "/data/data_en.zip' && unzip -q -o '" + scratch.path() + "/a.zip' -d '" +
                                scratch.path() + "/tmp'";
    if (std::system(command.c_str()) != 0) return 1;
    const bool ok = rawCatalogueLoad(fixtures::loadCatalogue(scratch.path() + "/tmp"), scratch.path() + "/raw.sqlite");
    const double seconds = secondsSince(start);
    std::printf("seconds %f peak_kb %ld\n", seconds, statusKB("VmHWM"));
    std::fflush(stdout);
    return ok ? 0 : 1;
}

struct Figures {
    double seconds = 0, beforeKB = 0, peakKB = 0, afterKB = 0, longestMs = 0, longestCpuMs = 0;
};

bool runChild(const std::string& mode, const std::string& url, Figures& f) {
    Child child = Child::spawn({"/proc/self/exe", mode, url}, false);
    std::string text;
    if (child.pid < 0) return false;
    child.readUntil("\n", 1800, &text);
    const int status = child.wait();
    if (mode == "--update-child")
        return std::sscanf(text.c_str(),
                           "seconds %lf before_kb %lf peak_kb %lf after_kb %lf longest_ms %lf longest_cpu_ms %lf",
                           &f.seconds, &f.beforeKB, &f.peakKB, &f.afterKB, &f.longestMs, &f.longestCpuMs) == 6 &&
               status == 0;
    return std::sscanf(text.c_str(), "seconds %lf peak_kb %lf", &f.seconds, &f.peakKB) == 2 && status == 0;
}

double megabytes(double kb) { return kb / 1024.0; }

void BM_UpdateAgainstFloor(benchmark::State& state) {
    const auto* catalogue = served(static_cast<int>(state.range(0)));
    if (!catalogue) {
        state.SkipWithError("no catalogue server");
        return;
    }
    Figures worst, sum, floorSum;
    for (auto _ : state) {
        Figures update, floor;
        if (!runChild("--floor-child", catalogue->url, floor) || !runChild("--update-child", catalogue->url, update)) {
            state.SkipWithError("a run failed");
            break;
        }
        state.SetIterationTime(update.seconds);
        sum.seconds += update.seconds;
        floorSum.seconds += floor.seconds;
        floorSum.peakKB = std::max(floorSum.peakKB, floor.peakKB);
        worst.beforeKB = std::max(worst.beforeKB, update.beforeKB);
        worst.peakKB = std::max(worst.peakKB, update.peakKB);
        worst.afterKB = std::max(worst.afterKB, update.afterKB);
        worst.longestMs = std::max(worst.longestMs, update.longestMs);
        worst.longestCpuMs = std::max(worst.longestCpuMs, update.longestCpuMs);
    }
    const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["titles"] = catalogue->titles;
    state.counters["update_s"] = sum.seconds / n;
    state.counters["floor_s"] = floorSum.seconds / n;
    state.counters["x_floor"] = floorSum.seconds > 0 ? sum.seconds / floorSum.seconds : 0;
    state.counters["before_MB"] = megabytes(worst.beforeKB);
    state.counters["peak_MB"] = megabytes(worst.peakKB);
    state.counters["after_MB"] = megabytes(worst.afterKB);
    state.counters["floor_peak_MB"] = megabytes(floorSum.peakKB);
    state.counters["main_longest_ms"] = worst.longestMs;
    state.counters["main_longest_cpu_ms"] = worst.longestCpuMs;
}

// The program against the server, terminated while it writes the movies.
void BM_StopDuringImport(benchmark::State& state) {
    const auto* catalogue = served(static_cast<int>(state.range(0)));
    if (!catalogue) {
        state.SkipWithError("no catalogue server");
        return;
    }
    double longest = 0;
    for (auto _ : state) {
        Scratch sandbox("plovix-footprint-stop");
        Child program = Child::spawn(
            {buildFolder() + "/plovix", "--headless", "--sandbox", sandbox.path(), "--server", catalogue->url}, true);
        if (program.pid < 0 || !program.readUntil("Save Movies...", 600)) {
            if (program.pid >= 0) {
                kill(program.pid, SIGKILL);
                program.wait();
            }
            state.SkipWithError("the import did not start");
            break;
        }
        // Well inside the movie step.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto start = SteadyClock::now();
        kill(program.pid, SIGTERM);
        program.wait();
        const double seconds = secondsSince(start);
        state.SetIterationTime(seconds);
        longest = std::max(longest, seconds);
    }
    state.counters["titles"] = catalogue->titles;
    state.counters["longest_stop_ms"] = longest * 1e3;
}

}  // namespace

BENCHMARK(BM_UpdateAgainstFloor)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UpdateAgainstFloor)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StopDuringImport)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StopDuringImport)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--update-child") == 0) return updateChild(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--floor-child") == 0) return floorChild(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    stopServers();
    return 0;
}
