/*
 * Turns the command-line words into a ProgramOptions value, and checks the --play target before
 * launch. parse walks the words once from left to right. Two local helpers take the next word as
 * an option's value and check it. The first bad option stops parsing and leaves a one-line message
 * in error. After the loop, parse checks rules that span two options; playTarget then decides
 * whether --play names an http or https address or an existing regular file under the sandbox
 * root, and usage returns the help text.
 */
#include "ProgramOptions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "Network/URLUtilities.h"

std::optional<ProgramOptions> ProgramOptions::parse(const std::vector<std::string>& args, std::string& error) {
    ProgramOptions options;
    bool snapshotAfterGiven = false;
    // A repeated option overwrites its earlier value, since each branch just assigns.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Consumes the next word by advancing i, so the loop skips it; with no word left it fails,
        // e.g. args {"--sandbox"} gives "option --sandbox needs a value".
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = "option " + arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        // A number of seconds, zero or more.
        auto secondsValue = [&](double& out) {
            std::string text;
            if (!value(text)) return false;
            char* end = nullptr;
            double seconds = std::strtod(text.c_str(), &end);
            // strtod must use the whole word: "5s" stops at 's' and fails, and "inf", "nan" and
            // "-1" fail as well, while "2.5" gives 2.5. The empty test is needed because strtod on
            // empty text leaves end at the terminator, which would pass as 0.
            if (text.empty() || *end != '\0' || !std::isfinite(seconds) || seconds < 0) {
                error = "option " + arg + " needs a number of seconds, not '" + text + "'";
                return false;
            }
            out = seconds;
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--sandbox") {
            if (!value(options.sandbox)) return std::nullopt;
            // An empty word passes value() but is refused here.
            if (options.sandbox.empty()) {
                error = "option --sandbox needs a folder";
                return std::nullopt;
            }
        } else if (arg == "--run-for") {
            double seconds = 0;
            if (!secondsValue(seconds)) return std::nullopt;
            // Setting the optional marks --run-for as given; without it, runFor stays empty.
            options.runFor = seconds;
        } else if (arg == "--snapshot") {
            if (!value(options.snapshot)) return std::nullopt;
            if (options.snapshot.empty()) {
                error = "option --snapshot needs a file name";
                return std::nullopt;
            }
        } else if (arg == "--after") {
            if (!secondsValue(options.snapshotAfter)) return std::nullopt;
            // "--after 0" leaves the same value as no --after at all, so this flag, not the value,
            // records that the option was given.
            snapshotAfterGiven = true;
        } else if (arg == "--server") {
            if (!value(options.server)) return std::nullopt;
            if (!URLIsHTTP(options.server)) {
                error = "option --server needs an http or https address with a host, not '" + options.server + "'";
                return std::nullopt;
            }
        } else if (arg == "--device") {
            if (!value(options.device)) return std::nullopt;
            // The comparison is exact, so "iPad" or "IPHONE" is refused.
            if (options.device != "iphone" && options.device != "ipad") {
                error = "option --device takes iphone or ipad, not '" + options.device + "'";
                return std::nullopt;
            }
        } else if (arg == "--orientation") {
            if (!value(options.orientation)) return std::nullopt;
            if (options.orientation != "portrait" && options.orientation != "landscape") {
                error = "option --orientation takes portrait or landscape, not '" + options.orientation + "'";
                return std::nullopt;
            }
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--menu") {
            options.openMenu = true;
        } else if (arg == "--play") {
            // Only stored here; whether it can be played is checked later by playTarget, which
            // needs the sandbox root.
            if (!value(options.play)) return std::nullopt;
        } else {
            // Any word that is not an option, including a stray value, stops parsing.
            error = "unknown option '" + arg + "' (see --help)";
            return std::nullopt;
        }
    }
    // Checked after the loop so that the two options can come in either order: "--after 2
    // --snapshot a.png" passes.
    if (snapshotAfterGiven && options.snapshot.empty()) {
        error = "option --after times the snapshot: it needs --snapshot FILE.png";
        return std::nullopt;
    }
    // The iPhone's interface is portrait only; only the player turns.
    if (options.device == "iphone" && options.orientation == "landscape") {
        error = "the iPhone runs in portrait only; --orientation landscape needs --device ipad";
        return std::nullopt;
    }
    return options;
}

namespace {
// "scheme:" at the start, as an address has it.
bool hasScheme(std::string_view text) {
    // A letter first, then only letters, digits, '+', '-' or '.' up to the first colon: "rtsp:x"
    // and "a+b:c" pass, while ":x", "1a:x" and "movie.mp4" fail.
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}
}  // namespace

std::optional<std::string> ProgramOptions::playTarget(const std::string& sandboxRoot, std::string& error) const {
    namespace fs = std::filesystem;
    std::error_code ec;
    // weakly_canonical resolves "..", "." and symlinks in the part that exists, so the containment
    // test below compares resolved paths.
    const auto root = fs::weakly_canonical(fs::absolute(sandboxRoot, ec), ec);
    // Every refusal names the target, the reason and the resolved sandbox root, and returns
    // nothing.
    auto refuse = [&](const std::string& reason) -> std::optional<std::string> {
        error = "cannot play " + play + ": " + reason +
                "; only http and https addresses, or files inside the sandbox " + root.string() +
                " (--sandbox DIR), can be played";
        return std::nullopt;
    };
    // An address, unless a file of that name exists ("clip:1.mp4").
    if (hasScheme(play) && !fs::exists(play, ec)) {
        const auto colon = play.find(':');
        std::string scheme = play.substr(0, colon);
        std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                       [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
        if (scheme == "http" || scheme == "https") {
            // "http:///x" has no host, whatever a lenient parser makes of it.
            const bool authority =
                play.compare(colon, 3, "://") == 0 && play.size() > colon + 3 && play[colon + 3] != '/';
            if (authority && URLIsHTTP(play)) return play;
            return refuse("the address has no host");
        }
        // Any other scheme, such as "rtsp:" or "file:", is refused rather than read as a path.
        return refuse(scheme + " addresses are not played");
    }
    // A relative name resolves against the current directory, not against the sandbox.
    const auto file = fs::weakly_canonical(fs::absolute(play, ec), ec);
    // The message shows the path as given, made absolute, before symlinks are resolved.
    if (ec || !fs::exists(file, ec)) return refuse("there is no file " + fs::absolute(play, ec).string());
    // Directories and other entries that are not regular files are refused.
    if (!fs::is_regular_file(file, ec)) return refuse(file.string() + " is not a file");
    const auto relative = file.lexically_relative(root);
    // lexically_relative is empty when no relative form exists, and starts with ".." when the file
    // lies outside the root: with root /s, the file /s/a/b.mp4 gives a/b.mp4 and passes, and
    // /t/c.mp4 gives ../t/c.mp4 and is refused.
    if (relative.empty() || *relative.begin() == "..") return refuse("the file is outside the sandbox");
    // Returns the resolved absolute path, not the text as given.
    return file.string();
}

std::string ProgramOptions::usage() {
    // Nothing ties this text to parse, so an option added there must be added here by hand.
    return "usage: plovix [--sandbox DIR] [--server URL] [--device iphone|ipad] [--orientation portrait|landscape]\n"
           "              [--run-for SECONDS] [--snapshot FILE.png [--after SECONDS]] [--menu] [--headless]\n"
           "              [--play ADDRESS] [--help]\n"
           "  --sandbox DIR       the device's folders (Documents, Library, tmp); default ~/.local/share/plovix\n"
           "  --server URL        the catalogue server (e.g. http://127.0.0.1:8080); else $PLOVIX_SERVER; else "
           "offline\n"
           "  --device NAME       iphone (default) or ipad\n"
           "  --orientation NAME  portrait (default) or landscape (iPad only)\n"
           "  --run-for SECONDS   stop after that long, as on SIGTERM\n"
           "  --snapshot FILE     draw the key window into a PNG file, say where, and exit\n"
           "  --after SECONDS     run-loop time before the snapshot (default 0; needs --snapshot)\n"
           "  --menu              open the side menu once launched\n"
           "  --headless          no desktop window, even when a display is available\n"
           "  --play ADDRESS      open the player on a stream address (http, https) or a file inside the sandbox\n"
           "  --help              this text\n";
}
