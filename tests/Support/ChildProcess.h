#pragma once
// A program run by a test as a child process: its standard streams kept,
// discarded, piped back or written to a file; waited for with a deadline;
// killed if still running when the object goes.
#include <sys/types.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

// The program under test: $PLOVIX_PROGRAM, else "plovix".
std::string programUnderTest();

// One of the development programs built into the build folder's tools/.
std::string toolProgram(const std::string& name);

class ChildProcess {
public:
    enum class Stream { Inherit, Discard, Pipe };

    struct Options {
        Stream out = Stream::Inherit;
        Stream err = Stream::Inherit;
        // Standard output and error both into this file (created or truncated)
        // when not empty; overrides out and err.
        std::string outputFile;
        // No desktop window from a child: DISPLAY and WAYLAND_DISPLAY dropped.
        bool withoutDisplay = false;
        // NAME=value entries added to the environment.
        std::vector<std::string> environment;
    };

    // wait()'s answer when the deadline passed and the child was killed.
    static constexpr int kTimedOut = -1000;
    // wait()'s answer when the child never started.
    static constexpr int kNotStarted = -1001;
    static constexpr double kForever = std::numeric_limits<double>::infinity();

    // A child that never started.
    ChildProcess() = default;
    // argv[0] is the program's path; `args` follow it.
    ChildProcess(const std::string& program, const std::vector<std::string>& args, const Options& options);
    ChildProcess(const std::string& program, const std::vector<std::string>& args)
        : ChildProcess(program, args, Options{}) {}
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return _pid > 0 || _status.has_value(); }
    pid_t pid() const { return _pid; }
    // The read end of the piped stream (-1 when none is piped).
    int output() const { return _output; }

    void signal(int sig) const;
    // The exit code, or -signal when a signal ended it; after `seconds` the
    // child is killed and the answer is kTimedOut.
    int wait(double seconds = kForever);
    // Whether the child has ended (never blocks).
    bool exited();
    // SIGKILL, then reaped.
    void kill();

private:
    void reaped(int status);

    pid_t _pid = -1;
    int _output = -1;
    std::optional<int> _status;
};

// Work a test hands to a process of its own that starts threads: a fork of a
// test program, which runs threads already, may not start any (a lock another
// thread held at the fork stays taken in the child). The test program is
// started again as "<program> --child-role NAME ARGS..." and runs only the
// role, which answers the exit code; no test, fixture or sandbox is set up.
using ChildRole = std::function<int(const std::vector<std::string>& args)>;

// Defined at namespace scope next to the test that uses it:
//   const ChildRoleRegistration kWriter("store-writer", [](const auto& args) { ...; return 0; });
class ChildRoleRegistration {
public:
    ChildRoleRegistration(std::string name, ChildRole role);
};

ChildProcess spawnChildRole(const std::string& name, const std::vector<std::string>& args,
                            const ChildProcess::Options& options = {});

// The test programs' main: a role when asked for one, else the tests.
int runTestProgram(int argc, char** argv);
