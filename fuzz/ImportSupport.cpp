/*
 * Builds a fresh application store in the sandbox, filled with a small generated catalogue, and
 * waits on each asynchronous import. openCatalogueStore runs the imports through importAndWait,
 * one after another. importAndWait drives the main run loop until the completion reports, then
 * checks that it reported exactly once.
 */
#include "ImportSupport.h"

#include <filesystem>
#include <optional>

#include "CoreData/MagicalRecord.h"
#include "CoreData/PlovixStore.h"
#include "Foundation/NSError.h"
#include "Foundation/NSRunLoop.h"
#include "FuzzSupport.h"
#include "Managers/DataManager.h"
#include "Support/CatalogueFixtures.h"

namespace fuzz {

// The old store is cleaned up before its folder is deleted, so that setupPlovixStore starts from
// an empty folder.
void openCatalogueStore() {
    MagicalRecord::cleanUp();
    std::error_code ec;
    std::filesystem::remove_all(PlovixStoreFolder(), ec);
    check(!setupPlovixStore().has_value(), "the store does not open");
    // A small catalogue (20 movies, 10 shows, 10 artists) keeps the store quick to rebuild.
    fixtures::CatalogueOptions options;
    options.movies = 20;
    options.shows = 10;
    options.artists = 10;
    const auto catalogue = fixtures::generateCatalogue(options);
    auto data = DataManager::shared();
    // The genres are imported first, then the movies, TV shows and music, and each import is
    // awaited before the next starts; any failure aborts.
    check(importAndWait(
              [&](auto done) { data->saveCategories(catalogue.at("cats.json"), [done](bool ok, auto) { done(ok); }); }),
          "the genres do not import");
    check(importAndWait([&](auto done) {
              data->saveMovies(catalogue.at("movies_lite.json"), nullptr, [done](bool ok, auto) { done(ok); });
          }),
          "the movies do not import");
    check(importAndWait([&](auto done) {
              data->saveTVShows(catalogue.at("tv_lite.json"), nullptr, [done](bool ok, auto) { done(ok); });
          }),
          "the TV shows do not import");
    check(importAndWait([&](auto done) {
              data->saveMusic(catalogue.at("music_lite.json"), nullptr, [done](bool ok, auto) { done(ok); });
          }),
          "the music artists do not import");
}

// The completion records its result and counts its calls; runUntil waits, by its default of 20
// seconds, for the first result.
bool importAndWait(const std::function<void(std::function<void(bool)> done)>& start) {
    std::optional<bool> result;
    int calls = 0;
    start([&](bool ok) {
        result = ok;
        ++calls;
    });
    runUntil([&] { return result.has_value(); });
    // Draining the blocks already queued lets a second completion, posted after the first, run and
    // be counted before the check.
    NSRunLoop::mainRunLoop().runPending();
    check(calls == 1, "an import completed more than once");
    return *result;
}

}  // namespace fuzz
