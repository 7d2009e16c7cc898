/*
 * Provides the base fixture for the manager tests. SetUp opens the application store with
 * setupPlovixStore and fails on an error; TearDown cleans up the record stack before the base
 * teardown. The import helpers pass JSON to the shared data manager and block in runUntil until
 * its completion block has run, collecting the callbacks into an ImportResult. The static helpers
 * fetch from the default context so tests can check what an import stored.
 */
#pragma once
// A fresh application store in the test's sandbox, and waiting helpers for
// the list imports.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CoreData/Categories/NSManagedObject+FetchRequest.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "CoreData/Entities/CategoryEntity.h"
#include "CoreData/PlovixStore.h"
#include "Managers/DataManager.h"
#include "Support/PlovixTest.h"

// Records one import. called stays false and itemsAtCompletion stays -1 if the completion never
// ran within the wait; otherwise itemsAtCompletion shows how many per-item calls came before the
// completion.
struct ImportResult {
    bool called = false;
    bool success = false;
    std::optional<NSError> error;
    int items = 0;               // per-item calls
    int itemsAtCompletion = -1;  // per-item calls seen by the completion
};

class ManagersTest : public PlovixTest {
protected:
    void SetUp() override {
        PlovixTest::SetUp();
        openStore();
    }
    void TearDown() override {
        MagicalRecord::cleanUp();
        PlovixTest::TearDown();
    }
    void openStore() {
        auto error = setupPlovixStore();
        // ASSERT_FALSE returns only from openStore, so a caller that keeps going must check
        // HasFatalFailure itself.
        ASSERT_FALSE(error.has_value()) << error->localizedDescription();
    }

    enum class Kind { Movies, Shows, Music };
    // Movies with `titlesPerSave` are saved in parts of that many.
    ImportResult importTitles(Kind kind, const nlohmann::json& items, std::size_t titlesPerSave = 0) {
        // Both blocks share the result through a shared_ptr, so a completion that arrives after
        // runUntil has given up writes to live memory and not to this stack frame.
        auto result = std::make_shared<ImportResult>();
        auto perItem = [result] { ++result->items; };
        auto done = [result](bool ok, std::optional<NSError> error) {
            result->called = true;
            result->success = ok;
            result->error = std::move(error);
            result->itemsAtCompletion = result->items;
        };
        auto data = DataManager::shared();
        // A titlesPerSave of zero sends movies through the overload without parts.
        if (kind == Kind::Movies && titlesPerSave)
            data->saveMovies(CatalogueList(items), titlesPerSave, perItem, done);
        else if (kind == Kind::Movies)
            data->saveMovies(items, perItem, done);
        else if (kind == Kind::Shows)
            data->saveTVShows(items, perItem, done);
        else
            data->saveMusic(items, perItem, done);
        // A timeout fails the expectation but still returns the partial result, with called false.
        EXPECT_TRUE(runUntil([&] { return result->called; }, 30));
        return *result;
    }
    ImportResult importGenres(const nlohmann::json& genres) {
        auto result = std::make_shared<ImportResult>();
        DataManager::shared()->saveCategories(genres, [result](bool ok, std::optional<NSError> error) {
            result->called = true;
            result->success = ok;
            result->error = std::move(error);
        });
        EXPECT_TRUE(runUntil([&] { return result->called; }, 30));
        return *result;
    }

    static std::shared_ptr<ArtworkEntity> artwork(std::int64_t type, std::int64_t remoteId) {
        return fetchOneObjectWithPredicate<ArtworkEntity>(
            NSKeyPath("type") == type && NSKeyPath("remoteId") == remoteId, MR_defaultContext());
    }
    static std::vector<std::shared_ptr<ArtworkEntity>> artworks(std::int64_t type) {
        return MR_findAllSortedBy<ArtworkEntity>("remoteId", true, NSKeyPath("type") == type, MR_defaultContext());
    }
    // A category without a remoteId shows up as -999, and sorting makes the result independent of
    // the relationship's order.
    static std::vector<std::int64_t> genreIds(const std::shared_ptr<ArtworkEntity>& a) {
        std::vector<std::int64_t> ids;
        for (const auto& c : a->categories()) ids.push_back(c->remoteId().value_or(-999));
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // Titles of a list query, in its order.
    static std::vector<std::string> titles(const NSPredicate& predicate,
                                           const std::vector<NSSortDescriptor>& sort = {}) {
        NSFetchRequest request(ArtworkEntity::entityName());
        request.setPredicate(predicate);
        request.setSortDescriptors(sort);
        std::vector<std::string> out;
        // <nil> stands in for a missing title so that the row still counts in order checks.
        for (const auto& a : MR_executeFetchRequest<ArtworkEntity>(request, MR_defaultContext()))
            out.push_back(a->title().value_or("<nil>"));
        return out;
    }
};
