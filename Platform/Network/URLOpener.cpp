/*
 * Opens web addresses and hands mail messages either to a handler set in the process or to the
 * desktop's xdg-open and xdg-email, recording each request in one mutex-guarded shared state.
 * acceptURL and acceptMail record the request and pick the handler under that lock; an empty
 * handler means starting the system program. The plain calls report only whether the handler
 * agreed or the program started. The completion forms answer later on the main run loop, through
 * spawnAndWatch for the system programs.
 */
#include "Network/URLOpener.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Foundation/NSRunLoop.h"
#include "Foundation/Singleton.h"
#include "Network/URLUtilities.h"

// Passed to posix_spawnp so the started program inherits this process's environment, PATH
// included.
extern char** environ;

namespace {

// Every field is read or written only while holding mutex. requested keeps every address asked
// for, opened only the http and https ones that were accepted.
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

// Clears the records and both handlers, so afterwards openURL and sendMail fall back to the system
// programs; clearRecords, unlike this, keeps the handlers.
const GlobalStateReset kURLOpenerReset(ResetStage::Settings, [] {
    std::lock_guard lock(openerState().mutex);
    openerState().requested.clear();
    openerState().opened.clear();
    openerState().handler = nullptr;
    openerState().mails.clear();
    openerState().mailHandler = nullptr;
});

// The started program's id, or nothing when it could not be started.
std::optional<pid_t> spawnProgram(const std::vector<std::string>& args) {
    // No arguments means nothing to run, which is reported as a failed start.
    if (args.empty()) return std::nullopt;
    std::vector<char*> argv;
    // argv points into the strings of args, which stay alive until posix_spawnp has returned.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Only stdin, stdout and stderr reach the program: none of our files,
    // sockets or pipes, whoever opened them and however.
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return std::nullopt;
    pid_t pid = 0;
    // posix_spawnp searches PATH itself; no shell ever sees the arguments.
    const bool started = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0 &&
                         posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    // Released on both paths; started already holds the outcome, and posix_spawnp never runs when
    // adding the close action failed.
    posix_spawn_file_actions_destroy(&actions);
    if (!started) return std::nullopt;
    return pid;
}

// Waits again only when a signal interrupted the wait; on any other error the loop ends and status
// keeps its initial 0.
int waitForExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

std::string describeExit(const std::string& program, int status) {
    // Example: xdg-open ending with exit code 3 gives "xdg-open exited with status 3".
    if (WIFEXITED(status)) return fmt::format("{} exited with status {}", program, WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return fmt::format("{} was ended by signal {}", program, WTERMSIG(status));
    return program + " ended abnormally";
}

// Even an outcome known at once reaches the completion later on the main run loop, never inside
// the caller; the failure text is dropped when handedOver is true.
void tell(URLOpener::HandOffCompletion completion, bool handedOver, std::string failure) {
    if (!completion) return;
    NSRunLoop::mainRunLoop().post([completion = std::move(completion), handedOver, failure = std::move(failure)] {
        completion(handedOver, handedOver ? std::string() : failure);
    });
}

// Records the request; the opener to use (empty: xdg-open), or nothing when
// the address is not http or https.
std::optional<URLOpener::Handler> acceptURL(const std::string& url) {
    std::lock_guard lock(openerState().mutex);
    // Recorded before the scheme check, so refused addresses still appear in requestedURLs.
    openerState().requested.push_back(url);
    if (!URLIsHTTP(url)) return std::nullopt;
    openerState().opened.push_back(url);
    // The handler is returned by value and called after the lock is released, so it may call back
    // into URLOpener without locking the mutex twice.
    return openerState().handler;
}

// Records a message with plain recipients; the mail client to use (empty:
// xdg-email), or nothing when a recipient is not a plain address.
std::optional<URLOpener::MailHandler> acceptMail(const URLOpener::MailMessage& message) {
    // Checked before anything is recorded: a refused message never appears in sentMails, unlike a
    // refused address in requestedURLs.
    for (const auto& r : message.recipients)
        if (!URLOpener::isPlainMailAddress(r)) return std::nullopt;
    std::lock_guard lock(openerState().mutex);
    openerState().mails.push_back(message);
    return openerState().mailHandler;
}

std::vector<std::string> mailerArguments(const URLOpener::MailMessage& message) {
    std::vector<std::string> args{"xdg-email", "--utf8", "--subject", message.subject, "--body", message.body};
    // Recipients come last as separate arguments; isPlainMailAddress refuses a leading '-', so
    // none can be read as an option.
    for (const auto& r : message.recipients) args.push_back(r);
    return args;
}

}  // namespace

bool URLOpener::spawnDetached(const std::vector<std::string>& args) {
    auto pid = spawnProgram(args);
    if (!pid) return false;
    // Reap it without blocking the caller.
    std::thread([pid = *pid] { waitForExit(pid); }).detach();
    return true;
}

void URLOpener::spawnAndWatch(const std::vector<std::string>& args, HandOffCompletion completion) {
    // Used only in failure texts; empty when there are no arguments.
    const std::string program = args.empty() ? std::string() : args.front();
    auto pid = spawnProgram(args);
    if (!pid) return tell(std::move(completion), false, program + " could not be started");
    // The first of the exit and the grace's end tells; both run on the main queue.
    struct Watch {
        HandOffCompletion completion;
        std::optional<TimerToken> grace;
        std::atomic<bool> told{false};
    };
    auto watch = std::make_shared<Watch>();
    watch->completion = std::move(completion);
    auto finish = [watch](bool handedOver, const std::string& failure) {
        // The first of the grace timer and the exit report wins; the second finds told set and
        // does nothing.
        if (watch->told.exchange(true)) return;
        if (watch->grace) NSRunLoop::mainRunLoop().cancel(*watch->grace);
        if (auto c = std::move(watch->completion)) c(handedOver, handedOver ? std::string() : failure);
    };
    // A program still running after kHandOffGrace counts as having taken the address or message.
    watch->grace = NSRunLoop::mainRunLoop().scheduleAfter(kHandOffGrace, [finish] { finish(true, {}); });
    std::thread([pid = *pid, program, watch, finish] {
        const int status = waitForExit(pid);
        // Past the grace nobody listens any more.
        if (watch->told) return;
        // Only a normal exit with status 0 counts as success; a signal or any other status fails
        // with describeExit's text.
        const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        NSRunLoop::mainRunLoop().post([finish, ok, why = describeExit(program, status)] { finish(ok, why); });
    }).detach();
}

bool URLOpener::programOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    // Names containing '/' are refused rather than looked up.
    if (!path || name.empty() || name.find('/') != std::string::npos) return false;
    std::string list = path;
    std::size_t start = 0;
    // Example: PATH "/usr/bin::/bin" checks /usr/bin then /bin; the empty entry between the
    // colons, like one after a trailing colon, is skipped.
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
        // A set handler counts as able to open, even when xdg-open is not installed.
        if (openerState().handler) return true;
    }
    return programOnPath("xdg-open");
}

bool URLOpener::isPlainMailAddress(const std::string& address) {
    if (address.empty() || address.front() == '-') return false;
    for (unsigned char c : address)
        if (c <= ' ' || c == 0x7f || c == ',' || c == ';' || c == '<' || c == '>' || c == '"') return false;
    const auto at = address.find('@');
    // Exactly one '@' with at least one character on each side: "a@b" passes, while "@b", "a@" and
    // "a@b@c" fail.
    return at != std::string::npos && at > 0 && at + 1 < address.size() &&
           address.find('@', at + 1) == std::string::npos;
}

bool URLOpener::spawnSystemMailer(const MailMessage& message) { return spawnDetached(mailerArguments(message)); }

bool URLOpener::sendMail(const MailMessage& message) {
    auto handler = acceptMail(message);
    if (!handler) return false;
    // False when a recipient was refused; otherwise the handler's own answer, or whether xdg-email
    // could be started.
    return *handler ? (*handler)(message) : spawnSystemMailer(message);
}

void URLOpener::sendMail(const MailMessage& message, HandOffCompletion completion) {
    auto handler = acceptMail(message);
    if (!handler) return tell(std::move(completion), false, "a recipient is not a plain mail address");
    // The handler's answer becomes handedOver; the text is delivered only when it refused.
    if (*handler) return tell(std::move(completion), (*handler)(message), "the mail client refused the message");
    spawnAndWatch(mailerArguments(message), std::move(completion));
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
    auto handler = acceptURL(url);
    if (!handler) return false;
    // False for a non-http address; otherwise the handler's answer, or whether xdg-open could be
    // started.
    return *handler ? (*handler)(url) : spawnSystemOpener(url);
}

void URLOpener::openURL(const std::string& url, HandOffCompletion completion) {
    auto handler = acceptURL(url);
    if (!handler) return tell(std::move(completion), false, "the address is not http or https");
    if (*handler) return tell(std::move(completion), (*handler)(url), "the opener refused the address");
    spawnAndWatch({"xdg-open", url}, std::move(completion));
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
