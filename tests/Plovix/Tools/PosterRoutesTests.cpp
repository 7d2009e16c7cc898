// The catalogue server's pictures: the seed catalogue's poster addresses and
// the detail answers' banners and thumbnails pointed at the server, and a
// picture there for each.
#include <httplib.h>

#include "Support/CatalogueFixtures.h"
#include "Support/CatalogueRoutes/CatalogueRoutes.h"
#include "Support/PlovixTest.h"
#include "UIKit/CGImage.h"

using namespace fixtures;

namespace {

class PosterRoutesTest : public PlovixTest {};

TEST_F(PosterRoutesTest, SeedPostersPointAtTheServerWhichDrawsThem) {
    auto docs = loadSeedCatalogue(PLOVIX_SOURCE_DIR);
    CatalogueServer server({});
    ASSERT_TRUE(server.start());
    servePostersFrom(docs, server.rootURL());
    httplib::Client client("127.0.0.1", server.port());

    struct Case {
        const char* list;
        std::size_t width, height;
    };
    for (const Case& c :
         {Case{"movies_lite.json", 104, 156}, Case{"tv_lite.json", 104, 156}, Case{"music_lite.json", 104, 104}}) {
        SCOPED_TRACE(c.list);
        const auto& titles = docs.at(c.list);
        ASSERT_FALSE(titles.empty());
        const auto poster = titles.front()["poster"].get<std::string>();
        ASSERT_EQ(poster.rfind(server.rootURL() + "/posters/", 0), 0u) << poster;
        for (const auto& t : titles) EXPECT_EQ(t["poster"].get<std::string>().rfind(server.rootURL(), 0), 0u);
        auto answer = client.Get(poster.substr(server.rootURL().size()));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        auto image = CGImage::decode(answer->body);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), c.width);
        EXPECT_EQ(image->height(), c.height);
    }
    // Titles have colours of their own.
    auto first = client.Get("/posters/m1.jpg"), second = client.Get("/posters/m2.jpg");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->body, second->body);
    for (const char* path : {"/posters/x1.jpg", "/posters/m.jpg", "/posters/m1.png", "/posters/../m1.jpg"}) {
        auto answer = client.Get(path);
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(answer->status, 404) << path;
    }
}

TEST_F(PosterRoutesTest, DetailAnswersShowBannersAndThumbnailsFromTheServer) {
    auto docs = loadSeedCatalogue(PLOVIX_SOURCE_DIR);
    const auto showId = docs.at("tv_lite.json").front()["id"].get<std::int64_t>();
    const auto artistId = docs.at("music_lite.json").front()["id"].get<std::int64_t>();
    CatalogueServer::Options options;
    options.documents = docs;
    CatalogueServer plain(options);
    options.ownDetailPictures = true;
    CatalogueServer server(options);
    ASSERT_TRUE(plain.start() && server.start());
    httplib::Client plainClient("127.0.0.1", plain.port()), client("127.0.0.1", server.port());

    int pictures = 0;
    for (const auto& path : {"/api/serials/es/?id=" + std::to_string(showId) + "&season=1",
                             "/api/serials/get_artist_data/?id=" + std::to_string(artistId) + "&type=1",
                             "/api/serials/get_artist_data/?id=" + std::to_string(artistId) + "&type=2"}) {
        SCOPED_TRACE(path);
        auto before = plainClient.Get(path), after = client.Get(path);
        ASSERT_TRUE(before && after);
        ASSERT_EQ(before->status, 200);
        ASSERT_EQ(after->status, 200);
        // Every picture of the invented host moves to the server, which draws it; nothing else changes.
        auto original = nlohmann::json::parse(before->body).flatten();
        auto moved = nlohmann::json::parse(after->body).flatten();
        ASSERT_EQ(original.size(), moved.size());
        for (auto it = original.begin(); it != original.end(); ++it) {
            const auto& now = moved[it.key()];
            if (!it->is_string() || it->get<std::string>().rfind("http://img.plovix.invalid/", 0) != 0) {
                EXPECT_EQ(*it, now) << it.key();
                continue;
            }
            ++pictures;
            const auto address = now.get<std::string>();
            ASSERT_EQ(address.rfind(server.rootURL() + "/", 0), 0u) << address;
            auto picture = client.Get(address.substr(server.rootURL().size()));
            ASSERT_TRUE(picture) << address;
            EXPECT_EQ(picture->status, 200) << address;
            EXPECT_TRUE(CGImage::decode(picture->body)) << address;
        }
    }
    EXPECT_GT(pictures, 2);
    for (const char* path : {"/banners/m1.jpg", "/banners/t1.png", "/thumbs/A.jpg", "/thumbs/../t1.jpg"}) {
        auto answer = client.Get(path);
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(answer->status, 404) << path;
    }
}

}  // namespace
