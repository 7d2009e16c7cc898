// The catalogue list import through DataManager against raw SQLite inserts of
// the same rows (alone, and taking turns for their ratio), and a filtered,
// searched list query over the imported store.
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
#include "Managers/UpdatesManager.h"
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
// lists as the update hands them over (moved in): one save per list, or with
// `moviesInParts` the movies saved in parts as the update's movie step does.
bool importCatalogue(fixtures::CatalogueDocuments docs, bool moviesInParts = false) {
    auto data = DataManager::shared();
    int items = 0;
    auto step = [&items] { ++items; };
    auto saveMovies = [&](auto done) {
        auto movies = std::move(docs.at("movies_lite.json"));
        if (moviesInParts)
            data->saveMovies(CatalogueList(std::move(movies)), kMoviesPerSave, step, done);
        else
            data->saveMovies(std::move(movies), step, done);
    };
    return waitFor([&](auto done) { data->saveCategories(std::move(docs.at("cats.json")), done); }) &&
           waitFor([&](auto done) { data->saveTVShows(std::move(docs.at("tv_lite.json")), step, done); }) &&
           waitFor(saveMovies) &&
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

struct Timing {
    double seconds = 0, cpu = 0;
    Timing& operator+=(const Timing& other) {
        seconds += other.seconds;
        cpu += other.cpu;
        return *this;
    }
};

// The wall and CPU time (of every thread) of `load`; seconds < 0 when it fails.
template <typename Load>
Timing timed(Load load) {
    Timing t;
    const auto start = Clock::now();
    const double cpuStart = processSeconds();
    const bool ok = load();
    t.seconds = ok ? std::chrono::duration<double>(Clock::now() - start).count() : -1;
    t.cpu = processSeconds() - cpuStart;
    return t;
}

// The four imports into a new store.
Timing timeImport(bool moviesInParts = false) {
    Scratch scratch("plovix-bench");
    openStore(scratch.path());
    auto docs = catalogue();
    const auto t = timed([&] { return importCatalogue(std::move(docs), moviesInParts); });
    MagicalRecord::cleanUp();
    return t;
}

// The same rows with plain prepared inserts in one transaction.
Timing timeRawInserts() {
    Scratch scratch("plovix-bench");
    return timed([&] { return rawCatalogueLoad(catalogue(), scratch.path() + "/raw.sqlite"); });
}

// Each iteration's time of `load`, and its mean per title.
void timePerTitle(benchmark::State& state, Timing (*load)(), const char* failure) {
    catalogue();
    Timing total;
    for (auto _ : state) {
        const auto t = load();
        if (t.seconds < 0) state.SkipWithError(failure);
        total += t;
        state.SetIterationTime(std::max(t.seconds, 0.0));
    }
    const double n = static_cast<double>(state.iterations()) * kTitles;
    state.counters["us_per_title"] = total.seconds / n * 1e6;
    state.counters["cpu_us_per_title"] = total.cpu / n * 1e6;
}

void BM_DataManagerImport(benchmark::State& state) {
    timePerTitle(
        state, [] { return timeImport(); }, "import failed");
}

void BM_RawSQLiteInsert(benchmark::State& state) { timePerTitle(state, timeRawInserts, "raw load failed"); }

// The import against its floor, the two taking turns so that both see the
// same load: x_raw is the import's time over the raw inserts' (wall), and
// x_raw_cpu the same in CPU time. Argument 0: one save per list; 1: the
// movies in parts, as the catalogue update saves them.
void BM_ImportAgainstRaw(benchmark::State& state) {
    catalogue();
    Timing import, raw;
    for (auto _ : state) {
        const auto r = timeRawInserts();
        const auto i = timeImport(state.range(0) != 0);
        if (r.seconds < 0 || i.seconds < 0) state.SkipWithError("a load failed");
        raw += r;
        import += i;
        state.SetIterationTime(std::max(i.seconds, 0.0));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["import_ms"] = import.seconds / n * 1e3;
    state.counters["raw_ms"] = raw.seconds / n * 1e3;
    state.counters["x_raw"] = raw.seconds > 0 ? import.seconds / raw.seconds : 0;
    state.counters["x_raw_cpu"] = raw.cpu > 0 ? import.cpu / raw.cpu : 0;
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
BENCHMARK(BM_ImportAgainstRaw)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ListQuery)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

BENCHMARK_MAIN();
