// One large video file from 127.0.0.1 fetched by the download item (the
// resumable request on the network thread, the partial file, the rename)
// against curl writing the same file in the same run. The item's peak memory
// above what the process held before it started should not grow with the
// file's size.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "CoreData/Entities/DownloadEntity.h"
#include "CoreData/MagicalRecord.h"
#include "CoreData/NSManagedObject+MagicalRecord.h"
#include "CoreData/PlovixStore.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSTimer.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/Singleton.h"
#include "Helpers/DownloadFilePaths.h"
#include "Managers/DownloadVideoManager.h"
#include "Models/DownloadItem.h"
#include "Support/CatalogueRoutes/MediaRoutes.h"

using Clock = std::chrono::steady_clock;

namespace {

// Turns the benchmark argument, given in megabytes, into bytes.
constexpr std::int64_t kMB = 1024 * 1024;

fixtures::CatalogueServer& server() {
    // The server starts on first use and is never deleted, so it stays up across every benchmark.
    // If it fails to start, the process aborts, because no run can proceed without it.
    static fixtures::CatalogueServer* instance = [] {
        fixtures::CatalogueServer::Options options;
        options.documents = fixtures::CatalogueDocuments{};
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

// Curl and the download item fetch this same URL for a given size.
std::string fileURL(std::int64_t size) { return server().rootURL() + fixtures::mediaPath("file", size); }

// The resident set now, in bytes.
std::int64_t residentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
    return 0;
}

// Seconds curl took for the last size, so the item's run can say how it compares.
double& curlSeconds() {
    // A static value lets the item's benchmark read what the curl benchmark registered just before
    // it left.
    static double seconds = 0;
    return seconds;
}

void BM_CurlToFile(benchmark::State& state) {
    const std::int64_t size = state.range(0) * kMB;
    double total = 0;
    for (auto _ : state) {
        Scratch scratch("plovix-download-bench");
        // With -f, an HTTP error makes curl exit non-zero, which skips the run.
        const std::string command = "curl -s -f -o '" + scratch.path() + "/a.mp4' '" + fileURL(size) + "'";
        const auto start = Clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        // Only the transfer is timed; creating and removing the scratch folder stay outside the
        // measurement.
        state.SetIterationTime(seconds);
        total += seconds;
    }
    // The mean per iteration: three runs totalling 6 s give 2 s.
    curlSeconds() = total / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * size);
}

void BM_DownloadItem(benchmark::State& state) {
    const std::int64_t size = state.range(0) * kMB;
    double total = 0;
    std::int64_t peakGrowth = 0;
    for (auto _ : state) {
        Scratch scratch("plovix-download-bench");
        NSFileManager::setSandboxRoot(scratch.path());
        // Each iteration starts from a fresh sandbox and store. A non-empty result from
        // setupPlovixStore is an error.
        if (setupPlovixStore()) {
            state.SkipWithError("store failed");
            break;
        }
        // The item's files go under this folder, and the fresh sandbox does not have it yet.
        NSFileManager::defaultManager().createDirectoryAtPath(downloadsFolderPath(), false);
        auto context = MR_defaultContext();
        auto entity = MR_createInContext<DownloadEntity>(context);
        entity->setLanguageId(1);
        entity->setArtworkType(ArtworkTypeMovie);
        entity->setCreateDate(NSDate::date());
        entity->setFileURL(fileURL(size));
        entity->setFileSize(static_cast<double>(size));
        if (!MR_saveToPersistentStoreAndWait(context)) {
            state.SkipWithError("store failed");
            break;
        }
        // The item is built from an entity that has already been saved.
        auto item = DownloadItem::modelWithDownloadEntity(entity, DownloadVideoManager::shared());

        // The baseline is taken after setup, so the growth counts only the transfer.
        const std::int64_t before = residentBytes();
        std::int64_t peak = before;
        auto sampler = NSTimer::scheduledTimerWithTimeInterval(
            0.05, true, [&peak](NSTimer&) { peak = std::max(peak, residentBytes()); });
        const auto start = Clock::now();
        item->resumeDownloadByApplication();
        // Returns false if the transfer is still running after 600 s.
        const bool ended = NSRunLoop::mainRunLoop().runUntil([&] { return !item->hasTransfer(); }, 600);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        sampler->invalidate();
        state.SetIterationTime(seconds);
        total += seconds;
        peakGrowth = std::max(peakGrowth, peak - before);
        // A run counts only if it ended in time, the item's state reads DownloadStateDownloading,
        // and the file holds exactly `size` bytes.
        if (!ended || item->state() != DownloadStateDownloading ||
            NSFileManager::defaultManager().fileSizeAtPath(item->filePath()) != static_cast<std::uint64_t>(size))
            state.SkipWithError("download failed");

        // The item, the entity and the context are released before cleanUp. Singletons and
        // defaults are then reset, so the next iteration carries over none of this run's state.
        item.reset();
        entity.reset();
        context.reset();
        MagicalRecord::cleanUp();
        resetAllSingletons();
        NSUserDefaults::resetStandardUserDefaults();
    }
    state.SetBytesProcessed(state.iterations() * size);
    // The largest growth of any iteration: 12582912 bytes report as 12.
    state.counters["peak_rss_growth_MB"] = static_cast<double>(peakGrowth) / kMB;
    if (curlSeconds() > 0)
        state.counters["throughput_vs_curl"] = curlSeconds() / (total / static_cast<double>(state.iterations()));
}

}  // namespace

// curl first at each size, so the item's run can compare itself with it.
BENCHMARK(BM_CurlToFile)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
// Each size registers curl first, so curlSeconds holds that size's figure when the item's run
// reads it.
BENCHMARK(BM_DownloadItem)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CurlToFile)->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DownloadItem)->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
