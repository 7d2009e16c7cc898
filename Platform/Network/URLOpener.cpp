#include "Network/URLOpener.h"

#include <cstdlib>
#include <mutex>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Foundation/Singleton.h"
#include "Network/URLUtilities.h"

extern char** environ;

namespace {

struct OpenerState {
    std::mutex mutex;
    std::vector<std::string> requested;
    std::vector<std::string> opened;
    URLOpener::Handler handler;
};

OpenerState& openerState() {
    static OpenerState s;
    return s;
}

const GlobalStateReset kURLOpenerReset(ResetStage::Settings, [] {
    std::lock_guard lock(openerState().mutex);
    openerState().requested.clear();
    openerState().opened.clear();
    openerState().handler = nullptr;
});

}  // namespace

bool URLOpener::spawnSystemOpener(const std::string& url) {
    char* const argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    // posix_spawnp searches PATH itself; no shell ever sees the address.
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    // Reap it without blocking the caller.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    return true;
}

bool URLOpener::openURL(const std::string& url) {
    Handler handler;
    {
        std::lock_guard lock(openerState().mutex);
        openerState().requested.push_back(url);
        if (!URLIsHTTP(url)) return false;
        openerState().opened.push_back(url);
        handler = openerState().handler;
    }
    return handler ? handler(url) : spawnSystemOpener(url);
}

std::vector<std::string> URLOpener::requestedURLs() {
    std::lock_guard lock(openerState().mutex);
    return openerState().requested;
}

std::vector<std::string> URLOpener::openedURLs() {
    std::lock_guard lock(openerState().mutex);
    return openerState().opened;
}

void URLOpener::clearRecords() {
    std::lock_guard lock(openerState().mutex);
    openerState().requested.clear();
    openerState().opened.clear();
}

void URLOpener::setHandler(Handler handler) {
    std::lock_guard lock(openerState().mutex);
    openerState().handler = std::move(handler);
}
