#pragma once
// Hands things to the desktop outside the application: addresses to its
// browser (only http and https; `xdg-open`) and mail to its mail client
// (`xdg-email`), each started without a shell. Every request is recorded,
// and a test can replace what handing on does.
#include <functional>
#include <string>
#include <vector>

class URLOpener {
public:
    // Whether the address was accepted (http or https) and handed on.
    static bool openURL(const std::string& url);

    // Every address asked for, accepted or not, in order.
    static std::vector<std::string> requestedURLs();
    // The accepted ones, in order.
    static std::vector<std::string> openedURLs();
    static void clearRecords();

    // Replaces the opener (nullptr: xdg-open). Called only for accepted addresses.
    using Handler = std::function<bool(const std::string&)>;
    static void setHandler(Handler handler);

    // The default opener: posix_spawn of xdg-open found on PATH; false when none.
    static bool spawnSystemOpener(const std::string& url);
    // Whether addresses can be handed on at all (an opener set, or xdg-open on PATH).
    static bool canOpenURLs();

    // ---- mail ----
    struct MailMessage {
        std::vector<std::string> recipients;
        std::string subject;
        std::string body;
        bool operator==(const MailMessage&) const = default;
    };
    // Hands a message to the mail client; false when a recipient is not a
    // plain address or the hand-off failed.
    static bool sendMail(const MailMessage& message);
    // Every message handed on, in order.
    static std::vector<MailMessage> sentMails();
    using MailHandler = std::function<bool(const MailMessage&)>;
    // Replaces the mail client (nullptr: xdg-email).
    static void setMailHandler(MailHandler handler);
    // Whether mail can be handed on (a handler set, or xdg-email on PATH).
    static bool canSendMail();
    // The default: xdg-email with the subject, body and recipients as arguments.
    static bool spawnSystemMailer(const MailMessage& message);
    // "name@host": no blanks, no control characters, not an option.
    static bool isPlainMailAddress(const std::string& address);

    // Starts a program found on PATH with these arguments, without a shell
    // and with stdin, stdout and stderr as its only descriptors, and reaps it
    // in the background; false when it cannot be started.
    static bool spawnDetached(const std::vector<std::string>& argv);

    // ---- hand-offs whose outcome counts ----
    // How long an opener may run before it counts as having handed on:
    // xdg-open stays while a browser it started runs, and gives up within
    // moments when it finds none.
    static constexpr double kHandOffGrace = 3;
    // Told once, on the main queue: whether the hand-off was taken and, when
    // not, why.
    using HandOffCompletion = std::function<void(bool handedOver, const std::string& failure)>;
    // As openURL and sendMail above, then tells whether the address or the
    // message was taken: not when it was refused, when the opener could not
    // start or when it ended with an error (xdg-open finding no browser).
    static void openURL(const std::string& url, HandOffCompletion completion);
    static void sendMail(const MailMessage& message, HandOffCompletion completion);
    // Starts a program as spawnDetached does and tells its outcome: taken when
    // it exits with status 0 or still runs after kHandOffGrace seconds.
    static void spawnAndWatch(const std::vector<std::string>& argv, HandOffCompletion completion);
    // Whether a program of that name is on PATH.
    static bool programOnPath(const std::string& name);
};
