// The movies list on the catalogue the application imports (20,000 movies,
// 2,000 TV shows, 2,000 music artists): one keystroke in the search field
// refetches the list and reloads the grid's visible cells.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

#include "BenchSupport.h"
#include "Controllers/Parent/UINavigationControllerExtended.h"
#include "Controllers/iPhone/Movies/MoviesListViewController_iPhone.h"
#include "CoreData/PlovixStore.h"
#include "Foundation/NSError.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSRunLoop.h"
#include "Managers/DataManager.h"
#include "Managers/FilterManager.h"
#include "Services/ImageLoader/SDWebImageManager.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

namespace {

// Posters never arrive: the cells ask, nothing goes to the network.
class SilentImageLoader : public SDWebImageManager {
public:
    using SDWebImageManager::downloadImageWithURL;
    std::shared_ptr<SDWebImageOperation> downloadImageWithURL(const std::string&, unsigned, std::size_t,
                                                              SDWebImageDownloaderProgressBlock,
                                                              SDWebImageCompletionWithFinishedBlock) override {
        return nullptr;
    }
};

bool waitFor(bool& flag) {
    return NSRunLoop::mainRunLoop().runUntil([&] { return flag; }, 600);
}

// The catalogue imported by the application's importer into a store of its own.
void openCatalogueStore() {
    static Scratch scratch("plovix-list-bench");
    static bool ready = [] {
        NSFileManager::setSandboxRoot(scratch.path());
        if (setupPlovixStore()) std::abort();
        auto options = benchCatalogueOptions();
        options.variety = false;
        const auto docs = fixtures::generateCatalogue(options);
        auto data = DataManager::shared();
        bool done = false;
        data->saveCategories(docs.at("cats.json"), [&](bool, std::optional<NSError>) { done = true; });
        waitFor(done);
        for (const char* name : {"movies_lite.json", "tv_lite.json", "music_lite.json"}) {
            done = false;
            auto finished = [&](bool, std::optional<NSError>) { done = true; };
            const auto& list = docs.at(name);
            if (std::string(name) == "movies_lite.json")
                data->saveMovies(
                    list, [] {}, finished);
            else if (std::string(name) == "tv_lite.json")
                data->saveTVShows(
                    list, [] {}, finished);
            else
                data->saveMusic(
                    list, [] {}, finished);
            waitFor(done);
        }
        return true;
    }();
    (void)ready;
}

struct Screen {
    std::shared_ptr<MoviesListViewController_iPhone> list;
    std::shared_ptr<UINavigationControllerExtended> navigation;
    std::shared_ptr<UIWindow> window;
};

Screen showMoviesList() {
    Screen s;
    s.list = std::make_shared<MoviesListViewController_iPhone>();
    s.navigation = std::make_shared<UINavigationControllerExtended>(s.list);
    s.window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    s.window->setRootViewController(s.navigation);
    s.window->makeKeyAndVisible();
    s.window->layoutIfNeeded();
    return s;
}

// One keystroke that turns `before` into `before + key`, in the sort order of
// the argument (0 "Rating", the default; 1 "Title", by the language's collation).
void BM_SearchKeystroke(benchmark::State& state, std::string before, std::string key) {
    UIDevice::configure(UIDeviceSettings::iPhone());
    SDWebImageManager::setSharedManager(std::make_shared<SilentImageLoader>());
    openCatalogueStore();
    FilterManager::shared()->updateSorting(state.range(0) == 0 ? "Rating" : "Title", ArtworkTypeMovie);
    auto screen = showMoviesList();
    auto field = screen.list->searchTextField();
    auto grid = screen.list->collectionView();
    std::vector<double> ms, fetchMs;
    long shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        field->setText(before);
        screen.list->updateFetchedResultsController();
        grid->layoutIfNeeded();
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        field->typeText(key);
        auto t1 = std::chrono::steady_clock::now();
        grid->layoutIfNeeded();
        auto t2 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
        fetchMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        shown = grid->numberOfItemsInSection(0);
        benchmark::DoNotOptimize(shown);
    }
    std::sort(ms.begin(), ms.end());
    std::sort(fetchMs.begin(), fetchMs.end());
    state.counters["median_ms"] = ms.empty() ? 0 : ms[ms.size() / 2];
    // Of which the query and the grid's reload (before the grid lays out its visible cells).
    state.counters["fetch_ms"] = fetchMs.empty() ? 0 : fetchMs[fetchMs.size() / 2];
    state.counters["listed"] = static_cast<double>(shown);
    state.counters["visible_cells"] = static_cast<double>(grid->visibleCells().size());
    FilterManager::shared()->updateSorting("Rating", ArtworkTypeMovie);
}

}  // namespace

// The first letter: the widest search, most of the 20,000 movies match.
BENCHMARK_CAPTURE(BM_SearchKeystroke, first_letter, std::string(), std::string("e"))
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);
// A second letter narrowing the list.
BENCHMARK_CAPTURE(BM_SearchKeystroke, second_letter, std::string("e"), std::string("r"))
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

BENCHMARK_MAIN();
