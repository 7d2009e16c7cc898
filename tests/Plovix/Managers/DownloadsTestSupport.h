#pragma once
// A fixture for the download queue: the catalogue store in the sandbox, the
// catalogue server's media files, a free-space reading the test sets, and a
// count of the queue's notifications.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CoreData/Entities/DownloadEntity.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/Singleton.h"
#include "Helpers/DownloadFilePaths.h"
#include "Managers/AppSleepManager.h"
#include "Managers/DataManager.h"
#include "Managers/DownloadVideoManager.h"
#include "Managers/TurboModeManager.h"
#include "Models/DownloadItem.h"
#include "Network/ResumableDownload.h"
#include "Plovix/Managers/CatalogueStoreTestSupport.h"
#include "Support/BackgroundSave.h"
#include "Support/CatalogueFixtures.h"
#include "Support/CatalogueRoutes/MediaRoutes.h"
#include "Support/TestFiles.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"

class DownloadsTest : public CatalogueStoreTest {
protected:
    void SetUp() override {
        CatalogueStoreTest::SetUp();
        fixtures::CatalogueServer::Options options;
        options.documents = fixtures::CatalogueDocuments{};
        media = std::make_unique<fixtures::CatalogueServer>(options);
        ASSERT_TRUE(media->start());
        fixtures::clearMediaRequests();
        // As the file system answers: nothing for a folder that is not there.
        NSFileManager::setFreeSpaceFunction([this](const std::string& path) -> std::optional<std::uint64_t> {
            if (!std::filesystem::exists(path)) return std::nullopt;
            return freeBytes;
        });
        observeQueue();
    }

    void observeQueue() {
        auto& center = NSNotificationCenter::defaultCenter();
        observers.clear();
        counterChanges = statusChanges = 0;
        downloaded.clear();
        observers.push_back(center.addObserverForName(std::string(kDownloadsCounterChanged), nullptr, nullptr,
                                                      [this](const NSNotification&) { ++counterChanges; }));
        observers.push_back(center.addObserverForName(std::string(kDownloadItemStatusChanged), nullptr, nullptr,
                                                      [this](const NSNotification&) { ++statusChanges; }));
        observers.push_back(
            center.addObserverForName(std::string(kSuccessfulDownloadNotification), nullptr, nullptr,
                                      [this](const NSNotification& n) { downloaded.push_back(n.objectValue); }));
    }

    void TearDown() override {
        stopEverything();
        NSFileManager::setFreeSpaceFunction(nullptr);
        fixtures::endMediaStalls();
        media->stop();
        CatalogueStoreTest::TearDown();
    }

    // The queue and the limit go (every transfer stopped) and every store
    // write they started has landed.
    void stopEverything() {
        resetAllSingletons();
        EXPECT_TRUE(ResumableDownloadWaitForIdle());
        flushStateSaves();
        drainMainQueue();
    }

    // The application starting again on the same sandbox and store file.
    void relaunch() {
        stopEverything();
        MagicalRecord::cleanUp();
        restart();
        ASSERT_FALSE(setupPlovixStore().has_value());
        observeQueue();
    }

    // The serial writer has run every save queued before this.
    static void flushStateSaves() {
        if (MagicalRecord::isStackSetUp()) {
            EXPECT_TRUE(saveInBackgroundAndWait([](const auto&) {}));
        }
    }

    static std::shared_ptr<DownloadVideoManager> queue() { return DownloadVideoManager::shared(); }
    static std::shared_ptr<TurboModeManager> limit() { return TurboModeManager::shared(); }

    std::string mediaURL(const std::string& mode, std::uint64_t size, const std::string& query = "") const {
        return media->rootURL() + fixtures::mediaPath(mode, size, query);
    }
    // A stream whose answer never sends a byte of its body.
    std::string silentURL() const { return mediaURL("silent", 10'000'000); }

    // An episode's language version with one quality of a stream: the file
    // served is `size` bytes, the quality says `declared` (size by default).
    std::shared_ptr<QualityEntity> episode(std::int64_t languageId, const std::string& url, double declared) {
        auto show = first<ArtworkEntity>(NSKeyPath("type") == std::int64_t(1) && NSKeyPath("remoteId") == 300);
        if (!show) show = makeTitle(1, 300, "Show");
        auto unit = makeUnit(makeGroup(show, 2), languageId);
        auto language = makeLanguage(unit, languageId, "en");
        auto quality = makeQuality(language, 2, url, declared);
        save();
        return quality;
    }
    std::shared_ptr<QualityEntity> episodeFile(std::int64_t languageId, std::uint64_t size) {
        return episode(languageId, mediaURL("file", size), static_cast<double>(size));
    }

    // The add's answer; nothing when the block was never called.
    static std::optional<bool> add(const std::shared_ptr<QualityEntity>& quality) {
        std::optional<bool> answer;
        int calls = 0;
        queue()->addQualityToDownloadQueue(quality, [&](bool added) {
            answer = added;
            ++calls;
        });
        EXPECT_EQ(calls, 1);
        return answer;
    }

    // A progress report of the item's transfer.
    static void reportProgress(DownloadItem& item, float progress) {
        static_cast<DownloadProgressDelegate&>(item).setProgress(progress);
    }

    static std::shared_ptr<DownloadItem> item(std::int64_t languageId) {
        for (const auto& i : queue()->downloadItems())
            if (i->download()->languageId() == languageId) return i;
        return nullptr;
    }
    static std::vector<std::int64_t> queuedLanguages() {
        std::vector<std::int64_t> ids;
        for (const auto& i : queue()->downloadItems()) ids.push_back(i->download()->languageId().value_or(-1));
        return ids;
    }
    static std::shared_ptr<DownloadEntity> storedDownload(std::int64_t languageId) {
        return first<DownloadEntity>(NSKeyPath("languageId") == languageId);
    }
    static std::shared_ptr<LanguageEntity> language(std::int64_t languageId) {
        return first<LanguageEntity>(NSKeyPath("remoteId") == languageId);
    }

    static std::string completeFile(std::int64_t languageId) { return downloadFilePath(ArtworkTypeTVShow, languageId); }
    static std::string partialFile(std::int64_t languageId) {
        return downloadTemporaryFilePath(ArtworkTypeTVShow, languageId);
    }

    // Alerts on screen as "title / message / button".
    static std::vector<std::string> alertTexts() {
        std::vector<std::string> texts;
        for (const auto& a : UIApplication::sharedApplication()->visibleAlertViews())
            texts.push_back(a->title().value_or("") + " / " + a->message().value_or("") + " / " +
                            a->buttonTitleAtIndex(0).value_or(""));
        return texts;
    }

    // Room for `size` more bytes beyond the margin, exactly as much as an add needs to be refused.
    static std::uint64_t roomFor(std::int64_t bytes) {
        return static_cast<std::uint64_t>(bytes + DownloadVideoManager::kFreeSpaceMargin);
    }

    std::unique_ptr<fixtures::CatalogueServer> media;
    std::uint64_t freeBytes = 1ull << 40;
    int counterChanges = 0, statusChanges = 0;
    std::vector<nlohmann::json> downloaded;
    std::vector<NSObserverToken> observers;
};
