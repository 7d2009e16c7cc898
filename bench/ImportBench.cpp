// The catalogue list import through DataManager against raw SQLite inserts of
// the same rows, and a filtered, searched list query over the imported store.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "BenchSupport.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "CoreData/NSManagedObject+MagicalRecord.h"
#include "CoreData/PlovixStore.h"
#include "Foundation/Lenient.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSRunLoop.h"
#include "Managers/DataManager.h"
#include "Managers/FilterManager.h"

using json = nlohmann::json;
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

// The same rows with plain prepared inserts in one transaction, over a schema
// like the store's (same pragmas, the title index, a genre join table).
void BM_RawSQLiteInsert(benchmark::State& state) {
    const auto& docs = catalogue();
    double total = 0, cpu = 0;
    for (auto _ : state) {
        Scratch scratch("plovix-bench");
        const std::string path = scratch.path() + "/raw.sqlite";
        const auto start = Clock::now();
        const double cpuStart = processSeconds();
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;"
                     "CREATE TABLE Category(pk INTEGER PRIMARY KEY, remoteId INTEGER, title TEXT);"
                     "CREATE INDEX CategoryRemote ON Category(remoteId);"
                     "CREATE TABLE Artwork(pk INTEGER PRIMARY KEY, remoteId INTEGER, type INTEGER, title TEXT,"
                     " posterURL TEXT, isActive INTEGER, rating INTEGER, imdbRating REAL, year TEXT,"
                     " hasZeroSeason INTEGER, seasonsCount INTEGER, viewedGroupNumber INTEGER DEFAULT -1);"
                     "CREATE INDEX ArtworkTypeRemote ON Artwork(type, remoteId);"
                     "CREATE TABLE ArtworkCategory(artwork INTEGER REFERENCES Artwork(pk),"
                     " category INTEGER REFERENCES Category(pk), PRIMARY KEY(artwork, category)) WITHOUT ROWID;"
                     "CREATE INDEX ArtworkCategoryByCategory ON ArtworkCategory(category);",
                     nullptr, nullptr, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *genre = nullptr, *title = nullptr, *link = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO Category(pk, remoteId, title) VALUES(?,?,?)", -1, &genre, nullptr);
        sqlite3_prepare_v2(db,
                           "INSERT INTO Artwork(remoteId, type, title, posterURL, isActive, rating, imdbRating, year,"
                           " hasZeroSeason, seasonsCount) VALUES(?,?,?,?,?,?,?,?,?,?)",
                           -1, &title, nullptr);
        sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO ArtworkCategory VALUES(?,?)", -1, &link, nullptr);
        for (const auto& [id, name] : docs.at("cats.json").items()) {
            const auto remoteId = lenient::integerValue(id);
            sqlite3_bind_int64(genre, 1, remoteId);
            sqlite3_bind_int64(genre, 2, remoteId);
            sqlite3_bind_text(genre, 3, name.get_ref<const std::string&>().c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(genre);
            sqlite3_reset(genre);
        }
        auto text = [](sqlite3_stmt* st, int i, const json& v) {
            if (v.is_string())
                sqlite3_bind_text(st, i, v.get_ref<const std::string&>().c_str(), -1, SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(st, i);
        };
        for (auto [file, type] : {std::pair{"tv_lite.json", 1}, {"movies_lite.json", 0}, {"music_lite.json", 2}}) {
            for (const auto& item : docs.at(file)) {
                sqlite3_bind_int64(title, 1, lenient::integerValue(lenient::member(item, "id")));
                sqlite3_bind_int(title, 2, type);
                text(title, 3, lenient::member(item, "title"));
                text(title, 4, lenient::member(item, "poster"));
                sqlite3_bind_int(title, 5, lenient::boolValue(lenient::member(item, "active")));
                sqlite3_bind_int64(title, 6, lenient::integerValue(lenient::member(item, "rating")));
                sqlite3_bind_double(title, 7, lenient::floatValue(lenient::member(item, "imdb_rating")));
                text(title, 8, lenient::member(item, "year"));
                sqlite3_bind_int(title, 9, lenient::boolValue(lenient::member(item, "zero_season")));
                sqlite3_bind_int64(title, 10, type == 2 ? 3 : lenient::integerValue(lenient::member(item, "seasons")));
                sqlite3_step(title);
                sqlite3_reset(title);
                const auto pk = sqlite3_last_insert_rowid(db);
                const auto& cats = lenient::member(item, "cats");
                if (!cats.is_string()) continue;
                const auto& s = cats.get_ref<const std::string&>();
                for (std::size_t start = 0; start <= s.size();) {
                    auto hash = s.find('#', start);
                    auto piece = s.substr(start, hash == std::string::npos ? std::string::npos : hash - start);
                    if (!piece.empty()) {
                        sqlite3_bind_int64(link, 1, pk);
                        sqlite3_bind_int64(link, 2, lenient::integerValue(piece));
                        sqlite3_step(link);
                        sqlite3_reset(link);
                    }
                    if (hash == std::string::npos) break;
                    start = hash + 1;
                }
            }
        }
        sqlite3_finalize(genre);
        sqlite3_finalize(title);
        sqlite3_finalize(link);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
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
