// Builds the seed store "Plovix3.sqlite" (with its "-wal" and "-shm"
// companions) from catalogue JSON files, through the application's own import
// code, so the store always matches the current schema.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "CoreData/Entities/ArtworkEntity.h"
#include "CoreData/Entities/CategoryEntity.h"
#include "CoreData/NSManagedObject+MagicalRecord.h"
#include "CoreData/PlovixStore.h"
#include "Foundation/NSError.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSRunLoop.h"
#include "Managers/DataManager.h"
#include "Support/CatalogueFixtures.h"

namespace fs = std::filesystem;

#ifndef PLOVIX_SOURCE_DIR
// Used as the default --source directory when the build does not define PLOVIX_SOURCE_DIR.
#define PLOVIX_SOURCE_DIR "."
#endif

namespace {

// Prints to the given stream: main sends --help output to stdout and argument errors to stderr.
void usage(std::FILE* to) {
    std::fputs(
        "usage: seed_store --out DIR [--source DIR | --catalogue DIR]\n"
        "  --out DIR        write Plovix3.sqlite, Plovix3.sqlite-wal and Plovix3.sqlite-shm into DIR\n"
        "  --source DIR     source tree holding Resources/ and tools/catalogue/ (default: this checkout)\n"
        "  --catalogue DIR  read cats.json, movies_lite.json, tv_lite.json and music_lite.json from DIR\n",
        to);
}

// Runs one import and waits for its completion; false when it failed.
bool runImport(const char* what, const std::function<void(DataManager::CompletionBlock)>& import) {
    // The completion sets these through references, so they are read only after the run loop has
    // seen done become true.
    bool done = false, ok = false;
    DataManager::CompletionBlock completion = [&](bool success, std::optional<NSError> error) {
        ok = success;
        if (!success) {
            std::fprintf(stderr, "seed_store: %s import failed: %s\n", what,
                         error ? error->localizedDescription().c_str() : "unknown error");
        }
        done = true;
    };
    import(std::move(completion));
    // Pumps the main run loop until the completion has set done, with 600 as the limit. If the
    // loop stops first, the import counts as failed whatever ok holds.
    if (!NSRunLoop::mainRunLoop().runUntil([&] { return done; }, 600)) {
        std::fprintf(stderr, "seed_store: %s import did not finish\n", what);
        return false;
    }
    return ok;
}

// Falls back to a static empty JSON value when name is absent. main has already checked that all
// four documents exist, so build never reaches this fallback.
const nlohmann::json& document(const fixtures::CatalogueDocuments& docs, std::string_view name) {
    static const nlohmann::json missing;
    auto it = docs.find(std::string(name));
    return it == docs.end() ? missing : it->second;
}

bool build(const fixtures::CatalogueDocuments& docs, const std::string& work) {
    // Entity classes and the default model must be in place before the SQLite stack is created at
    // storePath inside the temporary work directory.
    registerPlovixEntityClasses();
    MagicalRecord::setDefaultModel(PlovixManagedObjectModel());
    const std::string storePath = work + "/" + std::string(kPlovixStoreName);
    if (auto error = MagicalRecord::setupCoreDataStackWithAutoMigratingSqliteStoreAtPath(storePath)) {
        std::fprintf(stderr, "seed_store: cannot create %s: %s\n", storePath.c_str(),
                     error->localizedDescription().c_str());
        return false;
    }
    auto data = DataManager::shared();
    // The && chain runs genres, then TV shows, then movies, then music, and stops at the first
    // import that fails.
    bool ok = runImport("genre", [&](auto done) { data->saveCategories(document(docs, kCatsJSON), done); }) &&
              runImport("TV show", [&](auto done) { data->saveTVShows(document(docs, kTVJSON), nullptr, done); }) &&
              runImport("movie", [&](auto done) { data->saveMovies(document(docs, kMoviesJSON), nullptr, done); }) &&
              runImport("music", [&](auto done) { data->saveMusic(document(docs, kMusicJSON), nullptr, done); });
    if (ok) {
        auto context = MR_defaultContext();
        // Artwork rows are split by their type field: 0 is counted as movies, 1 as TV shows and 2
        // as music artists.
        std::printf("seed_store: %zu genres, %zu movies, %zu TV shows, %zu music artists\n",
                    MR_countOfEntitiesWithPredicate<CategoryEntity>(NSPredicate(), context),
                    MR_countOfEntitiesWithPredicate<ArtworkEntity>(NSKeyPath("type") == 0, context),
                    MR_countOfEntitiesWithPredicate<ArtworkEntity>(NSKeyPath("type") == 1, context),
                    MR_countOfEntitiesWithPredicate<ArtworkEntity>(NSKeyPath("type") == 2, context));
    }
    // Runs on failure too, so the stack is always torn down before main moves or deletes the
    // files.
    MagicalRecord::cleanUp();
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out, source = PLOVIX_SOURCE_DIR, catalogue;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            usage(stdout);
            return 0;
        }
        // Every option other than -h/--help takes a value. An option given as the last argument,
        // even an unknown one, gives usage and exit code 2.
        if (i + 1 >= argc) {
            usage(stderr);
            return 2;
        }
        // The value is consumed here, so a repeated option overrides its earlier value.
        const std::string value = argv[++i];
        if (arg == "--out")
            out = value;
        else if (arg == "--source")
            source = value;
        else if (arg == "--catalogue")
            catalogue = value;
        else {
            usage(stderr);
            return 2;
        }
    }
    if (out.empty()) {
        usage(stderr);
        return 2;
    }
    // --catalogue wins: when it is given, source is never read.
    const auto docs = catalogue.empty() ? fixtures::loadSeedCatalogue(source) : fixtures::loadCatalogue(catalogue);
    // All four documents are required. A missing one exits with 1 before anything is created under
    // out.
    for (auto name : {kCatsJSON, kMoviesJSON, kTVJSON, kMusicJSON}) {
        if (!docs.count(std::string(name))) {
            std::fprintf(stderr, "seed_store: %.*s is missing\n", static_cast<int>(name.size()), name.data());
            return 1;
        }
    }

    std::error_code ec;
    fs::create_directories(out, ec);
    // Built next to the destination, so the files can be renamed into place.
    std::string work = (fs::path(out) / ".seed_store-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX in work's own buffer, so work then names the directory
    // it actually created.
    if (ec || !mkdtemp(work.data())) {
        std::fprintf(stderr, "seed_store: cannot write into %s\n", out.c_str());
        return 1;
    }
    // The program's folders (user defaults and the like) stay out of the user's own.
    NSFileManager::setSandboxRoot(work + "/sandbox");

    const std::string name(kPlovixStoreName);
    bool ok = build(docs, work);
    if (ok) {
        // Closing the store folds the log into the file; the companions the
        // seed copy expects are then empty, which SQLite reads as "no log".
        for (const char* suffix : {"-wal", "-shm"}) {
            const auto companion = fs::path(work) / (name + suffix);
            // Only absent companions are created, as zero-length files. Ones the store left behind
            // are moved as they are.
            if (!fs::exists(companion, ec)) {
                std::FILE* f = std::fopen(companion.c_str(), "wb");
                // Once any step fails, ok stays false.
                ok = ok && f && std::fclose(f) == 0;
            }
        }
        // The companions move before the main file (empty suffix). On the first failed rename the
        // loop stops, and files already moved stay in out.
        for (const char* suffix : {"-wal", "-shm", ""}) {
            fs::rename(fs::path(work) / (name + suffix), fs::path(out) / (name + suffix), ec);
            if (ec) {
                std::fprintf(stderr, "seed_store: cannot move %s%s into %s\n", name.c_str(), suffix, out.c_str());
                ok = false;
                break;
            }
        }
    }
    // Deletes the work directory with its sandbox and anything not moved. Errors here are ignored.
    fs::remove_all(work, ec);
    if (ok) std::printf("seed_store: wrote %s\n", (fs::path(out) / name).c_str());
    // Exit codes: 0 on success, 1 on any build or file failure, 2 for usage errors.
    return ok ? 0 : 1;
}
