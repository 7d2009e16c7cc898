/*
 * Checks LinkFormatter, which builds a video link from a JSON info object and a video unit reached
 * through its group and title, using catalogue entities from CatalogueStoreTest. The host is
 * process-wide state set through setVideoHost, which returns false and keeps the old value on bad
 * input. The movie addend is also shared and comes from a default, the PLOVIX_MOVIE_ADDEND
 * environment variable or setMovieAddend.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "Plovix/Managers/CatalogueStoreTestSupport.h"

namespace {

class LinkFormatterTest : public CatalogueStoreTest {};

// Each id adds title 100, season 2 and episode 5 to its info value, so 10 gives oid 117 and the
// string "-200" gives id -93; the third value goes into hash unescaped.
TEST_F(LinkFormatterTest, EpisodeNumbersAddTitleSeasonAndEpisode) {
    ASSERT_TRUE(LinkFormatter::setVideoHost("video.example.org"));
    auto show = makeTitle(1, 100);
    auto unit = makeUnit(makeGroup(show, 2), 5);
    auto link =
        LinkFormatter::vkLinkFromLanguageInfo({{"apple", 10}, {"google", "-200"}, {"microsoft", "a1b2&c3"}}, unit);
    ASSERT_TRUE(link);
    EXPECT_EQ(*link, "http://video.example.org/video_ext.php?oid=117&id=-93&hash=a1b2&c3");
}

TEST_F(LinkFormatterTest, MovieNumbersUseTheConfiguredAddend) {
    ASSERT_TRUE(LinkFormatter::setVideoHost("video.example.org"));
    auto movie = makeTitle(0, 42);
    auto unit = makeUnit(makeGroup(movie, 0), 0);
    const nlohmann::json info = {{"apple", -1000}, {"google", 7}, {"microsoft", "ff"}};

    EXPECT_EQ(LinkFormatter::movieAddend(), kDefaultMovieAddend);
    EXPECT_EQ(*LinkFormatter::vkLinkFromLanguageInfo(info, unit),
              "http://video.example.org/video_ext.php?oid=" + std::to_string(-1000 + 42 + kDefaultMovieAddend) +
                  "&id=" + std::to_string(7 + 42 + kDefaultMovieAddend) + "&hash=ff");

    // The environment value replaces the default: -1000 + 42 + 1000000 = 999042.
    setenv("PLOVIX_MOVIE_ADDEND", "1000000", 1);
    EXPECT_EQ(*LinkFormatter::vkLinkFromLanguageInfo(info, unit),
              "http://video.example.org/video_ext.php?oid=999042&id=1000049&hash=ff");
    // setMovieAddend wins over the still-set environment variable: an addend of -42 cancels the
    // title number 42.
    LinkFormatter::setMovieAddend(-42);
    EXPECT_EQ(*LinkFormatter::vkLinkFromLanguageInfo(info, unit),
              "http://video.example.org/video_ext.php?oid=-1000&id=7&hash=ff");
    unsetenv("PLOVIX_MOVIE_ADDEND");
}

TEST_F(LinkFormatterTest, MissingValuesCountAsZeroAndLargeValuesStay64Bit) {
    ASSERT_TRUE(LinkFormatter::setVideoHost("h"));
    // The title number 3,000,000,000 exceeds 32 bits. With season 1 and episode 1, the missing
    // first value gives oid 3000000002 and 6,000,000,000 gives id 9000000002, while the missing
    // hash prints "(null)".
    auto show = makeTitle(1, 3'000'000'000);
    auto unit = makeUnit(makeGroup(show, 1), 1);
    EXPECT_EQ(*LinkFormatter::vkLinkFromLanguageInfo({{"google", 6'000'000'000}}, unit),
              "http://h/video_ext.php?oid=3000000002&id=9000000002&hash=(null)");
    // A JSON array has no keys, so both values count as zero.
    EXPECT_EQ(*LinkFormatter::vkLinkFromLanguageInfo(nlohmann::json::array(), unit),
              "http://h/video_ext.php?oid=3000000002&id=3000000002&hash=(null)");
}

TEST_F(LinkFormatterTest, UnitWithoutTitleGivesNoLink) {
    // A unit created with no group or title and a null unit both give no link.
    auto unit = MR_createInContext<VideoUnitEntity>(context());
    EXPECT_FALSE(LinkFormatter::vkLinkFromLanguageInfo({{"apple", 1}}, unit));
    EXPECT_FALSE(LinkFormatter::vkLinkFromLanguageInfo({{"apple", 1}}, nullptr));
}

TEST_F(LinkFormatterTest, VideoHostAcceptsOnlyHostAndPort) {
    for (const char* good : {"vk.example.com", "127.0.0.1:8080", "host-1"})
        EXPECT_TRUE(LinkFormatter::setVideoHost(good)) << good;
    // Rejected: empty text, slash, query or space characters, port 0 and port 99999, a missing
    // host name, two colons and user info.
    for (const char* bad : {"", "a/b", "host:0", "host:99999", "a b", "evil.com/x?", ":80", "a:1:2", "user@host"}) {
        EXPECT_FALSE(LinkFormatter::setVideoHost(bad)) << bad;
    }
    // The failed calls left the last accepted host in place.
    EXPECT_EQ(LinkFormatter::videoHost(), "host-1");
    // nullopt restores the default host.
    LinkFormatter::setVideoHost(std::nullopt);
    EXPECT_EQ(LinkFormatter::videoHost(), kDefaultVideoHost);
}

}  // namespace
