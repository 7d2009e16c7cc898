#pragma once
// Base fixture: every test starts from a reset of the process's global state
// (Foundation/Singleton.h) with a fresh sandbox folder, a virtual clock and a
// log capture, and resets it again at its end.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/Clock.h"

// Collects every log line written while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::vector<std::string> lines() const;
    bool contains(const std::string& text) const;
    void clear();

private:
    struct Impl;
    std::shared_ptr<Impl> _impl;
};

// Drains the main run loop until the predicate holds, also waiting for posts
// from worker threads, for at most realTimeout seconds of real time.
bool runUntil(const std::function<bool()>& predicate, double realTimeout = 10.0);
// Runs whatever is queued now (no waiting).
void drainMainQueue();

// A fresh temporary folder removed at destruction.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& path() const { return _path; }

private:
    std::string _path;
};

class PlovixTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::string& sandbox() const { return _sandbox->path(); }
    VirtualClock& clock() { return *_clock; }
    // Moves the virtual clock forward, firing due timers in order.
    void advance(double seconds);
    // The application starting again: its state goes (resetAllSingletons);
    // the sandbox's files, the clock, the settings and the seams stay.
    void restart();

    LogCapture log;

private:
    std::unique_ptr<TemporaryFolder> _sandbox;
    std::shared_ptr<VirtualClock> _clock;
};
