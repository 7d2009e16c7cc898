#include "ProgramOptions.h"

#include <cmath>
#include <cstdlib>

#include "Network/URLUtilities.h"

std::optional<ProgramOptions> ProgramOptions::parse(const std::vector<std::string>& args, std::string& error) {
    ProgramOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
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
            if (options.sandbox.empty()) {
                error = "option --sandbox needs a folder";
                return std::nullopt;
            }
        } else if (arg == "--run-for") {
            double seconds = 0;
            if (!secondsValue(seconds)) return std::nullopt;
            options.runFor = seconds;
        } else if (arg == "--snapshot") {
            if (!value(options.snapshot)) return std::nullopt;
            if (options.snapshot.empty()) {
                error = "option --snapshot needs a file name";
                return std::nullopt;
            }
        } else if (arg == "--after") {
            if (!secondsValue(options.snapshotAfter)) return std::nullopt;
        } else if (arg == "--server") {
            if (!value(options.server)) return std::nullopt;
            if (!URLIsHTTP(options.server)) {
                error = "option --server needs an http or https address with a host, not '" + options.server + "'";
                return std::nullopt;
            }
        } else if (arg == "--device") {
            if (!value(options.device)) return std::nullopt;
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
            if (!value(options.play)) return std::nullopt;
        } else {
            error = "unknown option '" + arg + "' (see --help)";
            return std::nullopt;
        }
    }
    // The iPhone's interface is portrait only; only the player turns.
    if (options.device == "iphone" && options.orientation == "landscape") {
        error = "the iPhone runs in portrait only; --orientation landscape needs --device ipad";
        return std::nullopt;
    }
    return options;
}

std::string ProgramOptions::usage() {
    return "usage: plovix [--sandbox DIR] [--server URL] [--device iphone|ipad] [--orientation portrait|landscape]\n"
           "              [--run-for SECONDS] [--snapshot FILE.png [--after SECONDS]] [--menu] [--headless]\n"
           "              [--play ADDRESS] [--help]\n"
           "  --sandbox DIR       the device's folders (Documents, Library, tmp); default ~/.local/share/plovix\n"
           "  --server URL        the catalogue server (e.g. http://127.0.0.1:8080); else $PLOVIX_SERVER; else "
           "offline\n"
           "  --device NAME       iphone (default) or ipad\n"
           "  --orientation NAME  portrait (default) or landscape (iPad only)\n"
           "  --run-for SECONDS   stop after that long, as on SIGTERM\n"
           "  --snapshot FILE     draw the key window into a PNG file and exit\n"
           "  --after SECONDS     run-loop time before the snapshot (default 0)\n"
           "  --menu              open the side menu once launched\n"
           "  --headless          no desktop window, even when a display is available\n"
           "  --play ADDRESS      open the player on a stream address (http, https) or a file in the sandbox\n"
           "  --help              this text\n";
}
