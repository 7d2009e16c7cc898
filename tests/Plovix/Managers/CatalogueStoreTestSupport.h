/*
 * Each test gets a fresh store opened in SetUp and closed through MagicalRecord::cleanUp in
 * TearDown. The link formatter is pointed at the fixture server's port so stream links resolve
 * locally. The make helpers build a chain title, group, unit, language version and quality in the
 * default context, each linked to its parent, and tests call save when the persistent store must
 * see them. Removal notifications are collected into removals for later assertions.
 */
#pragma once
// A fixture for the detail imports, stream resolution and downloads: the
// catalogue store in the sandbox, the fixture server as catalogue server and
// video host, and builders for titles, groups, units and language versions.
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Categories/NSString+MD5Addition.h"
#include "CoreData/Categories/NSManagedObject+FetchRequest.h"
#include "CoreData/Entities/ArtworkEntity.h"
#include "CoreData/Entities/DownloadEntity.h"
#include "CoreData/Entities/LanguageEntity.h"
#include "CoreData/Entities/QualityEntity.h"
#include "CoreData/Entities/VideoGroupEntity.h"
#include "CoreData/Entities/VideoUnitEntity.h"
#include "CoreData/PlovixStore.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSNotificationCenter.h"
#include "Helpers/LinkFormatter.h"
#include "Managers/DataManager+Details.h"
#include "Managers/DataManager+Downloads.h"
#include "Plovix/Managers/ServerTestSupport.h"
#include "VKParseOperations/VKParseOperation.h"

class CatalogueStoreTest : public ServerClientTest {
protected:
    void SetUp() override {
        ServerClientTest::SetUp();
        // An empty result from setupPlovixStore means the store opened; everything after it needs
        // the store.
        ASSERT_FALSE(setupPlovixStore().has_value());
        // Video links are built against the local server at its chosen port, so requests for
        // streams reach the fixture server.
        ASSERT_TRUE(LinkFormatter::setVideoHost("127.0.0.1:" + std::to_string(server.port())));
        // Each removal notification's object is recorded; the token is kept as a member so the
        // observer stays registered for the fixture's lifetime.
        removeObserver = NSNotificationCenter::defaultCenter().addObserverForName(
            std::string(kSuccessfulRemoveNotification), nullptr, nullptr,
            [this](const NSNotification& n) { removals.push_back(n.objectValue); });
    }

    void TearDown() override {
        // The store is closed before the server base class tears down.
        MagicalRecord::cleanUp();
        ServerClientTest::TearDown();
    }

    static std::shared_ptr<NSManagedObjectContext> context() { return MR_defaultContext(); }
    // Saves the default context to the persistent store and fails the test if the save does not
    // succeed.
    static void save() { ASSERT_TRUE(MR_saveToPersistentStoreAndWait(context())); }

    // Type 2 titles get three seasons, others two; the poster URL embeds the remote id so titles
    // stay distinguishable.
    static std::shared_ptr<ArtworkEntity> makeTitle(std::int64_t type, std::int64_t remoteId,
                                                    std::string title = "Title") {
        auto t = MR_createInContext<ArtworkEntity>(context());
        t->setType(type);
        t->setRemoteId(remoteId);
        t->setTitle(std::move(title));
        t->setPosterURL("http://img.plovix.invalid/p" + std::to_string(remoteId) + ".jpg");
        t->setIsActive(true);
        t->setSeasonsCount(type == 2 ? 3 : 2);
        return t;
    }
    static std::shared_ptr<VideoGroupEntity> makeGroup(const std::shared_ptr<ArtworkEntity>& title,
                                                       std::int64_t number) {
        auto g = MR_createInContext<VideoGroupEntity>(context());
        g->setNumber(number);
        g->setArtwork(title);
        return g;
    }
    // Leaving remoteId unset gives a unit with no server id.
    static std::shared_ptr<VideoUnitEntity> makeUnit(const std::shared_ptr<VideoGroupEntity>& group,
                                                     std::int64_t number,
                                                     std::optional<std::int64_t> remoteId = std::nullopt) {
        auto u = MR_createInContext<VideoUnitEntity>(context());
        u->setNumber(number);
        u->setRemoteId(remoteId);
        u->setVideoGroup(group);
        return u;
    }
    // The link is stored as the VK link, and leaving it unset gives a version without one;
    // versions are always created active.
    static std::shared_ptr<LanguageEntity> makeLanguage(const std::shared_ptr<VideoUnitEntity>& unit,
                                                        std::int64_t remoteId, std::string name = "en",
                                                        std::optional<std::string> link = std::nullopt) {
        auto l = MR_createInContext<LanguageEntity>(context());
        l->setRemoteId(remoteId);
        l->setName(std::move(name));
        l->setIsActive(true);
        l->setVkLink(std::move(link));
        l->setVideoUnit(unit);
        return l;
    }
    static std::shared_ptr<QualityEntity> makeQuality(const std::shared_ptr<LanguageEntity>& language,
                                                      std::int64_t grade, std::string url, double size) {
        auto q = MR_createInContext<QualityEntity>(context());
        q->setGrade(grade);
        q->setDirectURL(std::move(url));
        q->setFileSize(size);
        q->setLanguage(language);
        return q;
    }

    // An empty predicate matches every entity of T.
    template <typename T>
    static std::vector<std::shared_ptr<T>> all(NSPredicate predicate = {}) {
        return MR_findAllWithPredicate<T>(predicate, context());
    }
    template <typename T>
    static std::shared_ptr<T> first(NSPredicate predicate) {
        return fetchOneObjectWithPredicate<T>(predicate, context());
    }
    // Selects units through two relationships, matching the owning title's type and remote id and
    // the group's number.
    static std::vector<std::shared_ptr<VideoUnitEntity>> unitsOf(std::int64_t titleType, std::int64_t titleId,
                                                                 std::int64_t groupNumber) {
        return all<VideoUnitEntity>(NSKeyPath("videoGroup.artwork.type") == titleType &&
                                    NSKeyPath("videoGroup.artwork.remoteId") == titleId &&
                                    NSKeyPath("videoGroup.number") == groupNumber);
    }

    // Runs one import and waits for its completion; the success it reported.
    static std::optional<bool> importAndWait(
        const std::function<void(DataManagerDetails&, DataManagerDetails::DetailImportCompletion)>& start) {
        // The completion captures these locals by reference, so the wait below must end before
        // they go out of scope; each import gets its own manager.
        DataManagerDetails manager;
        std::optional<bool> result;
        int calls = 0;
        start(manager, [&](bool success) {
            result = success;
            ++calls;
        });
        // Waits up to 20 in runUntil's units for the completion, then drains the main queue so
        // deferred work lands before the checks; a second completion call fails the call count.
        EXPECT_TRUE(runUntil([&] { return result.has_value(); }, 20));
        drainMainQueue();
        EXPECT_EQ(calls, 1);
        return result;
    }

    // The finished file of a version as downloads name it.
    static std::string downloadedPath(std::int64_t type, std::int64_t languageId) {
        // The name is the MD5 of "type_languageId" under Library/Artworks; for example, type 2 and
        // version 2 hash "2_2".
        return NSFileManager::defaultManager().libraryPath() + "/Artworks/" +
               *stringFromMD5(std::to_string(type) + "_" + std::to_string(languageId)) + ".mp4";
    }
    // Makes a file of exactly size bytes by seeking to the last byte and writing one zero byte, so
    // size must be at least one.
    static void writeFile(const std::string& path, std::size_t size) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary);
        out.seekp(static_cast<std::streamoff>(size) - 1);
        out.put('\0');
    }
    static bool exists(const std::string& path) { return std::filesystem::exists(path); }

    // A HEAD answer of a stream with this many bytes.
    static FixtureServer::Response streamOfSize(std::size_t size) {
        // The body holds size zero bytes and is served with status 200 as video/mp4, so its length
        // carries the stream size.
        return FixtureServer::Response::text(std::string(size, '\0'), 200, "video/mp4");
    }

    NSObserverToken removeObserver;
    // Objects of the removal notifications, in arrival order.
    std::vector<nlohmann::json> removals;
};
