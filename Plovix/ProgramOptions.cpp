#include "ProgramOptions.h"

#include <cmath>
#include <cstdlib>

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
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--sandbox") {
            if (!value(options.sandbox)) return std::nullopt;
            if (options.sandbox.empty()) {
                error = "option --sandbox needs a folder";
                return std::nullopt;
            }
        } else if (arg == "--run-for") {
            std::string text;
            if (!value(text)) return std::nullopt;
            char* end = nullptr;
            double seconds = std::strtod(text.c_str(), &end);
            if (text.empty() || *end != '\0' || !std::isfinite(seconds) || seconds < 0) {
                error = "option --run-for needs a number of seconds, not '" + text + "'";
                return std::nullopt;
            }
            options.runFor = seconds;
        } else {
            error = "unknown option '" + arg + "' (see --help)";
            return std::nullopt;
        }
    }
    return options;
}

std::string ProgramOptions::usage() {
    return "usage: plovix [--sandbox DIR] [--run-for SECONDS] [--help]\n"
           "  --sandbox DIR       the device's folders (Documents, Library, tmp); default ~/.local/share/plovix\n"
           "  --run-for SECONDS   stop after that long, as on SIGTERM\n"
           "  --help              this text\n";
}
