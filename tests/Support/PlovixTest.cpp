/*
 * Implements the base fixture and its helpers: a log capture that replaces the process's log sink
 * while it lives, wrappers over the main run loop, and per-test temporary folders. SetUp resets
 * global state, then makes the sandbox, installs the virtual clock and the sandbox root, and stubs
 * URL opening. TearDown resets again before removing the sandbox.
 */
#include "Support/PlovixTest.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/Singleton.h"
#include "Network/URLOpener.h"

struct LogCapture::Impl {
    mutable std::mutex mutex;
    std::vector<std::string> lines;
    LogSink previous;
};

LogCapture::LogCapture() : _impl(std::make_shared<Impl>()) {
    // The sink holds only a weak pointer, so a line logged after the capture is gone, from a
    // worker thread for instance, is dropped instead of reaching freed memory.
    std::weak_ptr<Impl> weak = _impl;
    _impl->previous = setLogSink([weak](std::string_view line) {
        if (auto impl = weak.lock()) {
            // Log lines may come from several threads at once.
            std::lock_guard lock(impl->mutex);
            impl->lines.emplace_back(line);
        }
    });
}

// Puts back the sink found at construction, so overlapping captures must end in the reverse order
// of their creation.
LogCapture::~LogCapture() { setLogSink(std::move(_impl->previous)); }

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(_impl->mutex);
    // Returns a copy taken under the lock, so callers can read it while other threads keep
    // logging.
    return _impl->lines;
}

bool LogCapture::contains(const std::string& text) const {
    std::lock_guard lock(_impl->mutex);
    for (const auto& l : _impl->lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

void LogCapture::clear() {
    std::lock_guard lock(_impl->mutex);
    _impl->lines.clear();
}

bool runUntil(const std::function<bool()>& predicate, double realTimeout) {
    return NSRunLoop::mainRunLoop().runUntil(predicate, realTimeout);
}

void drainMainQueue() { NSRunLoop::mainRunLoop().runPending(); }

namespace {
// Set while a test runs: a death test's child process, which never reaches
// its TearDown, makes its folders inside the parent test's folder.
constexpr const char* kTestFolderVariable = "PLOVIX_TEST_FOLDER";
}  // namespace

TemporaryFolder::TemporaryFolder() {
    std::filesystem::path base = std::filesystem::temp_directory_path();
    // A child process started by a death test inherits this variable and nests its folders in the
    // parent's sandbox, which the parent removes.
    if (const char* parent = std::getenv(kTestFolderVariable); parent && std::filesystem::is_directory(parent))
        base = parent;
    std::string pattern = (base / "plovix-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, which is why the pattern is a writable string.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    _path = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ec;
    // The error_code form keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(_path, ec);
}

void PlovixTest::SetUp() {
    // Whatever an earlier test left, settings and seams included, is gone.
    resetGlobalState();
    _sandbox = std::make_unique<TemporaryFolder>();
    // Set after the folder exists, and overwritten if an earlier value remains.
    setenv(kTestFolderVariable, _sandbox->path().c_str(), 1);
    _clock = std::make_shared<VirtualClock>();
    Clock::install(_clock);
    // The application's files go into a subfolder, apart from the folders of death-test children.
    NSFileManager::setSandboxRoot(_sandbox->path() + "/sandbox");
    // No test ever starts a desktop browser; openings are only recorded.
    URLOpener::setHandler([](const std::string&) { return true; });
    URLOpener::setMailHandler([](const URLOpener::MailMessage&) { return true; });
}

void PlovixTest::TearDown() {
    // Global state goes before the sandbox does, while every file it may still hold is still on
    // disk.
    resetGlobalState();
    unsetenv(kTestFolderVariable);
    _sandbox.reset();
}

void PlovixTest::advance(double seconds) { NSRunLoop::mainRunLoop().advance(seconds); }

// Only singletons are reset; sandbox files, clock and seams stay.
void PlovixTest::restart() { resetAllSingletons(); }
