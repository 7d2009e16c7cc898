#pragma once
// The command line of the program, parsed in one place.
#include <optional>
#include <string>
#include <vector>

struct ProgramOptions {
    std::string sandbox;                   // --sandbox DIR
    std::optional<double> runFor;          // --run-for SECONDS
    bool help = false;                     // --help
    std::string server;                    // --server URL: the catalogue server instead of the built-in hosts
    std::string device = "iphone";         // --device iphone|ipad
    std::string orientation = "portrait";  // --orientation portrait|landscape

    // How the program shows itself.
    std::string snapshot;      // --snapshot FILE.png: draw the key window and exit
    double snapshotAfter = 0;  // --after SECONDS of run-loop time before the snapshot
    bool headless = false;     // --headless: no desktop window even with a display
    bool openMenu = false;     // --menu: open the side menu once launched
    std::string play;          // --play ADDRESS: the player screen on a stream address or a sandbox file

    // Parses argv[1...]. On a bad option returns nothing and sets error to a one-line message.
    static std::optional<ProgramOptions> parse(const std::vector<std::string>& args, std::string& error);
    // What --play opens, checked before the program starts: the http or https
    // address as given, or the absolute path of a file inside the sandbox
    // folder sandboxRoot. Nothing, with the reason in error, for anything else.
    std::optional<std::string> playTarget(const std::string& sandboxRoot, std::string& error) const;
    static std::string usage();
};
