/*
 * Runs programs as child processes with posix_spawn, tracks each one's pid and end status, and
 * lets a test binary run itself again in a named role. The constructor builds argv and the
 * environment, sets up redirections and an optional pipe, then spawns. wait, exited and kill all
 * end in reaped(), which clears the pid and stores the status, so later calls return the stored
 * result. Roles are stored in a map by static ChildRoleRegistration objects, and runTestProgram
 * either runs the role named after --child-role or starts GoogleTest.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string_view>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

extern char** environ;

std::string programUnderTest() {
    const char* program = std::getenv("PLOVIX_PROGRAM");
    // An unset variable gives "plovix"; a set but empty one gives an empty path.
    return program ? program : "plovix";
}

std::string toolProgram(const std::string& name) { return std::string(PLOVIX_BINARY_DIR) + "/tools/" + name; }

namespace {
constexpr std::string_view kChildRoleFlag = "--child-role";

// A function-local static, so registrations made by static objects in other files find the map
// built, whatever order those files are initialised in.
std::map<std::string, ChildRole>& childRoles() {
    static std::map<std::string, ChildRole> roles;
    return roles;
}
}  // namespace

ChildRoleRegistration::ChildRoleRegistration(std::string name, ChildRole role) {
    // A second registration under the same name replaces the first.
    childRoles()[std::move(name)] = std::move(role);
}

ChildProcess spawnChildRole(const std::string& name, const std::vector<std::string>& args,
                            const ChildProcess::Options& options) {
    // Example: name "store-writer" with args {"a"} spawns "/proc/self/exe --child-role
    // store-writer a", which runTestProgram turns back into the role called with {"a"}.
    std::vector<std::string> all{std::string(kChildRoleFlag), name};
    all.insert(all.end(), args.begin(), args.end());
    return ChildProcess("/proc/self/exe", all, options);
}

int runTestProgram(int argc, char** argv) {
    // The flag has to be argv[1] with a name in argv[2]; anything else goes to GoogleTest.
    if (argc >= 3 && argv[1] == kChildRoleFlag) {
        auto it = childRoles().find(argv[2]);
        if (it == childRoles().end()) {
            std::fprintf(stderr, "no child role \"%s\"\n", argv[2]);
            return 127;
        }
        // The role gets only the arguments after its name, and its return value becomes the
        // process exit code.
        return it->second(std::vector<std::string>(argv + 3, argv + argc));
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args, const Options& options) {
    // Local copies give the non-const char* that posix_spawn takes; the pointer vectors stay valid
    // because these strings outlive the spawn call.
    std::string path = program;
    std::vector<std::string> arguments = args;
    std::vector<char*> argv{path.data()};
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        if (options.withoutDisplay && (entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY=")))
            continue;
        env.emplace_back(entry);
    }
    // Extra entries are appended after the inherited ones.
    env.insert(env.end(), options.environment.begin(), options.environment.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int fds[2] = {-1, -1};
    // One pipe is made only when no output file is set and at least one stream asks for Pipe; both
    // piped streams share it.
    const bool piped = options.outputFile.empty() && (options.out == Stream::Pipe || options.err == Stream::Pipe);
    // If pipe() fails the constructor returns with no child, so started() is false and wait()
    // answers kNotStarted.
    if (piped && pipe(fds) != 0) return;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!options.outputFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.outputFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The file is opened in the child as descriptor 1 and descriptor 2 is duplicated from it,
        // so both streams write to the same file.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    } else {
        for (auto [fd, stream] : {std::pair{STDOUT_FILENO, options.out}, std::pair{STDERR_FILENO, options.err}}) {
            if (stream == Stream::Discard) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_WRONLY, 0);
            if (stream == Stream::Pipe) posix_spawn_file_actions_adddup2(&actions, fds[1], fd);
        }
        if (piped) {
            // After the dup2 actions the child closes both original pipe ends, keeping only the
            // duplicated descriptors.
            posix_spawn_file_actions_addclose(&actions, fds[0]);
            posix_spawn_file_actions_addclose(&actions, fds[1]);
        }
    }
    // On failure the pid is -1 and no status is stored, so started() reports false.
    if (posix_spawn(&_pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) _pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (piped) {
        // The parent keeps only the read end, so reading output() reaches end of file once every
        // write end in the child is closed.
        close(fds[1]);
        _output = fds[0];
    }
}

ChildProcess::~ChildProcess() {
    kill();
    if (_output >= 0) close(_output);
}

// The moved-from object is left with pid -1, descriptor -1 and no status, so its destructor does
// nothing.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : _pid(std::exchange(other._pid, -1)),
      _output(std::exchange(other._output, -1)),
      _status(std::exchange(other._status, std::nullopt)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The child this object already holds is killed and its pipe closed before taking over the
        // other's.
        kill();
        if (_output >= 0) close(_output);
        _pid = std::exchange(other._pid, -1);
        _output = std::exchange(other._output, -1);
        _status = std::exchange(other._status, std::nullopt);
    }
    return *this;
}

void ChildProcess::signal(int sig) const {
    // Only while the child is unreaped; after reaping the pid is -1 and no signal is sent.
    if (_pid > 0) ::kill(_pid, sig);
}

void ChildProcess::reaped(int status) {
    _pid = -1;
    // A normal exit stores its exit code, a signal its negated number: SIGKILL (9) gives -9.
    _status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

int ChildProcess::wait(double seconds) {
    // An already reaped child gives its stored status; one that never started gives kNotStarted.
    if (_pid <= 0) return _status.value_or(kNotStarted);
    int status = 0;
    if (seconds == kForever) {
        waitpid(_pid, &status, 0);
        reaped(status);
        return *_status;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Polls every 10 ms. At the deadline kill() reaps the child and stores -9, so this call
    // answers kTimedOut but a later wait() answers -9.
    while (waitpid(_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill();
            return kTimedOut;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reaped(status);
    return *_status;
}

bool ChildProcess::exited() {
    if (_pid <= 0) return true;
    int status = 0;
    // waitpid gives 0 while the child runs; any answer other than the pid also reports it as not
    // ended.
    if (waitpid(_pid, &status, WNOHANG) != _pid) return false;
    reaped(status);
    return true;
}

void ChildProcess::kill() {
    if (_pid <= 0) return;
    ::kill(_pid, SIGKILL);
    int status = 0;
    waitpid(_pid, &status, 0);
    reaped(status);
}
