/*
 * Checks the freshness marks of movies, show seasons and artist groups: a mark stays fresh for
 * under an hour, and an hour after it the item is due again. Marks live in user defaults under
 * movies_updates, tvShow_updates and artist_updates, nested by id (and season or group), and
 * survive a restart. Missing ids record nothing, while a mark dated later than now or stored as
 * the wrong type counts as due.
 */
#include <gtest/gtest.h>

#include "Foundation/NSUserDefaults.h"
#include "Managers/UpdateCacheManager.h"
#include "Support/PlovixTest.h"

namespace {

class UpdateCacheManagerTest : public PlovixTest {};

// A fresh fixture holds no marks, so everything is due and nothing is marked.
TEST_F(UpdateCacheManagerTest, NothingRecordedIsDue) {
    EXPECT_TRUE(UpdateCacheManager::needUpdateForMovieId(1));
    EXPECT_TRUE(UpdateCacheManager::needUpdateForTVShowId(1, 1));
    EXPECT_TRUE(UpdateCacheManager::needUpdateForArtistId(1, 1));
    EXPECT_FALSE(UpdateCacheManager::movieWasUpdated(1));
    EXPECT_FALSE(UpdateCacheManager::tvShowWasUpdated(1, 1));
    EXPECT_FALSE(UpdateCacheManager::artistInfoWasUpdated(1, 1));
}

TEST_F(UpdateCacheManagerTest, FreshForLessThanAnHour) {
    UpdateCacheManager::movieUpdated(7);
    UpdateCacheManager::tvShowUpdated(8, 2);
    UpdateCacheManager::artistInfoUpdated(9, 3);
    struct Step {
        double advanceBy;
        bool due;
    };
    // Trace: 59 minutes gives fresh, 60 gives due, 61 still due, so exactly one hour already
    // counts as due.
    for (const auto& [by, due] : {Step{59 * 60, false}, Step{60, true}, Step{60, true}}) {
        advance(by);
        EXPECT_EQ(UpdateCacheManager::needUpdateForMovieId(7), due);
        EXPECT_EQ(UpdateCacheManager::needUpdateForTVShowId(8, 2), due);
        EXPECT_EQ(UpdateCacheManager::needUpdateForArtistId(9, 3), due);
    }
    // The "was updated" checks stay true after expiry: they report that a mark exists, not that it
    // is fresh.
    EXPECT_TRUE(UpdateCacheManager::movieWasUpdated(7));
    EXPECT_TRUE(UpdateCacheManager::tvShowWasUpdated(8, 2));
    EXPECT_TRUE(UpdateCacheManager::artistInfoWasUpdated(9, 3));
}

TEST_F(UpdateCacheManagerTest, SeasonsAndGroupsAreMarkedApartAndKeptOnDisk) {
    UpdateCacheManager::tvShowUpdated(8, 1);
    // 8/1 is marked at 0; 8/2 and 9/1 at 1800; checked at 3600, 8/1 is one hour old and due, the
    // others half an hour and fresh.
    advance(1800);
    UpdateCacheManager::tvShowUpdated(8, 2);
    UpdateCacheManager::artistInfoUpdated(9, 1);
    advance(1800);
    EXPECT_TRUE(UpdateCacheManager::needUpdateForTVShowId(8, 1));
    EXPECT_FALSE(UpdateCacheManager::needUpdateForTVShowId(8, 2));
    // Season 3 and group 2 were never marked, so they are due.
    EXPECT_TRUE(UpdateCacheManager::needUpdateForTVShowId(8, 3));
    EXPECT_FALSE(UpdateCacheManager::needUpdateForArtistId(9, 1));
    EXPECT_TRUE(UpdateCacheManager::needUpdateForArtistId(9, 2));

    // After the restart the mark is read back from disk.
    restart();
    EXPECT_FALSE(UpdateCacheManager::needUpdateForTVShowId(8, 2));
    auto shows = NSUserDefaults::standardUserDefaults().dictionaryForKey("tvShow_updates");
    ASSERT_TRUE(shows);
    // Season marks are kept apart under the show's id, keyed by season as text.
    EXPECT_TRUE((*shows)["8"].contains("1"));
    EXPECT_TRUE((*shows)["8"].contains("2"));
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults().dictionaryForKey("artist_updates")->contains("9"));
}

TEST_F(UpdateCacheManagerTest, MissingIdsRecordNothing) {
    UpdateCacheManager::movieUpdated(std::nullopt);
    UpdateCacheManager::tvShowUpdated(8, std::nullopt);
    UpdateCacheManager::tvShowUpdated(std::nullopt, 1);
    UpdateCacheManager::artistInfoUpdated(std::nullopt, 1);
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults().objectForKey("movies_updates").is_null());
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults().objectForKey("tvShow_updates").is_null());
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults().objectForKey("artist_updates").is_null());
    // A missing movie id is always due.
    EXPECT_TRUE(UpdateCacheManager::needUpdateForMovieId(std::nullopt));
}

TEST_F(UpdateCacheManagerTest, AMarkFromTheFutureIsDue) {
    // Recorded while the clock was an hour ahead, then the clock was set back.
    clock().set(clock().now() + 3600);
    UpdateCacheManager::movieUpdated(7);
    clock().set(clock().now() - 3600);
    // A mark in the future is due, not fresh.
    EXPECT_TRUE(UpdateCacheManager::needUpdateForMovieId(7));
    // A mark of the wrong type counts as none.
    NSUserDefaults::standardUserDefaults().setObject({{"7", "yesterday"}}, "movies_updates");
    EXPECT_TRUE(UpdateCacheManager::needUpdateForMovieId(7));
    EXPECT_FALSE(UpdateCacheManager::movieWasUpdated(7));
}

}  // namespace
