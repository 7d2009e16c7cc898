// A whole catalogue update from 127.0.0.1 (HEAD, download, unzip, decode and
// the import sequence) against curl and unzip doing the transfer and the
// unpacking alone.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "CoreData/MagicalRecord.h"
#include "CoreData/PlovixStore.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/Singleton.h"
#include "Managers/SettingsManager.h"
#include "Managers/UpdatesManager.h"

using Clock = std::chrono::steady_clock;

namespace {

// Generated once, on the first call, and shared by every iteration and by the server.
const fixtures::CatalogueDocuments& catalogue() {
    static const auto docs = fixtures::generateCatalogue(benchCatalogueOptions());
    return docs;
}

// Started once and never deleted, so it serves every iteration; if it fails to start, the error is
// printed and the process aborts.
fixtures::CatalogueServer& server() {
    static fixtures::CatalogueServer* instance = [] {
        fixtures::CatalogueServer::Options options;
        options.documents = catalogue();
        options.lastModified = "Tue, 01 Dec 2026 10:00:00 GMT";
        auto* s = new fixtures::CatalogueServer(options);
        std::string error;
        if (!s->start(&error)) {
            std::fprintf(stderr, "server: %s\n", error.c_str());
            std::abort();
        }
        return s;
    }();
    return *instance;
}

void BM_CatalogueUpdate(benchmark::State& state) {
    auto& s = server();
    for (auto _ : state) {
        // Each iteration gets a new sandbox and store, so every update runs like a first launch.
        Scratch scratch("plovix-update-bench");
        NSFileManager::setSandboxRoot(scratch.path());
        if (auto error = setupPlovixStore()) {
            state.SkipWithError("store failed");
            break;
        }
        bool stored = false;
        // The settings are saved asynchronously, so the loop waits up to 60 seconds for the
        // callback before the manager is made.
        SettingsManager::shared()->saveAndApplySettings({{"srv", s.rootURL()}}, [&](bool) { stored = true; });
        NSRunLoop::mainRunLoop().runUntil([&] { return stored; }, 60);
        auto manager = UpdatesManager::init();

        // The clock starts only after the setup, so the time covers the request through to the end
        // of the update.
        const auto start = Clock::now();
        manager->requestUpdates();
        bool ended = NSRunLoop::mainRunLoop().runUntil([&] { return !manager->updateInProgress(); }, 1200);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        // An update counts as done only when it ended within 1200 seconds and wrote the
        // modified-date key.
        if (!ended || !NSUserDefaults::standardUserDefaults().stringForKey(kDBModifiedDateStoreKey))
            state.SkipWithError("update failed");

        // Tear-down order: the manager, then the store, the singletons and the defaults, leaving
        // nothing for the next iteration.
        manager.reset();
        MagicalRecord::cleanUp();
        resetAllSingletons();
        NSUserDefaults::resetStandardUserDefaults();
    }
    state.counters["titles"] = kTitles;
}

// The baseline: the same file from the same server, fetched by curl and unpacked by unzip, with no
// import.
void BM_CurlAndUnzip(benchmark::State& state) {
    auto& s = server();
    for (auto _ : state) {
        Scratch scratch("plovix-update-bench");
        const std::string command = "curl -s -o '" + scratch.path() + "/a.zip' '" + s.rootURL() +
                                    "/data/data_en.zip' && unzip -q -o '" + scratch.path() + "/a.zip' -d '" +
                                    scratch.path() + "/tmp'";
        const auto start = Clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("curl or unzip failed");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

}  // namespace

// Manual time means only the span passed to SetIterationTime is reported.
BENCHMARK(BM_CatalogueUpdate)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CurlAndUnzip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
