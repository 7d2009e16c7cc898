#pragma once
// What the catalogue benchmarks share: a catalogue the size of the real one,
// a scratch folder removed at the end, and this process's memory figures.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "Support/CatalogueFixtures.h"

inline constexpr int kMovies = 20'000;
inline constexpr int kShows = 2'000;
inline constexpr int kArtists = 2'000;
inline constexpr int kTitles = kMovies + kShows + kArtists;

inline fixtures::CatalogueOptions benchCatalogueOptions() {
    fixtures::CatalogueOptions options;
    options.movies = kMovies;
    options.shows = kShows;
    options.artists = kArtists;
    return options;
}

// A fresh folder under the system's temporary folder, named `prefix`-XXXXXX.
class Scratch {
public:
    explicit Scratch(const std::string& prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data())) std::abort();
        _path = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(_path, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::string& path() const { return _path; }

private:
    std::string _path;
};

// "VmRSS" or "VmHWM" of this process, in kB.
inline long statusKB(const char* field) {
    long kb = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const std::size_t n = std::strlen(field);
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, field, n) == 0 && line[n] == ':') {
                kb = std::strtol(line + n + 1, nullptr, 10);
                break;
            }
        std::fclose(f);
    }
    return kb;
}

// The high-water mark starts again from the current size.
inline void resetPeakResident() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}
