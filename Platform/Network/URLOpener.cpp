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
    std::vector<URLOpener::MailMessage> mails;
    URLOpener::MailHandler mailHandler;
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
    openerState().mails.clear();
    openerState().mailHandler = nullptr;
});

}  // namespace

bool URLOpener::spawnDetached(const std::vector<std::string>& args) {
    if (args.empty()) return false;
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH itself; no shell ever sees the arguments.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    // Reap it without blocking the caller.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    return true;
}

bool URLOpener::programOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path || name.empty() || name.find('/') != std::string::npos) return false;
    std::string list = path;
    std::size_t start = 0;
    while (start <= list.size()) {
        auto colon = list.find(':', start);
        std::string dir = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return false;
}

bool URLOpener::spawnSystemOpener(const std::string& url) { return spawnDetached({"xdg-open", url}); }

bool URLOpener::canOpenURLs() {
    {
        std::lock_guard lock(openerState().mutex);
        if (openerState().handler) return true;
    }
    return programOnPath("xdg-open");
}

bool URLOpener::isPlainMailAddress(const std::string& address) {
    if (address.empty() || address.front() == '-') return false;
    for (unsigned char c : address)
        if (c <= ' ' || c == 0x7f || c == ',' || c == ';' || c == '<' || c == '>' || c == '"') return false;
    const auto at = address.find('@');
    return at != std::string::npos && at > 0 && at + 1 < address.size() &&
           address.find('@', at + 1) == std::string::npos;
}

bool URLOpener::spawnSystemMailer(const MailMessage& message) {
    std::vector<std::string> args{"xdg-email", "--utf8", "--subject", message.subject, "--body", message.body};
    for (const auto& r : message.recipients) args.push_back(r);
    return spawnDetached(args);
}

bool URLOpener::sendMail(const MailMessage& message) {
    for (const auto& r : message.recipients)
        if (!isPlainMailAddress(r)) return false;
    MailHandler handler;
    {
        std::lock_guard lock(openerState().mutex);
        openerState().mails.push_back(message);
        handler = openerState().mailHandler;
    }
    return handler ? handler(message) : spawnSystemMailer(message);
}

std::vector<URLOpener::MailMessage> URLOpener::sentMails() {
    std::lock_guard lock(openerState().mutex);
    return openerState().mails;
}

void URLOpener::setMailHandler(MailHandler handler) {
    std::lock_guard lock(openerState().mutex);
    openerState().mailHandler = std::move(handler);
}

bool URLOpener::canSendMail() {
    {
        std::lock_guard lock(openerState().mutex);
        if (openerState().mailHandler) return true;
    }
    return programOnPath("xdg-email");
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
    openerState().mails.clear();
}

void URLOpener::setHandler(Handler handler) {
    std::lock_guard lock(openerState().mutex);
    openerState().handler = std::move(handler);
}
