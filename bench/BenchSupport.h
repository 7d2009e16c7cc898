#pragma once
// What the catalogue benchmarks share: a catalogue the size of the real one
// and a scratch folder removed at the end.
#include <cstdlib>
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
