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

    // Parses argv[1...]. On a bad option returns nothing and sets error to a one-line message.
    static std::optional<ProgramOptions> parse(const std::vector<std::string>& args, std::string& error);
    static std::string usage();
};
