// A catalogue server for development on 127.0.0.1: the settings and alerts
// documents, the catalogue archive and the detail answers of its titles, with
// their pictures, embed pages and streams.
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "Support/CatalogueFixtures.h"
#include "Support/CatalogueRoutes/CatalogueRoutes.h"
#include "Support/CatalogueRoutes/MovieClips.h"

namespace {

void usage(std::FILE* to) {
    std::fputs(
        "usage: fixture_server [--port N] [--host ADDR] [--root DIR] [--pace MS] [--drip PATH]...\n"
        "                      [--gzip-pages]\n"
        "  --port N    port to listen on (default 8080; 0 picks a free one)\n"
        "  --host ADDR address to bind (default 127.0.0.1)\n"
        "  --root DIR  folder with the six catalogue files and/or data/data_en.zip;\n"
        "              plovix/init_pv3.json and plovix/alerts_pv3.json there replace\n"
        "              the generated documents (default: the seed catalogue)\n"
        "  --pace MS   send streams in 64 KiB pieces MS milliseconds apart, as over a\n"
        "              slow link, so downloads can be watched, paused and resumed\n"
        "  --drip PATH answers to paths starting with PATH (/plovix/init_pv3.json,\n"
        "              /posters/, /ads/, /media/...) send the headers of 100,000 bytes,\n"
        "              then a byte every 10 seconds, as a server that never finishes\n"
        "  --gzip-pages send the web pages gzip-compressed, though never asked for\n",
        to);
}

}  // namespace

// Exits with 2 for a bad argument and 1 when the catalogue or folder is unusable or the server
// cannot start. It exits with 0 only after a signal has stopped the server.
int main(int argc, char** argv) {
    fixtures::CatalogueServer::Options options;
    // The port is set before parsing so that --port can still replace it, 0 included.
    options.port = 8080;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            usage(stdout);
            return 0;
        }
        // This option and --help take no value. --gzip-pages sets a process-wide switch before any
        // server exists.
        if (arg == "--gzip-pages") {
            fixtures::setPagesCompressed(true);
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "fixture_server: %s needs a value\n", arg.c_str());
            return 2;
        }
        const char* value = argv[++i];
        if (arg == "--port") {
            char* end = nullptr;
            errno = 0;
            const long p = std::strtol(value, &end, 10);
            // Only 0 to 65535 is accepted; a sign, trailing text or overflow is rejected.
            if (errno != 0 || end == value || *end != '\0' || p < 0 || p > 65535) {
                std::fprintf(stderr, "fixture_server: bad port %s\n", value);
                return 2;
            }
            options.port = static_cast<int>(p);
        } else if (arg == "--host") {
            options.host = value;
        } else if (arg == "--root") {
            options.root = value;
        } else if (arg == "--pace") {
            char* end = nullptr;
            errno = 0;
            const long ms = std::strtol(value, &end, 10);
            // The pace, from 0 to 10,000 ms, goes to a process-wide setting and not to options.
            if (errno != 0 || end == value || *end != '\0' || ms < 0 || ms > 10'000) {
                std::fprintf(stderr, "fixture_server: bad pace %s\n", value);
                return 2;
            }
            fixtures::setStreamPace(static_cast<int>(ms));
        } else if (arg == "--drip") {
            // --drip may be repeated, and each use adds another path prefix; a prefix without a
            // leading '/' is refused.
            if (value[0] != '/') {
                std::fprintf(stderr, "fixture_server: a dripping path starts with /: %s\n", value);
                return 2;
            }
            options.dripping.push_back(value);
        } else {
            std::fprintf(stderr, "fixture_server: unknown option %s\n", arg.c_str());
            usage(stderr);
            return 2;
        }
    }
    // Without --root, the documents come from the source tree, and every catalogue file name must
    // have yielded a document, otherwise the server does not start.
    if (options.root.empty()) {
        // The seed catalogue of the source tree.
        const std::string source = PLOVIX_SOURCE_DIR;
        options.documents = fixtures::loadSeedCatalogue(source);
        if (options.documents->size() != fixtures::kCatalogueFileNames.size()) {
            std::fputs("fixture_server: the seed catalogue is incomplete; give --root DIR\n", stderr);
            return 1;
        }
        // The archive changes when a seed file does, not at every start.
        auto newest = std::filesystem::file_time_type::min();
        // Each catalogue name is looked for in both folders; a file that cannot be found sets ec
        // and is skipped, so only existing files decide the newest time.
        for (const char* folder : {"/Resources/", "/tools/catalogue/"})
            for (auto name : fixtures::kCatalogueFileNames) {
                std::error_code ec;
                auto t = std::filesystem::last_write_time(source + folder + std::string(name), ec);
                if (!ec && t > newest) newest = t;
            }
        // The time is cut to whole seconds on the system clock and written in the HTTP date form
        // (weekday, day, month, year, time, GMT); gmtime_r keeps it in UTC whatever the local
        // zone.
        const auto seconds = std::chrono::system_clock::to_time_t(
            std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(newest)));
        std::tm tm{};
        gmtime_r(&seconds, &tm);
        char date[64];
        std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S GMT", &tm);
        options.lastModified = date;
    } else if (!std::filesystem::is_directory(options.root)) {
        std::fprintf(stderr, "fixture_server: no folder %s\n", options.root.c_str());
        return 1;
    }

    // Posters, detail pictures and the music videos' embed pages from this
    // server, at the port it gets.
    options.ownMedia = true;

    // Signals are taken by sigwait below, never by the server's threads.
    sigset_t signals;
    // The mask is set before the server starts because new threads inherit it; blocked here,
    // SIGINT and SIGTERM stay pending for sigwait instead of ending the process.
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // Streams and trailers: a 20-second test picture with a tone.
    fixtures::setServedMovieClip({20, 320, 180, true});
    fixtures::CatalogueServer server(options);
    std::string error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "fixture_server: %s\n", error.c_str());
        return 1;
    }
    // stdout is flushed at once because it is fully buffered when it is not a terminal, so a
    // script reading a pipe sees the address at once.
    std::printf("fixture_server: serving %s at %s/ (settings: %s/plovix/init_pv3.json)\n",
                options.root.empty() ? "the seed catalogue" : options.root.c_str(), server.rootURL().c_str(),
                server.rootURL().c_str());
    std::fflush(stdout);

    // The main thread sleeps until SIGINT or SIGTERM arrives, then stops the server and exits with
    // 0.
    int sig = 0;
    sigwait(&signals, &sig);
    server.stop();
    return 0;
}
