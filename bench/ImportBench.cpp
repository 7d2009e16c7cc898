// The catalogue list import through DataManager against raw SQLite inserts of
// the same rows, and a filtered, searched list query over the imported store.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "CoreData/NSManagedObject+MagicalRecord.h"
#include "CoreData/PlovixStore.h"
#include "Foundation/Lenient.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSRunLoop.h"
#include "Managers/DataManager.h"
#include "Managers/FilterManager.h"
#include "RawCatalogueLoad.h"

using Clock = std::chrono::steady_clock;

namespace {

const fixtures::CatalogueDocuments& catalogue() {
    static const auto docs = [] {
        auto options = benchCatalogueOptions();
        options.genres = 15;
        return fixtures::generateCatalogue(options);
    }();
    return docs;
}

// CPU time of every thread of the process: steadier than wall time on a busy machine.
double processSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

bool waitFor(const std::function<void(DataManager::CompletionBlock)>& import) {
    bool done = false, ok = false;
    DataManager::CompletionBlock completion = [&](bool success, std::optional<NSError> error) {
        ok = success && !error;
        done = true;
    };
    import(std::move(completion));
    return NSRunLoop::mainRunLoop().runUntil([&] { return done; }, 600) && ok;
}

// The four imports in the order of a catalogue update, handed the decoded
// lists as the update hands them over (moved in).
bool importCatalogue(fixtures::CatalogueDocuments docs) {
    auto data = DataManager::shared();
    int items = 0;
    auto step = [&items] { ++items; };
    return waitFor([&](auto done) { data->saveCategories(std::move(docs.at("cats.json")), done); }) &&
           waitFor([&](auto done) { data->saveTVShows(std::move(docs.at("tv_lite.json")), step, done); }) &&
           waitFor([&](auto done) { data->saveMovies(std::move(docs.at("movies_lite.json")), step, done); }) &&
           waitFor([&](auto done) { data->saveMusic(std::move(docs.at("music_lite.json")), step, done); }) &&
           items == kTitles;
}

void openStore(const std::string& root) {
    NSFileManager::setSandboxRoot(root + "/sandbox");
    if (auto error = setupPlovixStore()) {
        std::fprintf(stderr, "store: %s\n", error->localizedDescription().c_str());
        std::abort();
    }
}

void BM_DataManagerImport(benchmark::State& state) {
    catalogue();
    double total = 0, cpu = 0;
    for (auto _ : state) {
        Scratch scratch("plovix-bench");
        openStore(scratch.path());
        auto docs = catalogue();
        const auto start = Clock::now();
        const double cpuStart = processSeconds();
        if (!importCatalogue(std::move(docs))) state.SkipWithError("import failed");
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        cpu += processSeconds() - cpuStart;
        total += seconds;
        state.SetIterationTime(seconds);
        MagicalRecord::cleanUp();
    }
    state.counters["us_per_title"] = total / static_cast<double>(state.iterations()) / kTitles * 1e6;
    state.counters["cpu_us_per_title"] = cpu / static_cast<double>(state.iterations()) / kTitles * 1e6;
}

// The same rows with plain prepared inserts in one transaction.
void BM_RawSQLiteInsert(benchmark::State& state) {
    const auto& docs = catalogue();
    double total = 0, cpu = 0;
    for (auto _ : state) {
        Scratch scratch("plovix-bench");
        const auto start = Clock::now();
        const double cpuStart = processSeconds();
        if (!rawCatalogueLoad(docs, scratch.path() + "/raw.sqlite")) state.SkipWithError("raw load failed");
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        cpu += processSeconds() - cpuStart;
        total += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["us_per_title"] = total / static_cast<double>(state.iterations()) / kTitles * 1e6;
    state.counters["cpu_us_per_title"] = cpu / static_cast<double>(state.iterations()) / kTitles * 1e6;
}

// The movie list with a genre, a year and a search text chosen, as a list
// screen fetches it; reports the median of single queries.
void BM_ListQuery(benchmark::State& state) {
    Scratch scratch("plovix-bench");
    openStore(scratch.path());
    if (!importCatalogue(catalogue())) {
        state.SkipWithError("import failed");
        return;
    }
    const auto& docs = catalogue();
    // A year, a genre and a word that some movie has.
    const auto& movie = docs.at("movies_lite.json").at(7);
    std::string genreName;
    const auto genreId = movie.value("cats", "").substr(0, movie.value("cats", "").find('#'));
    genreName = docs.at("cats.json").value(genreId, "");
    auto filter = FilterManager::shared();
    filter->updateSorting(std::string(kArtworkSortByAZ), ArtworkTypeMovie);
    filter->updateYearFilter(movie.value("year", ""), ArtworkTypeMovie);
    filter->updateGenreFilter(genreName, ArtworkTypeMovie);
    const std::string search = movie.value("title", "").substr(0, 3);

    std::vector<double> times;
    std::size_t found = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        NSFetchRequest request(ArtworkEntity::entityName());
        request.setPredicate(filter->listFetchPredicateForArtworkType(ArtworkTypeMovie, search));
        request.setSortDescriptors(filter->sortDescriptorsForArtworkType(ArtworkTypeMovie));
        auto result = MR_executeFetchRequest<ArtworkEntity>(request, MR_defaultContext());
        found = result.size();
        benchmark::DoNotOptimize(result);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        times.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2] * 1e3;
    state.counters["found"] = static_cast<double>(found);
    MagicalRecord::cleanUp();
}

}  // namespace

BENCHMARK(BM_DataManagerImport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawSQLiteInsert)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ListQuery)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

BENCHMARK_MAIN();
