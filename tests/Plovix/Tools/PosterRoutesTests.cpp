// The catalogue server's pictures: the seed catalogue's poster addresses and
// the detail answers' banners and thumbnails pointed at the server, and a
// picture there for each.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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
    // This must come after start, because the rewritten addresses embed the root URL, which
    // includes the port the server took.
    servePostersFrom(docs, server.rootURL());
    httplib::Client client("127.0.0.1", server.port());

    struct Case {
        const char* list;
        std::size_t width, height;
    };
    // Movie and TV posters are expected at 104 by 156 pixels, and music posters square at 104 by
    // 104.
    for (const Case& c :
         {Case{"movies_lite.json", 104, 156}, Case{"tv_lite.json", 104, 156}, Case{"music_lite.json", 104, 104}}) {
        SCOPED_TRACE(c.list);
        const auto& titles = docs.at(c.list);
        ASSERT_FALSE(titles.empty());
        const auto poster = titles.front()["poster"].get<std::string>();
        // rfind(prefix, 0) can only match at position 0, so a result of 0 means the address starts
        // with prefix, and npos means it does not.
        ASSERT_EQ(poster.rfind(server.rootURL() + "/posters/", 0), 0u) << poster;
        for (const auto& t : titles) EXPECT_EQ(t["poster"].get<std::string>().rfind(server.rootURL(), 0), 0u);
        // The request path is the address minus the root URL, so root + "/posters/a.jpg" is
        // fetched as "/posters/a.jpg".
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
    // An unknown prefix, a name without a number, the wrong extension and a parent-directory step
    // must each get a 404 rather than a picture.
    for (const char* path : {"/posters/x1.jpg", "/posters/m.jpg", "/posters/m1.png", "/posters/../m1.jpg"}) {
        auto answer = client.Get(path);
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(answer->status, 404) << path;
    }
}

// Two servers share the same documents and differ only in ownMedia, so comparing their answers
// shows exactly what the rewrite changes.
TEST_F(PosterRoutesTest, DetailAnswersShowPicturesAndVideoPagesFromTheServer) {
    auto docs = loadSeedCatalogue(PLOVIX_SOURCE_DIR);
    const auto showId = docs.at("tv_lite.json").front()["id"].get<std::int64_t>();
    const auto artistId = docs.at("music_lite.json").front()["id"].get<std::int64_t>();
    CatalogueServer::Options options;
    options.documents = docs;
    CatalogueServer plain(options);
    options.ownMedia = true;
    CatalogueServer server(options);
    ASSERT_TRUE(plain.start() && server.start());
    httplib::Client plainClient("127.0.0.1", plain.port()), client("127.0.0.1", server.port());

    int pictures = 0, pages = 0;
    // The requests are season 1 of the first show and the first artist's data for types 1, 2 and
    // 3.
    for (const auto& path : {"/api/serials/es/?id=" + std::to_string(showId) + "&season=1",
                             "/api/serials/get_artist_data/?id=" + std::to_string(artistId) + "&type=1",
                             "/api/serials/get_artist_data/?id=" + std::to_string(artistId) + "&type=2",
                             "/api/serials/get_artist_data/?id=" + std::to_string(artistId) + "&type=3"}) {
        SCOPED_TRACE(path);
        auto before = plainClient.Get(path), after = client.Get(path);
        ASSERT_TRUE(before && after);
        ASSERT_EQ(before->status, 200);
        ASSERT_EQ(after->status, 200);
        // Every address of the invented hosts moves to the server, keeping its
        // path and query, and the server answers it; nothing else changes.
        auto original = nlohmann::json::parse(before->body).flatten();
        auto moved = nlohmann::json::parse(after->body).flatten();
        ASSERT_EQ(original.size(), moved.size());
        for (auto it = original.begin(); it != original.end(); ++it) {
            const auto& now = moved[it.key()];
            // A non-string value gets an empty was, which matches neither host prefix, so it must
            // stay unchanged.
            const std::string was = it->is_string() ? it->get<std::string>() : "";
            const bool picture = was.rfind("http://img.plovix.invalid/", 0) == 0;
            const bool page = was.rfind("http://video.plovix.invalid/", 0) == 0;
            if (!picture && !page) {
                EXPECT_EQ(*it, now) << it.key();
                continue;
            }
            const auto address = now.get<std::string>();
            ASSERT_EQ(address.rfind(server.rootURL() + "/", 0), 0u) << address;
            const auto target = address.substr(server.rootURL().size());
            EXPECT_EQ(target, was.substr(was.find('/', 7))) << address;
            auto answer = client.Get(target);
            ASSERT_TRUE(answer) << address;
            EXPECT_EQ(answer->status, 200) << address;
            if (picture) {
                ++pictures;
                EXPECT_TRUE(CGImage::decode(answer->body)) << address;
            } else {
                ++pages;
                // The embed page names a stream of this server (its slashes escaped as in a script).
                std::string html = answer->body;
                for (auto at = html.find("\\/"); at != std::string::npos; at = html.find("\\/", at)) html.erase(at, 1);
                EXPECT_NE(html.find(server.rootURL() + "/media/streams/"), std::string::npos) << answer->body;
            }
        }
    }
    // These minimum counts keep the loop from passing trivially on answers that contain no such
    // addresses.
    EXPECT_GT(pictures, 2);
    EXPECT_GT(pages, 0);
    // Wrong extensions, a parent-directory step, a non-numeric name and an empty name must all be
    // refused with 404.
    for (const char* path : {"/banners/m1.jpg", "/banners/t1.png", "/thumbs/A.jpg", "/thumbs/../t1.jpg",
                             "/upload/movies_thumbs/x1", "/upload/movies_thumbs/"}) {
        auto answer = client.Get(path);
        ASSERT_TRUE(answer) << path;
        EXPECT_EQ(answer->status, 404) << path;
    }
    // A downloaded movie's picture.
    auto still = client.Get("/upload/movies_thumbs/1042");
    ASSERT_TRUE(still);
    EXPECT_EQ(still->status, 200);
    EXPECT_TRUE(CGImage::decode(still->body));
}

// The archive's posters name the server at the port it took, whether the
// documents come from memory, from the six files of a folder or from an
// archive alone in it.
TEST_F(PosterRoutesTest, OwnMediaPointsTheArchivesPostersAtAnyPortTaken) {
    CatalogueOptions generated;
    generated.movies = 6;
    generated.shows = 2;
    generated.artists = 2;
    // The catalogue has ten titles in all (6 + 2 + 2), which is the poster count expected below.
    const auto docs = generateCatalogue(generated);
    ASSERT_TRUE(writeCatalogueFiles(docs, sandbox() + "/files"));
    // In the archive case, the folder holds only data/data_en.zip, whose entries sit under
    // "catalogue".
    std::filesystem::create_directories(sandbox() + "/zipped/data");
    ASSERT_TRUE(writeZip(sandbox() + "/zipped/data/data_en.zip", catalogueZipEntries(docs, "catalogue")));

    struct Case {
        const char* name;
        CatalogueServer::Options options;
    };
    std::vector<Case> cases(3);
    cases[0] = {"documents", {}};
    cases[0].options.documents = docs;
    cases[1] = {"files", {}};
    cases[1].options.root = sandbox() + "/files";
    cases[2] = {"archive", {}};
    cases[2].options.root = sandbox() + "/zipped";
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Setting ownMedia inside the loop gives it to every case, whatever its document source.
        c.options.ownMedia = true;
        CatalogueServer server(c.options);
        ASSERT_TRUE(server.start());
        ASSERT_GT(server.port(), 0);
        httplib::Client client("127.0.0.1", server.port());
        // Each case serves the archive at this path, whether its documents come from memory, loose
        // files or the zip.
        auto zip = client.Get("/data/data_en.zip");
        ASSERT_TRUE(zip);
        ASSERT_EQ(zip->status, 200);
        {
            // The inner scope closes the stream, so the whole body is on disk before readZip opens
            // the file.
            std::ofstream out(sandbox() + "/got.zip", std::ios::binary | std::ios::trunc);
            out << zip->body;
        }
        auto entries = readZip(sandbox() + "/got.zip");
        ASSERT_TRUE(entries);
        int posters = 0;
        for (const auto& e : *entries) {
            // Directory entries, documents that are not arrays, and titles without a poster are
            // skipped and not counted.
            if (e.isDirectory()) continue;
            const auto list = nlohmann::json::parse(e.data);
            if (!list.is_array()) continue;
            for (const auto& title : list) {
                if (!title.is_object() || !title.contains("poster")) continue;
                ++posters;
                const auto poster = title["poster"].get<std::string>();
                ASSERT_EQ(poster.rfind(server.rootURL() + "/posters/", 0), 0u) << poster;
            }
        }
        // Each of the ten generated titles must carry a poster pointing at this server.
        EXPECT_EQ(posters, 10);
        // The archive from a folder keeps its layout.
        if (std::string(c.name) == "archive") {
            // The served archive is expected to be the folder's own zip, so its first entry is the
            // "catalogue/" directory given to catalogueZipEntries.
            EXPECT_EQ(entries->front().name, "catalogue/");
        }
    }
}

}  // namespace
