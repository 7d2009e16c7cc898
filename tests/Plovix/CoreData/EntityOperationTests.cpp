/*
 * Tests the behaviour that entity methods compute from stored attributes and relationships. This
 * covers active groups, music group titles, a movie's single video, genres, recommended movies
 * returned asynchronously, instant favourite saves and unit, language and quality ordering. It
 * also covers grade labels, downloaded file paths, group titles and thumbnails. Each test builds
 * its objects in the default context with the fixture's helpers: makeArtwork takes context, type,
 * remoteId, optional title and active flag, and makeGroup, makeUnit, makeLanguage and makeQuality
 * each take their parent and a number. The title types used are 0 for movies, 1 for shows and 2
 * for music; any other type makes the type-dependent methods return nothing.
 */
#include <fstream>

#include "Categories/NSString+MD5Addition.h"
#include "CoreData/Categories/NSManagedObject+FetchRequest.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSRunLoop.h"
#include "Support/StoreFixture.h"

using EntityOperationTest = StoreFixture;

// activeGroupNumber returns seasonsCount while the viewed group is unset, and the viewed group
// once one is set.
TEST_F(EntityOperationTest, ActiveGroupNumberFollowsTheViewedGroup) {
    auto show = makeArtwork(MR_defaultContext(), 1, 1);
    show->setSeasonsCount(5);
    EXPECT_EQ(show->activeGroupNumber(), 5);
    show->setViewedGroupNumber(2);
    EXPECT_EQ(show->activeGroupNumber(), 2);
    // Zero counts as a set value; only the -1 default falls back to seasonsCount.
    show->setViewedGroupNumber(0);
    EXPECT_EQ(show->activeGroupNumber(), 0);
}

TEST_F(EntityOperationTest, MusicGroupTitles) {
    const std::vector<std::pair<std::optional<std::int64_t>, std::string>> cases = {
        {1, "Other"}, {2, "Concerts"}, {3, "Clips"}, {0, ""}, {4, ""}, {std::nullopt, ""}};
    // Only numbers 1 to 3 have a music group title; 0, 4 and nil all give an empty string.
    for (const auto& [number, title] : cases) EXPECT_EQ(ArtworkEntity::musicGroupTitle(number), title);
}

TEST_F(EntityOperationTest, MovieVideoUnitAndGenres) {
    auto c = MR_defaultContext();
    auto movie = makeArtwork(c, 0, 1);
    // movieVideoUnit needs both a group and a unit in it; a group alone still gives null.
    EXPECT_EQ(movie->movieVideoUnit(), nullptr);
    auto group = makeGroup(movie, 0);
    EXPECT_EQ(movie->movieVideoUnit(), nullptr);
    auto unit = makeUnit(group, 0);
    EXPECT_EQ(movie->movieVideoUnit(), unit);
    EXPECT_EQ(movie->genres(), "");
    // Two categories share the title "Drama", yet genres lists each title once, sorted and joined
    // with ", ".
    for (auto [id, title] : {std::pair{1, "Drama"}, std::pair{2, "Comedy"}, std::pair{3, "Drama"}}) {
        auto g = MR_createInContext<CategoryEntity>(c);
        g->setRemoteId(id);
        g->setTitle(title);
        g->addArtworksObject(movie);
    }
    EXPECT_EQ(movie->genres(), "Comedy, Drama");
}

TEST_F(EntityOperationTest, RecommendedMoviesInTheirOrderSkippingInactiveAndMissing) {
    auto c = MR_defaultContext();
    auto seven = makeArtwork(c, 0, 7, "Seven");
    auto twelve = makeArtwork(c, 0, 12, "Twelve");
    makeArtwork(c, 0, 5, "Inactive", false);
    makeArtwork(c, 1, 9, "A show");
    auto title = makeArtwork(c, 0, 1);
    // For the list 12,7,5,9,404,12, id 5 is inactive, 9 is a show and 404 does not exist, so the
    // answer is 12, 7, 12: list order kept and duplicates kept.
    title->setRecommended("12,7,5,9,404,12");
    ASSERT_TRUE(MR_saveOnlySelfAndWait(c));
    std::optional<std::vector<NSManagedObjectID>> result;
    bool onMain = false;
    // The result block runs later on the main thread, so the test spins until it fires.
    title->recommendedMoviesWithResultBlock([&](std::vector<NSManagedObjectID> ids) {
        onMain = NSThreadIsMainThread();
        result = std::move(ids);
    });
    ASSERT_TRUE(runUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(*result, (std::vector<NSManagedObjectID>{twelve->objectID(), seven->objectID(), twelve->objectID()}));
    // artworkWithMOId turns an ID back into the very object in the default context.
    EXPECT_EQ(ArtworkEntity::artworkWithMOId(result->at(1)), seven);
    // Nothing recommended gives an empty answer.
    title->setRecommended("");
    result.reset();
    title->recommendedMoviesWithResultBlock([&](std::vector<NSManagedObjectID> ids) { result = std::move(ids); });
    ASSERT_TRUE(runUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->empty());
}

TEST_F(EntityOperationTest, FavouritesAreSavedAtOnce) {
    auto a = makeArtwork(MR_defaultContext(), 0, 3);
    ASSERT_TRUE(MR_saveOnlySelfAndWait(MR_defaultContext()));
    a->addToFavorites();
    // No pending changes remain after addToFavorites, which shows it saved the context itself.
    EXPECT_FALSE(MR_defaultContext()->hasChanges());
    EXPECT_EQ(sql("SELECT inFavorites FROM ArtworkEntity"), "1");
    EXPECT_EQ(sql("SELECT addedToFavoriteDate FROM ArtworkEntity"), "1700000000.0");
    a->removeFromFavorites();
    // Removing a favourite clears the flag and sets the date to NULL, shown as "nil" by ifnull.
    EXPECT_EQ(sql("SELECT inFavorites || '/' || ifnull(addedToFavoriteDate, 'nil') FROM ArtworkEntity"), "0/nil");
}

TEST_F(EntityOperationTest, SortedVideoUnitsByTitleType) {
    auto c = MR_defaultContext();
    auto show = makeArtwork(c, 1, 1);
    auto season = makeGroup(show, 1);
    // Units of a show's season are ordered by number, whatever the insertion order.
    for (int n : {3, 1, 2}) makeUnit(season, n);
    std::vector<std::int64_t> numbers;
    for (auto& u : season->sortedVideoUnits()) numbers.push_back(*u->number());
    EXPECT_EQ(numbers, (std::vector<std::int64_t>{1, 2, 3}));

    auto artist = makeArtwork(c, 2, 2);
    auto clips = makeGroup(artist, 3);
    // Numberless music units sort by year ascending, then by title descending: 1999 gives z, a and
    // 2001 gives c, b, so the order is "zacb".
    for (auto [year, title] :
         {std::pair{2001, "b"}, std::pair{1999, "z"}, std::pair{2001, "c"}, std::pair{1999, "a"}}) {
        auto u = makeUnit(clips, std::nullopt);
        u->setYear(year);
        u->setTitle(title);
    }
    std::string order;
    for (auto& u : clips->sortedVideoUnits()) order += *u->title();
    EXPECT_EQ(order, "zacb");
}

TEST_F(EntityOperationTest, VideoTitlesAndTypeTests) {
    auto c = MR_defaultContext();
    auto movieUnit = makeUnit(makeGroup(makeArtwork(c, 0, 1), 0), 0);
    auto episode = makeUnit(makeGroup(makeArtwork(c, 1, 1), 2), 7);
    auto music = makeUnit(makeGroup(makeArtwork(c, 2, 1), 3), std::nullopt);
    auto odd = makeUnit(makeGroup(makeArtwork(c, 5, 1), 0), 1);
    music->setTitle("Live");
    // A movie's unit has an empty title, while an episode with no or empty title falls back to
    // "EPISODE" plus its number.
    EXPECT_EQ(movieUnit->videoTitle(), "");
    EXPECT_EQ(episode->videoTitle(), "EPISODE 7");
    episode->setTitle("");
    EXPECT_EQ(episode->videoTitle(), "EPISODE 7");
    episode->setTitle("Pilot");
    EXPECT_EQ(episode->videoTitle(), "Pilot");
    EXPECT_EQ(music->videoTitle(), "Live");
    // A unit of unknown type 5 gets no title at all.
    EXPECT_EQ(odd->videoTitle(), std::nullopt);
    EXPECT_TRUE(episode->isTVShowVideoUnit());
    EXPECT_FALSE(episode->isMusicVideoUnit());
    EXPECT_TRUE(music->isMusicVideoUnit());
    // artworkEntity reaches the title through the unit's group.
    EXPECT_EQ(music->artworkEntity()->type(), 2);
}

TEST_F(EntityOperationTest, ActiveLanguagesSortedByName) {
    auto unit = makeUnit(makeGroup(makeArtwork(MR_defaultContext(), 1, 1), 1), 1);
    EXPECT_TRUE(unit->activeLanguages().empty());
    makeLanguage(unit, 1, "ru");
    makeLanguage(unit, 2, "en");
    // The language created with false is inactive and left out; the rest are sorted by name, so en
    // comes before ru.
    makeLanguage(unit, 3, "de", false);
    std::string names;
    for (auto& l : unit->activeLanguages()) names += *l->name();
    EXPECT_EQ(names, "enru");
}

TEST_F(EntityOperationTest, QualitiesNearestGradeAndLabels) {
    auto lang = makeLanguage(makeUnit(makeGroup(makeArtwork(MR_defaultContext(), 0, 1), 0), 0), 1);
    // With no qualities there is nothing to match.
    EXPECT_EQ(lang->nearestQualityGrade(3), nullptr);
    makeQuality(lang, 3);
    makeQuality(lang, 1);
    auto grades = [&] {
        std::vector<std::int64_t> g;
        for (auto& q : lang->sortedQualities()) g.push_back(*q->grade());
        return g;
    };
    EXPECT_EQ(grades(), (std::vector<std::int64_t>{1, 3}));
    // For asks 1 to 4 the highest present grade not above the ask is returned (2 gives 1, 4 gives
    // 3); 0 has nothing below it, and 5 and -1 are out of range and give null.
    const std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> cases = {
        {4, 3}, {3, 3}, {2, 1}, {1, 1}, {0, std::nullopt}, {5, std::nullopt}, {-1, std::nullopt}};
    for (auto [asked, expected] : cases) {
        auto q = lang->nearestQualityGrade(asked);
        EXPECT_EQ(q ? q->grade() : std::nullopt, expected) << "asked " << asked;
    }
    // Grades 0 to 4 have labels; any other grade has none.
    const std::vector<std::pair<std::int64_t, std::optional<std::string>>> labels = {
        {0, "BAD"}, {1, "LOW"}, {2, "MEDIUM"}, {3, "HIGH"}, {4, "PERFECT"}, {5, std::nullopt}, {-1, std::nullopt}};
    for (auto [grade, label] : labels) {
        auto q = makeQuality(lang, grade);
        EXPECT_EQ(q->name(), label) << "grade " << grade;
    }
}

TEST_F(EntityOperationTest, DownloadedFilePathExistsOnlyWithTheFile) {
    auto c = MR_defaultContext();
    auto show = makeArtwork(c, 1, 1);
    auto lang = makeLanguage(makeUnit(makeGroup(show, 1), 1), 555);
    lang->setIsDownloaded(true);
    // The path is given only when the file exists on disk, not just because isDownloaded is set.
    EXPECT_EQ(lang->downloadedVideoPath(), std::nullopt);
    EXPECT_FALSE(lang->hasDownloadedVideoFile());
    auto folder = NSFileManager::defaultManager().libraryPath() + "/Artworks";
    NSFileManager::defaultManager().createDirectoryAtPath(folder, true);
    // The file sits in Library/Artworks under the MD5 of "1_555": a 1 from the title's numbers and
    // the language id 555, plus ".mp4".
    auto file = folder + "/" + *stringFromMD5("1_555") + ".mp4";
    std::ofstream(file) << "video";
    EXPECT_EQ(lang->downloadedVideoPath(), file);
    EXPECT_TRUE(lang->hasDownloadedVideoFile());
    lang->setIsDownloaded(false);
    // With the file present, clearing isDownloaded alone makes hasDownloadedVideoFile false.
    EXPECT_FALSE(lang->hasDownloadedVideoFile());
    // A language version outside any title has no file.
    EXPECT_EQ(MR_createInContext<LanguageEntity>(c)->downloadedVideoPath(), std::nullopt);
}

TEST_F(EntityOperationTest, DownloadedFileGroupTitlesAndThumbnails) {
    auto c = MR_defaultContext();
    auto movie = makeArtwork(c, 0, 31, "Heat");
    auto movieLang = makeLanguage(makeUnit(makeGroup(movie, 0), 0), 1);
    auto show = makeArtwork(c, 1, 2, "Lost");
    show->setViewedGroupNumber(1);
    auto episode = makeUnit(makeGroup(show, 4), 3);
    episode->setThumbURL("http://thumb/ep");
    auto episodeLang = makeLanguage(episode, 2);
    auto artist = makeArtwork(c, 2, 3, "Queen");
    artist->setSeasonsCount(3);
    auto concert = makeUnit(makeGroup(artist, 2), std::nullopt);
    auto musicLang = makeLanguage(concert, 3);
    auto odd = makeLanguage(makeUnit(makeGroup(makeArtwork(c, 9, 4, "Odd"), 0), 0), 4);

    EXPECT_EQ(movieLang->downloadedFileGroupTitle(), "Heat");
    // A show's group title uses the unit's own group number (4), not the viewed group (1).
    EXPECT_EQ(episodeLang->downloadedFileGroupTitle(), "Lost - Season 4");
    // The artist's screen shows group 3 now; the video belongs to group 2.
    artist->setViewedGroupNumber(3);
    // The music title takes its suffix from the unit's group 2 through musicGroupTitle, whatever
    // group is viewed now.
    EXPECT_EQ(musicLang->downloadedFileGroupTitle(), "Queen. (Concerts)");
    // Type 9 has no group title.
    EXPECT_EQ(odd->downloadedFileGroupTitle(), std::nullopt);

    auto thumb = movieLang->downloadedFileThumbURL().value_or("");
    // Only the ending is checked: the movie thumbnail path ends in the title's remoteId 31, and
    // the episode's comes straight from its own thumbURL.
    EXPECT_TRUE(thumb.size() > 24 && thumb.substr(thumb.size() - 24) == "/upload/movies_thumbs/31") << thumb;
    EXPECT_EQ(episodeLang->downloadedFileThumbURL(), "http://thumb/ep");
}
