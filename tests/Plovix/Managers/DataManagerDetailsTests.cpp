/*
 * Tests how DataManagerDetails writes detail answers for movies, show seasons, artist groups and
 * single episodes into titles already in the catalogue store. Each import goes through
 * importAndWait, which hands the manager a completion and returns what that completion reported.
 * The tests build titles, groups, units, versions and files with the fixture's make helpers, call
 * save(), import a JSON answer and then read the entities back. Answers of the wrong shape must
 * return false and leave the store as it was. Units that vanish from an answer are deleted
 * together with their versions and downloaded files, and each deletion is recorded in removals.
 */
#include <gtest/gtest.h>

#include "Plovix/Managers/CatalogueStoreTestSupport.h"

namespace {

using json = nlohmann::json;

// Adds one import wrapper per title kind and small builders for version JSON and lookups, all on
// the store that CatalogueStoreTest sets up.
class DataManagerDetailsTest : public CatalogueStoreTest {
protected:
    std::optional<bool> importMovie(std::int64_t id, const json& info) {
        return importAndWait([&](DataManagerDetails& m, auto done) { m.saveMovieDetails(id, info, done); });
    }
    std::optional<bool> importShow(std::int64_t id, std::optional<std::int64_t> season, const json& info) {
        return importAndWait([&](DataManagerDetails& m, auto done) { m.saveShowDetails(id, season, info, done); });
    }
    std::optional<bool> importArtist(std::int64_t id, std::int64_t group, const json& info) {
        return importAndWait([&](DataManagerDetails& m, auto done) { m.saveArtistDetails(id, group, info, done); });
    }

    // Builds one version entry in the form a details answer lists it. active defaults to true but
    // takes any JSON, so tests can pass 0 or "1". The two numeric members and the string member
    // feed the link that the movie test checks.
    static json language(std::int64_t id, const char* name, json active = true) {
        return {{"id", id}, {"lang", name}, {"active", active}, {"apple", 1}, {"google", 2}, {"microsoft", "m"}};
    }
    // Returns unit numbers sorted ascending so that comparisons ignore fetch order; a unit without
    // a number shows up as -1.
    static std::vector<std::int64_t> numbers(std::vector<std::shared_ptr<VideoUnitEntity>> units) {
        std::vector<std::int64_t> out;
        for (const auto& u : units) out.push_back(u->number().value_or(-1));
        std::sort(out.begin(), out.end());
        return out;
    }
    // Finds a version by its remote id; an empty pointer means no such version is stored.
    static std::shared_ptr<LanguageEntity> languageOf(std::int64_t id) {
        return first<LanguageEntity>(NSKeyPath("remoteId") == id);
    }
};

TEST_F(DataManagerDetailsTest, MovieDetailsFillTheTitleAndItsSingleUnit) {
    auto movie = makeTitle(0, 500);
    save();
    // recommend mixes a number, a numeric string and null, and langs ends with a non-object entry,
    // so the checks show which pieces are kept.
    const json info = {{"description", "A story."},
                       {"imdb_rating", "7.5"},
                       {"recommend", {12, "34", nullptr}},
                       {"trailer", "tr1"},
                       {"langs", {language(1, "en"), language(2, "ru", 0), "not an object"}}};
    ASSERT_EQ(importMovie(500, info), true);

    EXPECT_EQ(movie->desc(), "A story.");
    EXPECT_FLOAT_EQ(movie->imdbRating().value_or(0), 7.5f);
    // The null entry is dropped and "34" is read as 34, so the ids join as "12,34".
    EXPECT_EQ(movie->recommended(), "12,34");
    EXPECT_EQ(movie->trailerId(), "tr1");
    auto units = unitsOf(0, 500, 0);
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0]->languagesStored(), true);
    // There are two versions, not three, because the string entry in langs is skipped.
    ASSERT_EQ(units[0]->languages().size(), 2u);
    auto en = languageOf(1);
    EXPECT_EQ(en->isActive(), true);
    // The link parts are sums: oid = 1 + 500 + kDefaultMovieAddend, taking the first numeric
    // member of language(1, ...). id is built the same way from the member with value 2, and hash
    // is the string member.
    EXPECT_EQ(en->vkLink(), "http://127.0.0.1:" + std::to_string(server.port()) +
                                "/video_ext.php?oid=" + std::to_string(1 + 500 + kDefaultMovieAddend) +
                                "&id=" + std::to_string(2 + 500 + kDefaultMovieAddend) + "&hash=m");
    // An active value of 0 is read as false.
    EXPECT_EQ(languageOf(2)->isActive(), false);

    // A string in place of the ids clears them; nothing else changes.
    ASSERT_EQ(importMovie(500, {{"description", "A story."}, {"recommend", "12,34"}, {"langs", {language(1, "en")}}}),
              true);
    EXPECT_FALSE(movie->recommended());
    // Fractional ids lose their fraction; ids far out of range saturate.
    ASSERT_EQ(importMovie(500, {{"recommend", {12.9, 1e300, -1e300}}}), true);
    EXPECT_EQ(movie->recommended(), "12,9223372036854775807,-9223372036854775808");
}

TEST_F(DataManagerDetailsTest, MovieLanguagesAreSwitchedOffNeverDeleted) {
    makeTitle(0, 501);
    save();
    ASSERT_EQ(importMovie(501, {{"langs", {language(1, "en"), language(2, "de")}}}), true);
    ASSERT_EQ(importMovie(501, {{"langs", {language(1, "en")}}}), true);
    EXPECT_EQ(languageOf(2)->isActive(), false);
    // The string "1" switches version 2 back on, and version 1, now absent from the answer, goes
    // off.
    ASSERT_EQ(importMovie(501, {{"langs", {language(2, "de", "1")}}}), true);
    EXPECT_EQ(languageOf(2)->isActive(), true);
    EXPECT_EQ(languageOf(1)->isActive(), false);
    // An answer without "langs" switches every version off.
    ASSERT_EQ(importMovie(501, {{"description", "d"}}), true);
    EXPECT_EQ(languageOf(2)->isActive(), false);
    // Both versions are still stored after all the switching.
    EXPECT_EQ(all<LanguageEntity>().size(), 2u);
}

TEST_F(DataManagerDetailsTest, MovieKeepsOnlyUnitZeroAndDeletedUnitsTakeTheirVersionsAndFiles) {
    auto movie = makeTitle(0, 502);
    auto group = makeGroup(movie, 0);
    // Unit 3 lies outside the single unit 0 that a movie keeps. Giving it a downloaded version, a
    // quality and a file on disk lets the test follow the whole cascade of deletions.
    auto stray = makeUnit(group, 3);
    auto strayLanguage = makeLanguage(stray, 77);
    strayLanguage->setIsDownloaded(true);
    makeQuality(strayLanguage, 2, "http://s/x.mp4", 4e6);
    save();
    const auto file = downloadedPath(0, 77);
    writeFile(file, 4'000'000);

    // This answer creates unit 0 and removes unit 3.
    ASSERT_EQ(importMovie(502, {{"langs", {language(1, "en")}}}), true);

    EXPECT_EQ(numbers(unitsOf(0, 502, 0)), (std::vector<std::int64_t>{0}));
    EXPECT_FALSE(languageOf(77));
    EXPECT_TRUE(all<QualityEntity>().empty());
    // No version is left without a unit.
    EXPECT_TRUE(all<LanguageEntity>(NSKeyPath("videoUnit") == nullptr).empty());
    EXPECT_FALSE(exists(file));
    // Exactly one removal is recorded, keyed by title type 0 and version id 77.
    EXPECT_EQ(removals, (std::vector<json>{{{"type", 0}, {"id", 77}}}));
}

TEST_F(DataManagerDetailsTest, AnswersOfTheWrongShapeChangeNothing) {
    auto movie = makeTitle(0, 503);
    auto show = makeTitle(1, 600);
    auto artist = makeTitle(2, 700);
    save();
    // These valid imports first give each title stored values to compare against after the failed
    // imports.
    ASSERT_EQ(importMovie(503, {{"description", "kept"}, {"langs", {language(1, "en")}}}), true);
    ASSERT_EQ(importShow(600, 1, {{"description", "kept"}, {"thumbs", {{"1", "p1"}, {"2", "p2"}}}}), true);
    ASSERT_EQ(importArtist(700, 2, {{"banner", "kept"}, {"videos", {{{"id", 9}, {"name", "v"}}}}}), true);

    const std::vector<json> movieAnswers = {
        json::array(),       "text", nullptr, 12, {{"error", "Not found"}}, {{"description", "x"}, {"langs", "en"}},
        {{"langs", nullptr}}};
    for (const auto& a : movieAnswers) EXPECT_EQ(importMovie(503, a), false) << a.dump();
    // A show answer fails unless thumbs holds an object or an array.
    const std::vector<json> showAnswers = {json::array(),
                                           "text",
                                           nullptr,
                                           {{"error", "Not found"}},
                                           {{"description", "x"}},
                                           {{"thumbs", "p1"}},
                                           {{"thumbs", nullptr}},
                                           {{"thumbs", 3}}};
    for (const auto& a : showAnswers) EXPECT_EQ(importShow(600, 1, a), false) << a.dump();
    // An artist answer needs videos as an array; an object there fails.
    const std::vector<json> artistAnswers = {
        json::array(),    nullptr, {{"error", "Not found"}}, {{"banner", "x"}}, {{"videos", json::object()}},
        {{"videos", "v"}}};
    for (const auto& a : artistAnswers) EXPECT_EQ(importArtist(700, 2, a), false) << a.dump();

    EXPECT_EQ(movie->desc(), "kept");
    EXPECT_EQ(languageOf(1)->isActive(), true);
    EXPECT_EQ(show->desc(), "kept");
    // The season still holds the two units that the first answer made.
    EXPECT_EQ(numbers(unitsOf(1, 600, 1)), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(artist->bannerURL(), "kept");
    EXPECT_EQ(unitsOf(2, 700, 2).size(), 1u);

    // A title that is not stored: nothing written, reported as failed.
    EXPECT_EQ(importMovie(999, {{"description", "x"}}), false);
    // A show import with no season number fails, even for a stored show.
    EXPECT_EQ(importShow(600, std::nullopt, {{"thumbs", json::object()}}), false);
    // The failed import for id 999 created no title.
    EXPECT_EQ(all<ArtworkEntity>().size(), 3u);
}

TEST_F(DataManagerDetailsTest, ShowSeasonFillsTheRequestedSeason) {
    auto show = makeTitle(1, 601);
    show->setViewedGroupNumber(2);
    auto season1 = makeGroup(show, 1);
    // Episode 9 of season 1 is not among the answer's thumbs and must go; season 3's unit must
    // stay.
    makeUnit(season1, 9);
    makeUnit(makeGroup(show, 3), 1);
    save();

    // The user has moved on to season 2; the answer is still season 1's.
    ASSERT_EQ(importShow(601, 1,
                         {{"banner", ""},
                          {"banner_2", "http://b2"},
                          {"description", "S1"},
                          {"thumbs", {{"1", "p1"}, {"2", "p2"}}},
                          {"titles", {{"1", "Pilot"}}}}),
              true);

    // An empty banner gives way to banner_2.
    EXPECT_EQ(show->bannerURL(), "http://b2");
    EXPECT_EQ(show->desc(), "S1");
    // Season 1 now holds exactly the thumbs keys 1 and 2. Unit 9 is gone, and no season 2 was
    // made.
    EXPECT_EQ(numbers(unitsOf(1, 601, 1)), (std::vector<std::int64_t>{1, 2}));
    EXPECT_TRUE(unitsOf(1, 601, 2).empty());
    EXPECT_EQ(numbers(unitsOf(1, 601, 3)), (std::vector<std::int64_t>{1}));
    auto pilot = first<VideoUnitEntity>(NSKeyPath("videoGroup.number") == 1 && NSKeyPath("number") == 1);
    EXPECT_EQ(pilot->title(), "Pilot");
    EXPECT_EQ(pilot->thumbURL(), "p1");
    auto second = first<VideoUnitEntity>(NSKeyPath("videoGroup.number") == 1 && NSKeyPath("number") == 2);
    // titles has no entry for 2, so the second episode is left without a title.
    EXPECT_FALSE(second->title());

    // An empty set of episodes empties the season, and only that one.
    ASSERT_EQ(importShow(601, 1, {{"thumbs", json::object()}}), true);
    EXPECT_TRUE(unitsOf(1, 601, 1).empty());
    EXPECT_EQ(numbers(unitsOf(1, 601, 3)), (std::vector<std::int64_t>{1}));
}

TEST_F(DataManagerDetailsTest, ShowThumbsArrayMapsEachIndexToItsEpisode) {
    makeTitle(1, 602);
    save();
    // Array positions become episode numbers counted from 0. titles is one entry shorter, so
    // episode 2 gets a thumb but no title.
    ASSERT_EQ(importShow(602, 0, {{"thumbs", {"p0", "p1", "p2"}}, {"titles", {"Zero", "One"}}}), true);
    auto units = unitsOf(1, 602, 0);
    EXPECT_EQ(numbers(units), (std::vector<std::int64_t>{0, 1, 2}));
    for (const auto& u : units) {
        EXPECT_EQ(u->thumbURL(), "p" + std::to_string(*u->number()));
        const std::optional<std::string> expected =
            *u->number() == 0 ? std::optional<std::string>("Zero")
                              : (*u->number() == 1 ? std::optional<std::string>("One") : std::nullopt);
        EXPECT_EQ(u->title(), expected);
    }
    // An empty array empties the season, just as an empty object does.
    ASSERT_EQ(importShow(602, 0, {{"thumbs", json::array()}}), true);
    EXPECT_TRUE(unitsOf(1, 602, 0).empty());
}

TEST_F(DataManagerDetailsTest, ArtistGroupKeepsOneEnglishVersionPerVideo) {
    auto artist = makeTitle(2, 701);
    // Group 3 and its unit must come through the group 2 import untouched.
    auto other = makeGroup(artist, 3);
    makeUnit(other, 0, 555);
    auto concerts = makeGroup(artist, 2);
    // Video 11 is in the answer, so its old ru version must be switched off rather than removed.
    auto old = makeUnit(concerts, 0, 11);
    auto oldLanguage = makeLanguage(old, 99, "ru");
    oldLanguage->setIsDownloaded(true);
    // Video 12 is missing from the answer, so it must be deleted together with its downloaded
    // file.
    auto gone = makeUnit(concerts, 0, 12);
    makeLanguage(gone, 12)->setIsDownloaded(true);
    save();
    writeFile(downloadedPath(2, 12), 3'072'000);

    json videos = json::array();
    videos.push_back({{"id", 11}, {"name", "Live"}, {"pic", "pic11"}, {"year", "1999"}, {"link", "http://v/11"}});
    videos.push_back({{"id", 13}, {"name", "New"}, {"link", "rtmp://odd"}});
    // A bare number among the videos is skipped.
    videos.push_back(7);
    json answer = json::object();
    answer["banner"] = "";
    answer["videos"] = videos;
    ASSERT_EQ(importArtist(701, 2, answer), true);

    // An empty banner is stored as the empty string.
    EXPECT_EQ(artist->bannerURL(), "");
    auto units = unitsOf(2, 701, 2);
    // Only videos 11 and 13 remain: video 12 is gone and the number entry made nothing.
    ASSERT_EQ(units.size(), 2u);
    auto live = first<VideoUnitEntity>(NSKeyPath("remoteId") == 11);
    EXPECT_EQ(live->title(), "Live");
    // The year string "1999" is stored as a number.
    EXPECT_EQ(live->year(), 1999);
    EXPECT_EQ(live->languagesStored(), true);
    auto active = live->activeLanguages();
    ASSERT_EQ(active.size(), 1u);
    // The single active version takes the video's own id, the name en and the video's link.
    EXPECT_EQ(active[0]->remoteId(), 11);
    EXPECT_EQ(active[0]->name(), "en");
    EXPECT_EQ(active[0]->vkLink(), "http://v/11");
    EXPECT_EQ(languageOf(99)->isActive(), false);
    // The vanished video went with its version and its file; the other group stayed.
    EXPECT_FALSE(first<VideoUnitEntity>(NSKeyPath("remoteId") == 12));
    EXPECT_FALSE(languageOf(12));
    EXPECT_FALSE(exists(downloadedPath(2, 12)));
    EXPECT_EQ(removals, (std::vector<json>{{{"type", 2}, {"id", 12}}}));
    EXPECT_EQ(unitsOf(2, 701, 3).size(), 1u);
}

TEST_F(DataManagerDetailsTest, EpisodeLanguages) {
    auto show = makeTitle(1, 603);
    auto episode = makeUnit(makeGroup(show, 2), 5);
    makeLanguage(episode, 50, "old");
    save();
    // The manager is used directly here so that completions can be checked without waiting.
    DataManagerDetails manager;

    // An empty array: at once, before returning, and nothing switched off.
    std::optional<bool> immediate;
    manager.saveEpisodeDetails(episode, json::array(), [&](bool ok) { immediate = ok; });
    EXPECT_EQ(immediate, true);
    immediate.reset();
    manager.saveEpisodeDetails(episode, {{"id", 1}}, [&](bool ok) { immediate = ok; });
    // An object in place of an array fails at once and changes nothing.
    EXPECT_EQ(immediate, false);
    EXPECT_EQ(languageOf(50)->isActive(), true);

    ASSERT_EQ(importAndWait([&](DataManagerDetails& m, auto done) {
                  // The second entry has no active member, so it is stored switched off.
                  m.saveEpisodeDetails(episode, json::array({language(51, "en"), {{"id", 52}, {"lang", "de"}}}), done);
              }),
              true);
    EXPECT_EQ(episode->languagesStored(), true);
    // Version 50 is absent from the answer and is switched off.
    EXPECT_EQ(languageOf(50)->isActive(), false);
    EXPECT_EQ(languageOf(51)->vkLink(),
              "http://127.0.0.1:" + std::to_string(server.port()) + "/video_ext.php?oid=611&id=612&hash=m");
    EXPECT_EQ(languageOf(52)->isActive(), false);

    // The episode is gone by the time the save runs.
    context()->deleteObject(episode);
    save();
    // Saving for a deleted episode reports failure and creates none of the given versions.
    EXPECT_EQ(importAndWait([&](DataManagerDetails& m, auto done) {
                  m.saveEpisodeDetails(episode, json::array({language(53, "en")}), done);
              }),
              false);
    EXPECT_FALSE(languageOf(53));
}

}  // namespace
