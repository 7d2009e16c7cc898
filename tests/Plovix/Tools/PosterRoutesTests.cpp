// The catalogue server's posters: the seed catalogue's addresses pointed at
// the server, and a picture there for every title.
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

}  // namespace
