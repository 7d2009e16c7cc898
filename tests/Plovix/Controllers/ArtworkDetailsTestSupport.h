/*
 * Extends the list-screen fixture with a local FixtureServer whose base URL is saved as the server
 * setting, plus a toast view registered with NotificationManager. Stored titles are built in the
 * default context through makeTitle, makeGroup, addEpisodes and addVideos. Tests script the server
 * per path with seasonAnswer and groupAnswer. A test can also freeze a path with holdAnswers until
 * release, using waitForRequests to know a request has arrived.
 */
#pragma once
// A fixture for the details screens of a TV show and a music artist: the
// list screens' store plus a show with seasons 3, 2, 1 and 0 and an artist
// with groups 1 to 3, some of them holding videos; a server on 127.0.0.1 as
// the catalogue server's root whose season and group answers a test sets;
// the toast overlay.
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "CoreData/Categories/NSManagedObject+FetchRequest.h"
#include "CoreData/Entities/CategoryEntity.h"
#include "CoreData/Entities/VideoGroupEntity.h"
#include "CoreData/Entities/VideoUnitEntity.h"
#include "Managers/SettingsManager.h"
#include "Managers/UpdateCacheManager.h"
#include "Plovix/Controllers/ListScreensTestSupport.h"
#include "Support/FixtureServer.h"
#include "Utilities/NotificationManager.h"
#include "Utilities/NotificationView.h"

class ArtworkDetailsTest : public ListScreensTest {
protected:
    // Remote ids by which title() and unitTitles() look the two stored titles up.
    static constexpr std::int64_t kShowId = 91001, kArtistId = 91002;
    static constexpr const char* kShowPath = "/api/serials/es/";
    static constexpr const char* kArtistPath = "/api/serials/get_artist_data";

    void SetUp() override {
        ListScreensTest::SetUp();
        // Points the app's server setting at the fixture server.
        SettingsManager::shared()->saveAndApplySettings({{"srv", server.baseURL()}}, nullptr);
        toasts = std::make_shared<NotificationView>();
        NotificationManager::setNotificationView(toasts);
        auto context = MR_defaultContext();
        auto drama = MR_createInContext<CategoryEntity>(context);
        drama->setTitle("Drama");
        auto mystery = MR_createInContext<CategoryEntity>(context);
        mystery->setTitle("Mystery");

        // The show is type 1 with three seasons and a zero season. Its stored groups are seasons
        // 3, 2 and 0 with 3, 2 and 1 episodes, so season 1 has nothing stored.
        auto show = makeTitle(1, kShowId, "Northern Lights", 3, true, "http://img.plovix.invalid/banners/t91001.jpg");
        show->addCategoriesObject(mystery);
        show->addCategoriesObject(drama);
        addEpisodes(*show, 3, 3);
        addEpisodes(*show, 2, 2);
        addEpisodes(*show, 0, 1);
        // The artist is type 2 with no banner. Groups 3 and 1 hold three videos and one, and group
        // 2 holds none.
        auto artist = makeTitle(2, kArtistId, "The Quiet Hours", 3, false, "");
        addVideos(*artist, 3, {{"Alpha", 2001}, {"Beta", 2005}, {"Gamma", 2005}});
        addVideos(*artist, 1, {{"Live at Dusk", 1999}});
        ASSERT_TRUE(MR_saveToPersistentStoreAndWait(context));
    }

    void TearDown() override {
        // Held handlers are opened first, since a handler still waiting on the condition would
        // otherwise keep blocking while the server stops.
        release();
        server.stop();
        toasts.reset();
        ListScreensTest::TearDown();
    }

    std::shared_ptr<ArtworkEntity> makeTitle(std::int64_t type, std::int64_t id, const std::string& title,
                                             std::int64_t seasons, bool zeroSeason, const std::string& banner) {
        auto a = MR_createInContext<ArtworkEntity>(MR_defaultContext());
        a->setType(type);
        a->setRemoteId(id);
        a->setTitle(title);
        a->setIsActive(true);
        a->setSeasonsCount(seasons);
        a->setHasZeroSeason(zeroSeason);
        a->setViewedGroupNumber(-1);
        a->setBannerURL(banner);
        a->setPosterURL("http://img.plovix.invalid/posters/x" + std::to_string(id) + ".jpg");
        return a;
    }

    std::shared_ptr<VideoGroupEntity> makeGroup(ArtworkEntity& artwork, std::int64_t number) {
        auto group = MR_createInContext<VideoGroupEntity>(MR_defaultContext());
        group->setNumber(number);
        // shared_from_this needs the artwork to be owned by a shared_ptr, which holds for every
        // artwork here because each comes from MR_createInContext.
        group->setArtwork(std::static_pointer_cast<ArtworkEntity>(artwork.shared_from_this()));
        return group;
    }

    void addEpisodes(ArtworkEntity& show, std::int64_t season, int count) {
        auto group = makeGroup(show, season);
        for (int e = 1; e <= count; ++e) {
            auto unit = MR_createInContext<VideoUnitEntity>(MR_defaultContext());
            unit->setNumber(e);
            // Titles read "S<season>E<n>", for example "S2E1".
            unit->setTitle("S" + std::to_string(season) + "E" + std::to_string(e));
            unit->setThumbURL("http://img.plovix.invalid/thumbs/s" + std::to_string(season) + "e" + std::to_string(e));
            unit->setVideoGroup(group);
        }
    }

    void addVideos(ArtworkEntity& artist, std::int64_t groupNumber,
                   const std::vector<std::pair<std::string, std::int64_t>>& videos) {
        auto group = makeGroup(artist, groupNumber);
        for (const auto& [title, year] : videos) {
            auto unit = MR_createInContext<VideoUnitEntity>(MR_defaultContext());
            // An artist's videos all get number 0 and are told apart by title and year.
            unit->setNumber(0);
            unit->setTitle(title);
            unit->setYear(year);
            unit->setThumbURL("http://img.plovix.invalid/thumbs/" + title);
            unit->setVideoGroup(group);
        }
    }

    static std::shared_ptr<ArtworkEntity> title(std::int64_t id) {
        return fetchOneObjectWithPredicate<ArtworkEntity>(NSKeyPath("remoteId") == id, MR_defaultContext());
    }

    // The stored units of a group, as their titles.
    static std::vector<std::string> unitTitles(std::int64_t id, std::int64_t group) {
        std::vector<std::string> out;
        auto units = MR_findAllWithPredicate<VideoUnitEntity>(
            NSKeyPath("videoGroup.artwork.remoteId") == id && NSKeyPath("videoGroup.number") == group,
            MR_defaultContext());
        // Missing titles count as empty, and sorting makes the result independent of fetch order.
        for (const auto& u : units) out.push_back(u->title().value_or(""));
        std::sort(out.begin(), out.end());
        return out;
    }

    // A season's answer with `episodes` episodes titled "<tag> <n>".
    static nlohmann::json seasonAnswer(int episodes, const std::string& tag, const std::string& banner = "") {
        nlohmann::json thumbs = nlohmann::json::object(), titles = nlohmann::json::object();
        for (int e = 1; e <= episodes; ++e) {
            thumbs[std::to_string(e)] = "http://img.plovix.invalid/thumbs/" + tag + std::to_string(e) + ".jpg";
            titles[std::to_string(e)] = tag + " " + std::to_string(e);
        }
        // For example, seasonAnswer(2, "New") has titles {"1": "New 1", "2": "New 2"}, with thumbs
        // keyed the same way.
        return {{"banner", banner}, {"description", "About " + tag}, {"thumbs", thumbs}, {"titles", titles}};
    }

    // A group's answer with videos titled "<tag> <n>".
    static nlohmann::json groupAnswer(int videos, const std::string& tag) {
        nlohmann::json list = nlohmann::json::array();
        for (int k = 1; k <= videos; ++k)
            list.push_back(
                {{"id", 500 + k},
                 {"name", tag + " " + std::to_string(k)},
                 {"pic", "http://img.plovix.invalid/thumbs/v" + std::to_string(k) + ".jpg"},
                 {"year", 2000 + k},
                 {"link", "http://video.plovix.invalid/video_ext.php?oid=-1&id=" + std::to_string(k) + "&hash=ab"}});
        // Video k gets id 500 + k and year 2000 + k, so groupAnswer(1, "X") gives one video with
        // id 501, name "X 1" and year 2001.
        return {{"banner", ""}, {"videos", list}};
    }

    // Holds the answers to a path until release(): a request still running
    // while the test acts.
    void holdAnswers(const std::string& path, std::function<FixtureServer::Response(const FixtureServer::Request&)> f) {
        // The handler keeps its own copy of f and blocks on the condition until _released is set.
        // _released is never cleared, so after one release every held path answers at once.
        server.route("GET", path, [this, f](const FixtureServer::Request& r) {
            std::unique_lock<std::mutex> lock(_holdLock);
            _holdCondition.wait(lock, [this] { return _released; });
            return f(r);
        });
    }
    void release() {
        std::lock_guard<std::mutex> lock(_holdLock);
        _released = true;
        // notify_all wakes every handler waiting on any held path.
        _holdCondition.notify_all();
    }

    bool waitForRequests(const std::string& path, std::size_t count) {
        // Polls the server's request count for the path through runUntil with a limit of 10,
        // returning whether the count was reached.
        return runUntil([&] { return server.requestCount(path) >= count; }, 10);
    }

    std::vector<std::string> toastTexts() const {
        std::vector<std::string> out;
        // Entries without a "notification" field give an empty string.
        for (const auto& entry : toasts->notifications()) out.push_back(entry.value("notification", ""));
        return out;
    }

    FixtureServer server;
    std::shared_ptr<NotificationView> toasts;

private:
    // Guards _released, which both the held route handlers and release() touch.
    std::mutex _holdLock;
    std::condition_variable _holdCondition;
    bool _released = false;
};
