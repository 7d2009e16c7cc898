/*
 * Keeps one temporary sandbox folder per process, made the application's root by setUpSandbox and
 * removed at exit, and gives the fuzz targets helpers that stop the run through check.
 * setUpSandbox must run before the other helpers, since sandbox() returns an empty path until
 * then. It also sends URL opening and logging to handlers that do nothing. runUntil and writeFile
 * report failure through check, which prints the reason and aborts.
 */
#include "FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSUserDefaults.h"
#include "Network/URLOpener.h"

namespace fuzz {
namespace {

// A function-local static, so it exists before any caller uses it; an empty path means
// setUpSandbox has not run.
std::string& sandboxPath() {
    static std::string path;
    return path;
}

// Registered with atexit; the error_code overload means a failed removal at exit cannot throw.
void removeSandbox() {
    std::error_code ec;
    if (!sandboxPath().empty()) std::filesystem::remove_all(sandboxPath(), ec);
}

}  // namespace

// Returns at once when the sandbox path is already set, so repeated calls keep one folder.
void setUpSandbox() {
    if (!sandboxPath().empty()) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "plovix-fuzz-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, which is why it is given the string's own writable
    // buffer.
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    sandboxPath() = pattern;
    std::atexit(removeSandbox);
    NSFileManager::setSandboxRoot(pattern + "/sandbox");
    NSUserDefaults::resetStandardUserDefaults();
    // Nothing is opened outside; the log would only slow the run down.
    URLOpener::setHandler([](const std::string&) { return true; });
    setLogSink([](std::string_view) {});
}

const std::string& sandbox() { return sandboxPath(); }

void runUntil(const std::function<bool()>& condition, double seconds) {
    check(NSRunLoop::mainRunLoop().runUntil(condition, seconds), "the work did not end in time");
}

void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

// Parent folders are created first; trunc empties an existing file, so the file holds exactly
// these bytes afterwards.
void writeFile(const std::string& path, std::string_view bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    check(out.good(), "cannot write a file in the sandbox");
}

}  // namespace fuzz
