/*
 * Tests DataManagerDownloads across five operations: building a download record from a stream
 * quality, reusing that record when the stream is queued again, removing it, marking a download
 * finished and deleting downloaded files per version. episodeStream builds one show episode with a
 * single quality. killedAfter runs one step in a child process that is then killed, so the parent
 * can see which writes reached the store file. StoreRefusal makes saves of the named entities
 * fail, which lets the tests check that memory falls back to what the file holds.
 */
#include <csignal>
#include <cstdlib>

#include <gtest/gtest.h>

#include "Plovix/Managers/CatalogueStoreTestSupport.h"
#include "Support/StoreRefusal.h"

namespace {

using json = nlohmann::json;

// Environment variable that carries the parent's sandbox root into the re-executed death-test
// child.
constexpr const char* kKillSandboxVariable = "PLOVIX_DOWNLOADS_KILL_SANDBOX";

class DataManagerDownloadsTest : public CatalogueStoreTest {
protected:
    // Builds show 300, titled Show, with season 2, episode 5 and one version (id 70 and ru by
    // default). That version has a grade 3 quality of 5e6 bytes at a fixed URL, and everything is
    // saved before returning.
    std::shared_ptr<QualityEntity> episodeStream(std::int64_t languageId = 70, std::string name = "ru") {
        auto show = makeTitle(1, 300, "Show");
        auto unit = makeUnit(makeGroup(show, 2), 5);
        auto language = makeLanguage(unit, languageId, std::move(name));
        auto quality = makeQuality(language, 3, "http://s/e.720.mp4", 5e6);
        save();
        return quality;
    }

    // Runs `work` in a separate process on this test's store, which is then
    // killed without any chance to clean up; reopens the store afterwards.
    void killedAfter(const std::function<void()>& work) {
        // The store is closed before the child starts. The threadsafe style then re-runs the test
        // binary for the child instead of forking.
        MagicalRecord::cleanUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The re-run child keeps the parent's sandbox.
        setenv(kKillSandboxVariable, NSFileManager::sandboxRoot().c_str(), 0);
        EXPECT_EXIT(
            {
                NSFileManager::setSandboxRoot(std::getenv(kKillSandboxVariable));
                if (setupPlovixStore()) std::_Exit(3);
                work();
                std::raise(SIGKILL);
            },
            testing::KilledBySignal(SIGKILL), "");
        unsetenv(kKillSandboxVariable);
        // The parent reopens the store so that the checks read what the killed child left in the
        // file.
        restart();
        ASSERT_FALSE(setupPlovixStore().has_value());
    }
};

TEST_F(DataManagerDownloadsTest, RecordCarriesTheStreamAndASubtitleByTitleType) {
    auto quality = episodeStream();
    auto record = DataManagerDownloads().saveDownloadEntityFromQuality(quality, true);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->languageId(), 70);
    // Artwork type 1 comes from the show that the quality belongs to.
    EXPECT_EQ(record->artworkType(), 1);
    EXPECT_EQ(record->createDate(), NSDate::date());
    EXPECT_EQ(record->fileSize(), 5e6);
    EXPECT_EQ(record->fileURL(), "http://s/e.720.mp4");
    EXPECT_EQ(record->qualityGrade(), 3);
    EXPECT_EQ(record->title(), "Show");
    // The subtitle takes the season and episode numbers from the group and the unit, then the
    // version name uppercased in brackets.
    EXPECT_EQ(record->subtitle(), "Season 2. Episode 5. (RU)");
    EXPECT_EQ(record->thumbURL(), "http://img.plovix.invalid/p300.jpg");
    // waitingByLimit takes the value of the second argument.
    EXPECT_EQ(record->waitingByLimit(), true);

    auto artist = makeTitle(2, 301);
    auto video = makeUnit(makeGroup(artist, 2), 0, 8);
    video->setTitle("Live");
    auto musicLanguage = makeLanguage(video, 8,
                                      "fran\xC3\xA7"
                                      "ais");
    auto movieLanguage = makeLanguage(makeUnit(makeGroup(makeTitle(0, 302), 0), 0), 9);
    auto showLanguage = makeLanguage(makeUnit(makeGroup(makeTitle(1, 303), 1), 2), 10,
                                     "fran\xC3\xA7"
                                     "ais");
    // A music video's subtitle is the group label followed by the unit title, and a movie version
    // has none. A show version's name is uppercased, its non-ASCII letter included.
    EXPECT_EQ(DataManagerDownloads::subtitleForLanguage(*musicLanguage), "Concerts. Live");
    EXPECT_FALSE(DataManagerDownloads::subtitleForLanguage(*movieLanguage));
    EXPECT_EQ(DataManagerDownloads::subtitleForLanguage(*showLanguage),
              "Season 1. Episode 2. (FRAN\xC3\x87"
              "AIS)");
}

TEST_F(DataManagerDownloadsTest, QueueingAgainReusesTheRecordAndKeepsItsProgress) {
    auto quality = episodeStream();
    DataManagerDownloads downloads;
    auto record = downloads.saveDownloadEntityFromQuality(quality, true);
    record->setDownloadState(1);
    record->setStoredProgress(0.4);
    save();
    // The clock moves on 60 seconds so that a refreshed createDate differs from the first one.
    advance(60);
    quality->setDirectURL("http://s/new.mp4");
    auto again = downloads.saveDownloadEntityFromQuality(quality, false);

    EXPECT_EQ(all<DownloadEntity>().size(), 1u);
    EXPECT_EQ(again->objectID(), record->objectID());
    EXPECT_EQ(again->createDate(), NSDate::date());
    EXPECT_EQ(again->fileURL(), "http://s/new.mp4");
    EXPECT_EQ(again->waitingByLimit(), false);
    // State and progress survive, while the URL, the date and waitingByLimit are overwritten.
    EXPECT_EQ(again->downloadState(), 1);
    EXPECT_EQ(again->storedProgress(), 0.4);
    // A null quality makes no record.
    EXPECT_FALSE(DataManagerDownloads().saveDownloadEntityFromQuality(nullptr, false));
}

TEST_F(DataManagerDownloadsTest, AQueuedDownloadSurvivesAKill) {
    episodeStream();
    killedAfter([] {
        // In the child, the stream is queued and then the process is killed, so the record must
        // already be in the file.
        auto quality = fetchOneObjectWithPredicate<QualityEntity>(NSKeyPath("grade") == 3, MR_defaultContext());
        if (!quality || !DataManagerDownloads().saveDownloadEntityFromQuality(quality, false)) std::_Exit(4);
    });
    auto records = all<DownloadEntity>();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->languageId(), 70);
    EXPECT_EQ(records[0]->subtitle(), "Season 2. Episode 5. (RU)");
}

TEST_F(DataManagerDownloadsTest, ARemovedDownloadStaysRemovedAfterAKill) {
    DataManagerDownloads().saveDownloadEntityFromQuality(episodeStream(), false);
    killedAfter([] {
        auto record = fetchOneObjectWithPredicate<DownloadEntity>(NSKeyPath("languageId") == 70, MR_defaultContext());
        if (!record) std::_Exit(4);
        if (!DataManagerDownloads().removeDownloadEntity(record)) std::_Exit(5);
    });
    // The removal survived the kill.
    EXPECT_TRUE(all<DownloadEntity>().empty());
}

TEST_F(DataManagerDownloadsTest, WritesTheStoreRefusesLeaveMemoryAsTheFileHasIt) {
    auto quality = episodeStream();
    auto queued = DataManagerDownloads().saveDownloadEntityFromQuality(quality, false);
    ASSERT_TRUE(queued);
    auto language = quality->language();
    auto other = makeQuality(makeLanguage(language->videoUnit(), 71, "en"), 2, "http://s/o.mp4", 4e6);
    save();
    {
        // Saves touching these two entities fail for as long as this object lives.
        StoreRefusal refusal({"DownloadEntity", "LanguageEntity"});
        // A record written again: refused, the one in memory keeps what the file has.
        EXPECT_FALSE(DataManagerDownloads().saveDownloadEntityFromQuality(quality, true));
        EXPECT_EQ(queued->waitingByLimit(), false);
        // A new one: refused and gone from memory too.
        EXPECT_FALSE(DataManagerDownloads().saveDownloadEntityFromQuality(other, false));
        EXPECT_EQ(all<DownloadEntity>().size(), 1u);
        // A removal: refused, the record stays.
        EXPECT_FALSE(DataManagerDownloads().removeDownloadEntity(queued));
        EXPECT_FALSE(queued->isDeleted());
        EXPECT_EQ(all<DownloadEntity>().size(), 1u);
        // A finish: neither the mark nor the removal happens.
        EXPECT_FALSE(DataManagerDownloads::saveFinishedDownload(queued, language));
        // EXPECT_NE against true accepts both false and an unset value.
        EXPECT_NE(language->isDownloaded(), true);
        EXPECT_FALSE(queued->isDeleted());
        // Nothing is left pending in the context after the failed finish.
        EXPECT_FALSE(context()->hasChanges());
        EXPECT_TRUE(log.contains("[DataManager] Could not store a finished download"));
    }
    // Once the refusal is gone, a finish marks the version downloaded with the quality's grade and
    // deletes the record.
    ASSERT_TRUE(DataManagerDownloads::saveFinishedDownload(queued, language));
    EXPECT_EQ(language->isDownloaded(), true);
    EXPECT_EQ(language->downloadedQualityGrade(), 3);
    EXPECT_TRUE(all<DownloadEntity>().empty());
}

TEST_F(DataManagerDownloadsTest, RemovingFilesNamesEachVersionByTypeAndId) {
    // A movie version and a show version share the id 5.
    auto movieVersion = makeLanguage(makeUnit(makeGroup(makeTitle(0, 1), 0), 0), 5);
    auto showVersion = makeLanguage(makeUnit(makeGroup(makeTitle(1, 2), 1), 1), 5);
    auto other = makeLanguage(makeUnit(makeGroup(makeTitle(1, 3), 1), 1), 6);
    for (const auto& l : {movieVersion, showVersion, other}) l->setIsDownloaded(true);
    save();
    for (auto [type, id] : {std::pair{0, 5}, std::pair{1, 5}, std::pair{1, 6}}) writeFile(downloadedPath(type, id), 10);

    // Each notification finds its file already gone.
    std::vector<bool> fileGoneAtNotice;
    auto token = NSNotificationCenter::defaultCenter().addObserverForName(
        std::string(kSuccessfulRemoveNotification), nullptr, nullptr, [&](const NSNotification& n) {
            // Each notification carries the type and version id as JSON, and the observer checks
            // the file at the moment the notification is delivered.
            auto info = ArtworkStatusInfo::fromJSON(n.objectValue);
            fileGoneAtNotice.push_back(info && !exists(downloadedPath(info->type, info->languageId)));
        });
    bool done = false;
    // The request lists show 6, an artworkTypeFrom(9) entry, show 5 and show 404, which has no
    // version. removals lists only the two show versions, in request order, so the other two
    // entries delete nothing.
    DataManagerDownloads().removeDownloadedFilesForLanguages(
        {{ArtworkTypeTVShow, 6}, {artworkTypeFrom(9), 5}, {ArtworkTypeTVShow, 5}, {ArtworkTypeTVShow, 404}},
        [&] { done = true; });
    ASSERT_TRUE(runUntil([&] { return done; }));
    drainMainQueue();

    EXPECT_EQ(removals, (std::vector<json>{{{"type", 1}, {"id", 6}}, {{"type", 1}, {"id", 5}}}));
    EXPECT_EQ(fileGoneAtNotice, (std::vector<bool>{true, true}));
    EXPECT_EQ(showVersion->isDownloaded(), false);
    EXPECT_EQ(other->isDownloaded(), false);
    EXPECT_EQ(movieVersion->isDownloaded(), true);
    // The movie version's file, which has the same id 5, stays on disk.
    EXPECT_TRUE(exists(downloadedPath(0, 5)));
    EXPECT_FALSE(exists(downloadedPath(1, 5)));
    NSNotificationCenter::defaultCenter().removeObserver(token);
}

}  // namespace
