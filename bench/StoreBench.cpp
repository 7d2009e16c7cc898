// The object store against the catalogue the application imports: 20,000
// movies, 2,000 TV shows, 2,000 music artists and 40 genres.
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>

#include <fmt/format.h>

#include "BenchSupport.h"
#include "CoreData/Categories/NSManagedObject+FetchRequest.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "CoreData/Entities/CategoryEntity.h"
#include "CoreData/PlovixStore.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSRunLoop.h"

namespace {

// One catalogue row as both import benchmarks write it: type 0 is a movie, 1 a TV show, 2 music.
struct Title {
    std::int64_t id;
    std::int64_t type;
    std::string title, poster, year;
    bool active;
    std::int64_t rating, seasons;
    float imdb;
    std::vector<int> genres;
};

struct Catalogue {
    std::vector<std::pair<int, std::string>> genres;
    std::vector<Title> titles;
};

// Built once from a fixed seed, so every run sees the same 40 genres and 24,000 titles. Movies
// come first, then TV shows, then music, each numbered from 1.
const Catalogue& catalogue() {
    static Catalogue c = [] {
        Catalogue out;
        std::mt19937 rng(42);
        // Accented words give the diacritic-insensitive title search something to match.
        const char* words[] = {"The",  "Night", "Amélie", "River", "Dark", "Love",   "Élan", "Storm",  "City", "Last",
                               "Blue", "Señor", "Winter", "Road",  "King", "Garden", "Fire", "Island", "Zoë",  "Home"};
        for (int g = 1; g <= 40; ++g) out.genres.emplace_back(g, "Genre " + std::to_string(g));
        auto make = [&](std::int64_t type, int count) {
            for (int i = 1; i <= count; ++i) {
                Title t;
                t.id = i;
                t.type = type;
                t.title = fmt::format("{} {} {}", words[rng() % 20], words[rng() % 20], i);
                t.poster = fmt::format("http://img.example/{}/{}.jpg", type, i);
                // Years run from 1950 to 2020 and about one title in ten is inactive. Ratings are
                // 0 to 999 and IMDb scores 0.0 to 9.9.
                t.year = std::to_string(1950 + rng() % 71);
                t.active = rng() % 10 != 0;
                t.rating = rng() % 1000;
                // Music always has 3 seasons, TV shows 1 to 10, movies 0.
                t.seasons = type == 2 ? 3 : (type == 1 ? 1 + rng() % 10 : 0);
                t.imdb = static_cast<float>(rng() % 100) / 10.0f;
                // Only movies and TV shows get genres: one to three, drawn with repeats allowed.
                if (type != 2)
                    for (int k = 0, n = 1 + rng() % 3; k < n; ++k) t.genres.push_back(1 + rng() % 40);
                out.titles.push_back(std::move(t));
            }
        };
        make(0, 20000);
        make(1, 2000);
        make(2, 2000);
        return out;
    }();
    return c;
}

// The first call sets the sandbox root, registers the entity classes and sets the default model,
// which every store open relies on. Later calls only return the folder.
std::string benchFolder() {
    // Removed when the benchmark program ends.
    static Scratch scratch("plovix-bench");
    static std::string folder = [] {
        std::string f = scratch.path();
        NSFileManager::setSandboxRoot(f + "/sandbox");
        registerPlovixEntityClasses();
        MagicalRecord::setDefaultModel(PlovixManagedObjectModel());
        return f;
    }();
    return folder;
}

// The WAL and shared-memory files are removed too, so a reopened path starts empty.
void removeStore(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((path + suffix).c_str());
}

// The figures mean nothing over a store that did not open.
void openStore(const std::string& path) {
    if (auto error = MagicalRecord::setupCoreDataStackWithAutoMigratingSqliteStoreAtPath(path)) {
        std::fprintf(stderr, "the store did not open: %s\n", error->localizedDescription().c_str());
        std::exit(1);
    }
}

// What the catalogue import does, in one background save; returns when its
// completion runs on the main queue.
void importCatalogue() {
    const auto& cat = catalogue();
    bool done = false;
    auto t0 = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point t1;
    MagicalRecord::saveWithBlock(
        [&](const std::shared_ptr<NSManagedObjectContext>& local) {
            for (const auto& [id, name] : cat.genres) {
                // Genres are matched by remote id and created only when absent.
                auto g = fetchOrCreateOneObjectWithPredicate<CategoryEntity>(NSKeyPath("remoteId") == id, local);
                g->setRemoteId(id);
                g->setTitle(name);
            }
            for (std::int64_t type : {1, 0, 2}) {
                auto existing = MR_findAllWithPredicate<ArtworkEntity>(NSKeyPath("type") == type, local);
                for (const auto& t : cat.titles) {
                    if (t.type != type) continue;
                    // Every title becomes a new object; none is matched to a stored one.
                    auto a = MR_createInContext<ArtworkEntity>(local);
                    a->setRemoteId(t.id);
                    a->setIsActive(t.active);
                    a->setType(t.type);
                    a->setPosterURL(t.poster);
                    a->setTitle(t.title);
                    a->setRating(t.rating);
                    // Only movies get the IMDb score and year. TV shows and music get a season
                    // count, and only TV shows set hasZeroSeason.
                    if (type == 0) {
                        a->setImdbRating(t.imdb);
                        a->setYear(t.year);
                    } else {
                        a->setSeasonsCount(t.seasons);
                        if (type == 1) a->setHasZeroSeason(false);
                    }
                    // Each link looks its genre up again by remote id, and a genre that is not
                    // found is skipped.
                    for (int g : t.genres)
                        if (auto genre = fetchOneObjectWithPredicate<CategoryEntity>(NSKeyPath("remoteId") == g, local))
                            genre->addArtworksObject(a);
                }
            }
            // t1 splits the trace into the time spent building objects and the time from there
            // until the completion runs.
            t1 = std::chrono::steady_clock::now();
        },
        [&](bool, std::optional<NSError>) { done = true; });
    // The save finishes off the main thread and reports on the main queue. The main run loop is
    // therefore pumped until done is set, bounded by 600.
    NSRunLoop::mainRunLoop().runUntil([&] { return done; }, 600);
    if (std::getenv("STORE_BENCH_TRACE"))
        std::fprintf(stderr, "block %.1f ms, save %.1f ms\n",
                     std::chrono::duration<double, std::milli>(t1 - t0).count(),
                     std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1).count());
}

void BM_StoreImport(benchmark::State& state) {
    auto path = benchFolder() + "/import.sqlite";
    // Builds the catalogue before the first timed iteration.
    catalogue();
    // Each iteration tears down the stack and deletes the files while untimed, so the timed part
    // is always an import into an empty store.
    for (auto _ : state) {
        state.PauseTiming();
        MagicalRecord::cleanUp();
        removeStore(path);
        openStore(path);
        state.ResumeTiming();
        importCatalogue();
    }
    // Leaves no stack open for the next benchmark.
    MagicalRecord::cleanUp();
    state.counters["titles"] = static_cast<double>(catalogue().titles.size());
}

// The same rows with prepared statements in one transaction, on the same schema and settings.
void BM_RawSQLiteImport(benchmark::State& state) {
    const auto& cat = catalogue();
    auto path = benchFolder() + "/raw.sqlite";
    for (auto _ : state) {
        state.PauseTiming();
        // Opening through the store creates its tables. The stack is then shut so the raw
        // connection has the file to itself.
        MagicalRecord::cleanUp();
        removeStore(path);
        openStore(path);
        MagicalRecord::cleanUp();
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON", nullptr, nullptr,
                     nullptr);
        state.ResumeTiming();
        // IMMEDIATE takes the write lock at once.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt *genre = nullptr, *title = nullptr, *link = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO CategoryEntity (Z_PK, remoteId, title) VALUES (?, ?, ?)", -1, &genre,
                           nullptr);
        sqlite3_prepare_v2(
            db,
            "INSERT INTO ArtworkEntity (Z_PK, remoteId, type, title, posterURL, isActive, rating, imdbRating, year, "
            "hasZeroSeason, seasonsCount, viewedGroupNumber) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, -1)",
            -1, &title, nullptr);
        sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO Z_ArtworkEntity_categories (Z_LEFT, Z_RIGHT) VALUES (?, ?)", -1,
                           &link, nullptr);
        for (const auto& [id, name] : cat.genres) {
            sqlite3_bind_int64(genre, 1, id);
            sqlite3_bind_int64(genre, 2, id);
            // SQLITE_STATIC is enough because the catalogue's strings outlive the statements.
            sqlite3_bind_text(genre, 3, name.c_str(), -1, SQLITE_STATIC);
            sqlite3_step(genre);
            sqlite3_reset(genre);
        }
        // Keys are numbered from 1 here, so each title's links can use its key at once. A genre's
        // key is its id.
        std::int64_t pk = 0;
        for (const auto& t : cat.titles) {
            ++pk;
            sqlite3_bind_int64(title, 1, pk);
            sqlite3_bind_int64(title, 2, t.id);
            sqlite3_bind_int64(title, 3, t.type);
            sqlite3_bind_text(title, 4, t.title.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(title, 5, t.poster.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int64(title, 6, t.active);
            sqlite3_bind_int64(title, 7, t.rating);
            sqlite3_bind_double(title, 8, t.imdb);
            sqlite3_bind_text(title, 9, t.year.c_str(), -1, SQLITE_STATIC);
            // hasZeroSeason is 0 for every title.
            sqlite3_bind_int64(title, 10, 0);
            sqlite3_bind_int64(title, 11, t.seasons);
            sqlite3_step(title);
            sqlite3_reset(title);
            for (int g : t.genres) {
                sqlite3_bind_int64(link, 1, pk);
                sqlite3_bind_int64(link, 2, g);
                sqlite3_step(link);
                sqlite3_reset(link);
            }
        }
        sqlite3_finalize(genre);
        sqlite3_finalize(title);
        sqlite3_finalize(link);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        // Closing, which can checkpoint the WAL, is kept out of the timing.
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
}

// A store holding the whole catalogue, opened once for the reading benchmarks.
std::string fullStore() {
    // Built by the first caller and kept for the rest of the program. The stack is shut
    // afterwards, so callers open it themselves.
    static std::string path = [] {
        auto p = benchFolder() + "/full.sqlite";
        MagicalRecord::cleanUp();
        removeStore(p);
        openStore(p);
        importCatalogue();
        MagicalRecord::cleanUp();
        return p;
    }();
    return path;
}

void openFullStore() {
    auto p = fullStore();
    auto coordinator = MagicalRecord::defaultStoreCoordinator();
    // Reopens only when no stack is open or it points at another file, so the reading benchmarks
    // share one opened store.
    if (!coordinator || coordinator->storePath() != p) openStore(p);
}

// The movie list with "isActive", a genre, a year and a search text, sorted by title.
void BM_FilteredListController(benchmark::State& state) {
    openFullStore();
    // Case- and diacritic-insensitive, so "E" also matches e, é and É.
    const unsigned cd = NSCaseInsensitivePredicateOption | NSDiacriticInsensitivePredicateOption;
    auto predicate = NSPredicate::andPredicateWithSubpredicates(
        {NSKeyPath("type") == 0 && NSKeyPath("isActive") == true, NSAnyKeyPath("categories.title") == "Genre 7",
         NSKeyPath("year") == "2001", NSKeyPath("title").contains("E", cd)});
    std::size_t found = 0;
    for (auto _ : state) {
        NSFetchRequest r("ArtworkEntity");
        r.setPredicate(predicate);
        r.setFetchBatchSize(20);
        r.setSortDescriptors({{"title", true}});
        auto controller = NSFetchedResultsController::controller(r, MR_defaultContext(), std::nullopt);
        controller->performFetch();
        // Only the last iteration's count is reported.
        found = controller->fetchedObjects().size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["matches"] = static_cast<double>(found);
}

struct CountingDelegate : NSFetchedResultsControllerDelegate {
    int reports = 0;
    // Counts how often the list reported changed content.
    void controllerDidChangeContent(NSFetchedResultsController&) override { ++reports; }
};

// Rounds of: a background save changes the movies with server ids 101 to
// 200 (`change`), then the main queue merges the save and the open list
// `request` reports. Timed: that merge alone (the save's own threads are
// still tidying up while it runs).
void mergeRounds(benchmark::State& state, const NSFetchRequest& request,
                 const std::function<void(ArtworkEntity&, int round)>& change) {
    openFullStore();
    // The list is fetched once before the rounds and stays open across them.
    auto controller = NSFetchedResultsController::controller(request, MR_defaultContext(), std::nullopt);
    auto delegate = std::make_shared<CountingDelegate>();
    controller->setDelegate(delegate);
    controller->performFetch();
    int round = 0;
    for (auto _ : state) {
        ++round;
        const bool saved =
            MagicalRecord::saveWithBlockAndWait([&](const std::shared_ptr<NSManagedObjectContext>& local) {
                auto movies = MR_findAllWithPredicate<ArtworkEntity>(
                    NSKeyPath("type") == 0 && NSKeyPath("remoteId") <= 200 && NSKeyPath("remoteId") > 100, local);
                for (auto& m : movies) change(*m, round);
            });
        if (!saved) state.SkipWithError("save failed");
        auto start = std::chrono::steady_clock::now();
        // The merge and the delegate's reports run as main-queue work, drained here.
        NSRunLoop::mainRunLoop().runPending();
        // With manual time, only the drain counts toward the result.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["reports"] = delegate->reports;
    state.counters["listed"] = static_cast<double>(controller->fetchedObjects().size());
}

// The active movies by rating.
void BM_MergeAndReportAfterBackgroundSave(benchmark::State& state) {
    NSFetchRequest r("ArtworkEntity");
    r.setPredicate(NSKeyPath("type") == 0 && NSKeyPath("isActive") == true);
    r.setSortDescriptors({{"rating", false}});
    r.setFetchBatchSize(20);
    // Adds the round to each rating, so the changed movies keep climbing the descending list.
    mergeRounds(state, r, [](ArtworkEntity& m, int round) { m.setRating(m.rating().value_or(0) + round); });
}

// The whole catalogue (24,000 titles) by rating or by title; the changed titles move in the list.
void BM_MergeAndReportWholeCatalogue(benchmark::State& state) {
    // Arg 0 sorts by rating, 1 by title.
    bool byTitle = state.range(0) == 1;
    NSFetchRequest r("ArtworkEntity");
    r.setSortDescriptors({byTitle ? NSSortDescriptor("title", true) : NSSortDescriptor("rating", false)});
    r.setFetchBatchSize(20);
    mergeRounds(state, r, [byTitle](ArtworkEntity& m, int round) {
        if (byTitle)
            m.setTitle(fmt::format("{} {}", round % 2 ? "A" : "Z", m.remoteId().value_or(0)));
        else
            m.setRating((m.rating().value_or(0) + 337 * round) % 1000);
    });
    state.SetLabel(byTitle ? "by title" : "by rating");
}

// Peak memory of a fresh process that opens the store and fetches all movies
// (its own high-water mark, VmHWM, read when it is done).
void BM_PeakMemoryOpenAndFetchAllMovies(benchmark::State& state) {
    auto path = fullStore();
    // The parent closes its own stack, so only the child has the store open.
    MagicalRecord::cleanUp();
    double peakMB = 0;
    for (auto _ : state) {
        char self[4096] = {};
        // The buffer is zeroed and readlink is given one byte less than its size, so the path
        // stays terminated.
        if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) state.SkipWithError("no /proc/self/exe");
        std::string command = std::string(self) + " --memory-probe=" + path;
        // The child prints only its peak on stdout, read here; its progress lines go to stderr.
        FILE* out = popen(command.c_str(), "r");
        long kb = 0;
        if (!out || std::fscanf(out, "peak_kb %ld", &kb) != 1) state.SkipWithError("the probe failed");
        if (out) pclose(out);
        peakMB = static_cast<double>(kb) / 1024.0;
    }
    state.counters["peak_MB"] = peakMB;
}

// Scans /proc/self/status for the VmHWM line and returns 0 if none is found.
long peakResidentKB() {
    long kb = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
        std::fclose(f);
    }
    return kb;
}

// The second field of /proc/self/statm is the resident page count: 25,600 pages of 4,096 bytes
// give 100 MB.
double residentMB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

int memoryProbe(const std::string& path) {
    benchFolder();
    std::fprintf(stderr, "start %.1f MB\n", residentMB());
    openStore(path);
    std::fprintf(stderr, "opened %.1f MB\n", residentMB());
    auto movies = MR_findAllWithPredicate<ArtworkEntity>(NSKeyPath("type") == 0, MR_defaultContext());
    std::size_t n = 0;
    // Reads every title and counts the non-empty ones, so the peak includes the loaded values.
    for (auto& m : movies) n += m->title().value_or("").size() > 0;
    std::fprintf(stderr, "fetched %zu movies %.1f MB\n", n, residentMB());
    std::printf("peak_kb %ld\n", peakResidentKB());
    // Exit status is 1 when the fetch did not return all 20,000 movies.
    return movies.size() == 20000 ? 0 : 1;
}

}  // namespace

// Each import runs five iterations.
BENCHMARK(BM_RawSQLiteImport)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StoreImport)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FilteredListController)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_MergeAndReportAfterBackgroundSave)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
// Runs the whole-catalogue merge once per sort order.
BENCHMARK(BM_MergeAndReportWholeCatalogue)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PeakMemoryOpenAndFetchAllMovies)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    // Checked before benchmark::Initialize, so a probe child runs only memoryProbe and never the
    // benchmarks.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--memory-probe=", 15) == 0) return memoryProbe(argv[i] + 15);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    MagicalRecord::cleanUp();
    // Deletes the scratch folder with its stores. The exit status reports whether that removal
    // succeeded.
    std::string cleanup = "rm -rf " + benchFolder();
    return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
