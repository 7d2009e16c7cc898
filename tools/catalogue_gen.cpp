// Writes a generated catalogue: the six JSON files of the catalogue archive
// and, when asked, the archive "data_en.zip" holding them at its top level.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "Support/CatalogueFixtures.h"

namespace {

void usage(std::FILE* to) {
    std::fputs(
        "usage: catalogue_gen [--movies N] [--shows N] [--artists N] [--genres N]\n"
        "                     [--movie-news N] [--show-news N] [--seed N] [--plain]\n"
        "                     [--indent N] [--out DIR] [--zip FILE]\n"
        "  --out DIR   write cats.json, movies_lite.json, tv_lite.json, music_lite.json,\n"
        "              news_movies.json and news_tv.json into DIR\n"
        "  --zip FILE  write the archive (the six files at its top level) to FILE\n"
        "  --seed N    the same seed gives the same catalogue (default 1)\n"
        "  --plain     spell every value in one form only (no 0/1 booleans, no text ids)\n",
        to);
}

// Accepts only a whole decimal number from 0 to max, with nothing after its digits, and leaves out
// untouched otherwise: "12x" fails because end stops at 'x', "-3" fails as negative, and an empty
// text fails because end stays at text. errno is cleared first so that an earlier ERANGE cannot
// count against this call.
bool parseCount(const char* text, long long max, long long& out) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < 0 || v > max) return false;
    out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    fixtures::CatalogueOptions options;
    std::string out, zip;
    int indent = -1;
    // Every option except --help and --plain takes the next argument as its value, so those
    // options advance i by two.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            usage(stdout);
            return 0;
        }
        if (arg == "--plain") {
            options.variety = false;
            continue;
        }
        // The check comes before argv[++i], so an option given last with no value is reported
        // instead of being read past the end of argv.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "catalogue_gen: %s needs a value\n", arg.c_str());
            usage(stderr);
            return 2;
        }
        const char* value = argv[++i];
        long long n = 0;
        // The cap of ten million keeps every count well inside int, so the cast in count cannot
        // overflow.
        constexpr long long kMaxTitles = 10'000'000;
        // The field is written only after parsing succeeds, so a bad value leaves the option's
        // default in place before the program exits.
        auto count = [&](int& into) {
            if (!parseCount(value, kMaxTitles, n)) return false;
            into = static_cast<int>(n);
            return true;
        };
        bool ok = true;
        if (arg == "--movies")
            ok = count(options.movies);
        else if (arg == "--shows")
            ok = count(options.shows);
        else if (arg == "--artists")
            ok = count(options.artists);
        else if (arg == "--genres")
            ok = count(options.genres);
        else if (arg == "--movie-news")
            ok = count(options.movieNews);
        else if (arg == "--show-news")
            ok = count(options.showNews);
        else if (arg == "--indent")
            ok = parseCount(value, 8, n) && (indent = static_cast<int>(n), true);
        else if (arg == "--seed") {
            // The seed has no upper limit of its own: only a value beyond unsigned long long
            // (ERANGE), an empty text or trailing characters make it bad.
            char* end = nullptr;
            errno = 0;
            options.seed = std::strtoull(value, &end, 10);
            ok = errno == 0 && end != value && *end == '\0';
        } else if (arg == "--out")
            out = value;
        else if (arg == "--zip")
            zip = value;
        else {
            std::fprintf(stderr, "catalogue_gen: unknown option %s\n", arg.c_str());
            usage(stderr);
            return 2;
        }
        // --out and --zip never clear ok, so only the numeric options can reach this message.
        if (!ok) {
            std::fprintf(stderr, "catalogue_gen: bad value for %s: %s\n", arg.c_str(), value);
            return 2;
        }
    }
    // With no destination there is nothing to write, and that counts as a usage error (2). A write
    // failure further on exits with 1.
    if (out.empty() && zip.empty()) {
        std::fputs("catalogue_gen: give --out DIR, --zip FILE or both\n", stderr);
        usage(stderr);
        return 2;
    }

    // The catalogue is generated once, so the folder and the archive hold the same documents for a
    // given seed.
    const auto documents = fixtures::generateCatalogue(options);
    std::string error;
    // The folder is written first, and a failure there ends the run before any archive is written.
    if (!out.empty() && !fixtures::writeCatalogueFiles(documents, out, indent, &error)) {
        std::fprintf(stderr, "catalogue_gen: %s\n", error.c_str());
        return 1;
    }
    if (!zip.empty()) {
        std::error_code ec;
        // A bare file name has an empty parent, so nothing is created for it. The
        // create_directories error stays in ec, and a folder that cannot be made shows up as
        // writeZip's error.
        const auto parent = std::filesystem::path(zip).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        if (!fixtures::writeZip(zip, fixtures::catalogueZipEntries(documents), &error)) {
            std::fprintf(stderr, "catalogue_gen: %s\n", error.c_str());
            return 1;
        }
    }
    // The genre and title counts repeat the options. The two news figures are read from the
    // generated news documents.
    std::printf("catalogue: %d genres, %d movies, %d TV shows, %d artists, %zu + %zu news\n", options.genres,
                options.movies, options.shows, options.artists, documents.at("news_movies.json").size(),
                documents.at("news_tv.json").size());
    return 0;
}
