// The seed catalogue, the catalogue generator, its zip archives (good and bad)
// and the catalogue server used in development and tests.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <httplib.h>

#include "Support/CatalogueFixtures.h"
#include "Support/PlovixTest.h"

using nlohmann::json;
using namespace fixtures;
namespace fs = std::filesystem;

namespace {

// True for JSON booleans and for the integers 0 and 1 only; 2 or the text "1" are refused.
bool isBooleanLike(const json& v) {
    return v.is_boolean() || (v.is_number_integer() && (v.get<std::int64_t>() == 0 || v.get<std::int64_t>() == 1));
}

// Length must lie in [minLength, maxLength] and every character be an ASCII digit, so an empty
// string passes only when minLength is 0.
bool allDigits(const std::string& s, std::size_t minLength, std::size_t maxLength) {
    return s.size() >= minLength && s.size() <= maxLength &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Booleans give their own value and integers count as active when nonzero. Callers must pass a
// boolean or integer, since get<std::int64_t> on any other JSON type throws.
bool isActive(const json& v) { return v.is_boolean() ? v.get<bool>() : v.get<std::int64_t>() != 0; }

// A news or list id: a number, or a text of digits.
std::optional<std::int64_t> idOf(const json& v) {
    // Integers are taken as they are, negatives included.
    if (v.is_number_integer()) return v.get<std::int64_t>();
    // Texts must be 1 to 15 digits, e.g. "0042" gives 42, while "-3", "" or "4a" give nothing; 15
    // digits stay well inside the int64 range used by stoll.
    if (v.is_string() && allDigits(v.get<std::string>(), 1, 15)) return std::stoll(v.get<std::string>());
    return std::nullopt;
}

// "yyyy-MM-dd"
bool validDate(const std::string& s) {
    // Checks shape and ranges only: month 1 to 12 and day 1 to 31 for every month, so day 31 in a
    // 30-day month passes.
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    if (!allDigits(s.substr(0, 4), 4, 4) || !allDigits(s.substr(5, 2), 2, 2) || !allDigits(s.substr(8, 2), 2, 2))
        return false;
    const int month = std::stoi(s.substr(5, 2)), day = std::stoi(s.substr(8, 2));
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Every problem of a catalogue against the archive's formats, as readable lines.
std::vector<std::string> problemsOf(const CatalogueDocuments& docs) {
    // Missing files end the check at once, because every later step reads its file with at(),
    // which throws on an absent name.
    std::vector<std::string> problems;
    auto fail = [&](const std::string& what) { problems.push_back(what); };
    for (auto name : kCatalogueFileNames)
        if (!docs.count(std::string(name))) fail("missing " + std::string(name));
    if (!problems.empty()) return problems;

    const json& cats = docs.at("cats.json");
    std::set<std::int64_t> genreIds;
    if (!cats.is_object()) fail("cats.json is not an object");
    // Testing is_object in the loop condition keeps a non-object cats.json from being walked after
    // it has been reported.
    for (auto it = cats.begin(); cats.is_object() && it != cats.end(); ++it) {
        // Keys are object names, so they go through the text branch of idOf: "0" and "-3" are both
        // refused, "12" is accepted.
        auto id = idOf(json(it.key()));
        if (!id || *id == 0)
            fail("genre name is not a positive id: " + it.key());
        else
            genreIds.insert(*id);
        if (!it.value().is_string() || it.value().get<std::string>().empty()) fail("genre without a name: " + it.key());
    }

    // Filled by checkList and read by checkNews, so all three lists must be checked before any
    // news file.
    std::map<std::string, std::map<std::int64_t, bool>> activeById;  // file -> id -> active
    // posterPrefix must start every poster. movie adds the year and imdb_rating checks, show adds
    // seasons and zero_season; with neither set the list is music, which must carry no cats.
    auto checkList = [&](const std::string& file, const char* posterPrefix, bool movie, bool show) {
        const json& list = docs.at(file);
        if (!list.is_array()) return fail(file + " is not an array");
        for (const auto& item : list) {
            // Only the first 60 characters of the item's JSON go into messages, to keep each
            // problem to one short line.
            const std::string where = file + " " + item.dump().substr(0, 60);
            if (!item.is_object()) {
                fail(where + ": not an object");
                continue;
            }
            if (!item.contains("id") || !item["id"].is_number_integer()) fail(where + ": id");
            if (!item.contains("title") || !item["title"].is_string() || item["title"].get<std::string>().empty())
                fail(where + ": title");
            if (!item.contains("poster") || !item["poster"].is_string() ||
                item["poster"].get<std::string>().rfind(posterPrefix, 0) != 0)
                fail(where + ": poster");
            if (!item.contains("active") || !isBooleanLike(item["active"])) fail(where + ": active");
            if (!item.contains("rating") || !item["rating"].is_number_integer()) fail(where + ": rating");
            if (movie) {
                const std::string year =
                    item.contains("year") && item["year"].is_string() ? item["year"].get<std::string>() : "";
                // A plain text comparison is enough because the year is exactly four digits:
                // "1899" sorts before "1900" and is refused.
                if (!allDigits(year, 4, 4) || year < "1900" || year > "2029") fail(where + ": year");
                if (!item.contains("imdb_rating") || !item["imdb_rating"].is_number() ||
                    item["imdb_rating"].get<double>() < 0 || item["imdb_rating"].get<double>() > 10)
                    fail(where + ": imdb_rating");
            }
            if (show) {
                if (!item.contains("seasons") || !item["seasons"].is_number_integer() || item["seasons"].get<int>() < 1)
                    fail(where + ": seasons");
                if (!item.contains("zero_season") || !isBooleanLike(item["zero_season"])) fail(where + ": zero_season");
            }
            if (movie || show) {
                if (item.contains("cats")) {
                    if (!item["cats"].is_string())
                        fail(where + ": cats is not a text");
                    else {
                        // Genre ids joined by "#": no empty piece, each a known genre.
                        std::string text = item["cats"].get<std::string>() + "#";
                        for (std::size_t start = 0, end; (end = text.find('#', start)) != std::string::npos;
                             start = end + 1) {
                            auto g = idOf(json(text.substr(start, end - start)));
                            if (!g || !genreIds.count(*g)) fail(where + ": unknown genre piece");
                        }
                    }
                } else if (!genreIds.empty()) {
                    fail(where + ": no cats");
                }
            } else if (item.contains("cats")) {
                fail(where + ": music with genres");
            }
            if (item.contains("id") && item["id"].is_number_integer()) {
                const auto id = item["id"].get<std::int64_t>();
                // Duplicates are tracked per file, so a movie and a show may share an id, which
                // the seed catalogue is expected to do.
                if (activeById[file].count(id)) fail(where + ": id listed twice");
                // A malformed active value is recorded as inactive, so news pointing at that title
                // is reported as well.
                activeById[file][id] =
                    item.contains("active") && isBooleanLike(item["active"]) && isActive(item["active"]);
            }
        }
    };
    checkList("movies_lite.json", "http://img.plovix.invalid/", true, false);
    checkList("tv_lite.json", "http://img.plovix.invalid/", false, true);
    checkList("music_lite.json", "http://img.plovix.invalid/", false, false);

    // Each news entry must name an active title of the given list and carry a valid date.
    auto checkNews = [&](const std::string& file, const std::string& list) {
        const json& news = docs.at(file);
        if (!news.is_array()) return fail(file + " is not an array");
        std::set<std::string> seen;
        for (const auto& entry : news) {
            const std::string where = file + " " + entry.dump();
            // Entries without id or date are skipped after being reported, because the lookups
            // below read both keys.
            if (!entry.is_object() || !entry.contains("id") || !entry.contains("date")) {
                fail(where + ": not an entry");
                continue;
            }
            auto id = idOf(entry["id"]);
            if (!id)
                fail(where + ": id");
            else if (!activeById[list].count(*id))
                fail(where + ": no such title in " + list);
            else if (!activeById[list][*id])
                fail(where + ": inactive title");
            if (!entry["date"].is_string() || !validDate(entry["date"].get<std::string>())) fail(where + ": date");
            // Duplicates are whole entries as dumped: the same id with another date is allowed,
            // and id 5 and id "5" count as different entries.
            if (!seen.insert(entry.dump()).second) fail(where + ": listed twice");
        }
    };
    checkNews("news_movies.json", "movies_lite.json");
    checkNews("news_tv.json", "tv_lite.json");
    return problems;
}

// Each line ends with a newline, so comparing with "" prints every problem at once when a check
// fails.
std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

// Counts the spellings that occur for a key over a list: booleans and 0/1.
std::pair<int, int> booleanSpellings(const json& list, const char* key) {
    // Items without the key are skipped, and any value that is not a JSON boolean counts as a
    // number.
    int asBool = 0, asNumber = 0;
    for (const auto& item : list) {
        if (!item.contains(key)) continue;
        (item[key].is_boolean() ? asBool : asNumber) += 1;
    }
    return {asBool, asNumber};
}

}  // namespace

class CatalogueFixturesTest : public PlovixTest {
protected:
    std::string path(const std::string& name) const { return sandbox() + "/" + name; }
};

// ---- The shipped seed catalogue ----------------------------------------------------

TEST_F(CatalogueFixturesTest, SeedCatalogueFollowsTheArchiveFormats) {
    // Exactly six files must load; a null value is what this test takes to mean a file that did
    // not parse.
    const auto docs = loadSeedCatalogue(PLOVIX_SOURCE_DIR);
    ASSERT_EQ(docs.size(), 6u) << "every seed file is present and readable";
    for (const auto& [name, value] : docs) EXPECT_FALSE(value.is_null()) << name << " is not JSON";
    EXPECT_EQ(joined(problemsOf(docs)), "");

    // Exact counts for genres and lists, but only lower bounds for the two news files.
    EXPECT_EQ(docs.at("cats.json").size(), 15u);
    EXPECT_EQ(docs.at("movies_lite.json").size(), 60u);
    EXPECT_EQ(docs.at("tv_lite.json").size(), 20u);
    EXPECT_EQ(docs.at("music_lite.json").size(), 20u);
    EXPECT_GE(docs.at("news_movies.json").size(), 5u);
    EXPECT_GE(docs.at("news_tv.json").size(), 3u);

    // The legitimate variety: both boolean spellings, news ids as numbers and texts,
    // inactive titles, and a movie and a show sharing an id.
    for (const char* file : {"movies_lite.json", "tv_lite.json", "music_lite.json"}) {
        auto [asBool, asNumber] = booleanSpellings(docs.at(file), "active");
        EXPECT_GT(asBool, 0) << file;
        EXPECT_GT(asNumber, 0) << file;
        int inactive = 0;
        for (const auto& item : docs.at(file)) inactive += isActive(item["active"]) ? 0 : 1;
        EXPECT_GT(inactive, 0) << file;
    }
    int textIds = 0;
    for (const auto& e : docs.at("news_movies.json")) textIds += e["id"].is_string() ? 1 : 0;
    EXPECT_GT(textIds, 0);
    std::set<std::int64_t> movieIds;
    for (const auto& m : docs.at("movies_lite.json")) movieIds.insert(m["id"].get<std::int64_t>());
    bool shared = false;
    // True once any show id is also a movie id.
    for (const auto& t : docs.at("tv_lite.json")) shared = shared || movieIds.count(t["id"].get<std::int64_t>());
    EXPECT_TRUE(shared);
}

TEST_F(CatalogueFixturesTest, BundleShipsExactlyTheSeedFilesTheExporterReads) {
    const std::string resources = std::string(PLOVIX_SOURCE_DIR) + "/Resources";
    std::set<std::string> files;
    for (const auto& e : fs::directory_iterator(resources))
        if (e.path().extension() == ".json") files.insert(e.path().filename().string());
    // The bundle's resources hold exactly these four JSON files, while the show and music lists
    // must exist under tools/catalogue.
    EXPECT_EQ(files, (std::set<std::string>{"cats.json", "movies_lite.json", "news_movies.json", "news_tv.json"}));
    EXPECT_TRUE(fs::exists(std::string(PLOVIX_SOURCE_DIR) + "/tools/catalogue/tv_lite.json"));
    EXPECT_TRUE(fs::exists(std::string(PLOVIX_SOURCE_DIR) + "/tools/catalogue/music_lite.json"));
}

// ---- The generator -------------------------------------------------------------------

TEST_F(CatalogueFixturesTest, GeneratedCataloguesAreValidForEveryShape) {
    struct Case {
        const char* name;
        CatalogueOptions options;
    };
    // Shapes: default options, no variety, a large catalogue, no genres, nothing at all, and 1000
    // news of each kind with seed 99.
    std::vector<Case> cases = {
        {"default", {}},
        {"plain",
         [] {
             CatalogueOptions o;
             o.variety = false;
             return o;
         }()},
        {"large",
         [] {
             CatalogueOptions o;
             o.movies = 1500;
             o.shows = 150;
             o.artists = 150;
             o.genres = 40;
             return o;
         }()},
        {"no genres",
         [] {
             CatalogueOptions o;
             o.genres = 0;
             return o;
         }()},
        {"empty",
         [] {
             CatalogueOptions o;
             o.movies = o.shows = o.artists = o.genres = 0;
             return o;
         }()},
        {"all news",
         [] {
             CatalogueOptions o;
             o.movieNews = 1000;
             o.showNews = 1000;
             o.seed = 99;
             return o;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto docs = generateCatalogue(c.options);
        EXPECT_EQ(joined(problemsOf(docs)), "");
        // List sizes must equal what was asked; news sizes are not compared, so the 1000 requested
        // news only have to pass problemsOf.
        EXPECT_EQ(docs.at("cats.json").size(), static_cast<std::size_t>(c.options.genres));
        EXPECT_EQ(docs.at("movies_lite.json").size(), static_cast<std::size_t>(c.options.movies));
        EXPECT_EQ(docs.at("tv_lite.json").size(), static_cast<std::size_t>(c.options.shows));
        EXPECT_EQ(docs.at("music_lite.json").size(), static_cast<std::size_t>(c.options.artists));
        // Without variety, active is never an integer and every movie news id is a number.
        if (!c.options.variety) {
            for (const char* file : {"movies_lite.json", "tv_lite.json", "music_lite.json"})
                EXPECT_EQ(booleanSpellings(docs.at(file), "active").second, 0) << file;
            for (const auto& e : docs.at("news_movies.json")) EXPECT_TRUE(e["id"].is_number());
        }
    }
}

TEST_F(CatalogueFixturesTest, GeneratorIsDeterministicPerSeed) {
    CatalogueOptions a;
    a.movies = 500;
    CatalogueOptions b = a;
    b.seed = 2;
    // The same options give equal documents, and seed 2 alone changes the movie list.
    EXPECT_EQ(generateCatalogue(a), generateCatalogue(a));
    EXPECT_NE(generateCatalogue(a).at("movies_lite.json"), generateCatalogue(b).at("movies_lite.json"));
    // The archive too, byte for byte.
    const auto entries = catalogueZipEntries(generateCatalogue(a));
    // Building the archive twice from the same entries gives identical bytes.
    EXPECT_EQ(zipBytes(entries), zipBytes(entries));
}

// ---- Zip archives ----------------------------------------------------------------------

TEST_F(CatalogueFixturesTest, CatalogueArchiveRoundTripsThroughUnzip) {
    const auto docs = generateCatalogue({});
    ASSERT_TRUE(writeZip(path("data_en.zip"), catalogueZipEntries(docs)));
    std::string error;
    auto entries = readZip(path("data_en.zip"), &error);
    ASSERT_TRUE(entries) << error;
    // Names must come back in the order of kCatalogueFileNames, each a plain file at the top level
    // whose JSON equals the document.
    ASSERT_EQ(entries->size(), 6u);
    for (std::size_t i = 0; i < entries->size(); ++i) {
        const auto& e = (*entries)[i];
        EXPECT_EQ(e.name, kCatalogueFileNames[i]) << "the six files sit at the top level";
        EXPECT_FALSE(e.isSymlink());
        EXPECT_FALSE(e.isDirectory());
        EXPECT_EQ(json::parse(e.data), docs.at(e.name));
    }

    // Written out and loaded again, the files give the same documents.
    ASSERT_TRUE(writeCatalogueFiles(docs, path("out"), 1));
    EXPECT_EQ(loadCatalogue(path("out")), docs);
}

TEST_F(CatalogueFixturesTest, BadEntriesAreWrittenAsAsked) {
    const auto docs = generateCatalogue({});
    // The folder argument puts the six files under "nested/" and adds a directory entry for it,
    // which the size check below counts.
    auto entries = catalogueZipEntries(docs, "nested");  // the six files one folder down
    entries.push_back(fileEntry("../evil.json", "{\"escaped\":true}"));
    entries.push_back(fileEntry("/tmp/plovix-absolute.json", "[]"));
    entries.push_back(symlinkEntry("news_link.json", "../../etc/passwd"));
    entries.push_back(fileEntry("empty.json", ""));
    ZipEntry stored = fileEntry("stored.txt", std::string(1000, 'x'));
    stored.compressed = false;
    // Stored without compression and with mode 0600, to check that both settings reach the
    // archive.
    stored.mode = 0600;
    entries.push_back(stored);
    ASSERT_TRUE(writeZip(path("bad.zip"), entries));

    auto read = readZip(path("bad.zip"));
    ASSERT_TRUE(read);
    std::map<std::string, ZipEntryInfo> byName;
    for (const auto& e : *read) byName[e.name] = e;
    // Every entry is read back, the ones with ".." and absolute names included.
    ASSERT_EQ(byName.size(), entries.size());
    EXPECT_TRUE(byName["nested/"].isDirectory());
    EXPECT_EQ(json::parse(byName["nested/cats.json"].data), docs.at("cats.json"));
    EXPECT_FALSE(byName.count("cats.json")) << "nothing at the top level";
    EXPECT_EQ(byName["../evil.json"].data, "{\"escaped\":true}");
    EXPECT_EQ(byName["/tmp/plovix-absolute.json"].data, "[]");
    EXPECT_TRUE(byName["news_link.json"].isSymlink());
    EXPECT_EQ(byName["news_link.json"].data, "../../etc/passwd");
    EXPECT_FALSE(byName["empty.json"].isSymlink());
    EXPECT_EQ(byName["empty.json"].data, "");
    EXPECT_EQ(byName["stored.txt"].data, std::string(1000, 'x'));
    // By the common zip convention the upper 16 bits of the external attributes hold the Unix
    // mode: 07777 keeps the permission bits and S_IFMT the file type, which must be a regular
    // file.
    EXPECT_EQ((byName["stored.txt"].externalAttributes >> 16) & 07777, 0600u);
    EXPECT_EQ((byName["stored.txt"].externalAttributes >> 16) & S_IFMT, static_cast<unsigned>(S_IFREG));
    // Writing the archive touched nothing outside it.
    EXPECT_FALSE(fs::exists(sandbox() + "/../evil.json"));
}

TEST_F(CatalogueFixturesTest, TruncatedArchivesDoNotRead) {
    const auto bytes = zipBytes(catalogueZipEntries(generateCatalogue({})));
    ASSERT_TRUE(bytes);
    const std::uint64_t size = bytes->size();
    // Without its end record, cut in the middle, or nearly empty.
    for (std::uint64_t cut : {size - 22, size / 2, std::uint64_t{30}, std::uint64_t{0}}) {
        SCOPED_TRACE(cut);
        {
            std::ofstream out(path("t.zip"), std::ios::binary | std::ios::trunc);
            out << *bytes;
        }
        ASSERT_TRUE(truncateFile(path("t.zip"), cut));
        EXPECT_EQ(fs::file_size(path("t.zip")), cut);
        EXPECT_FALSE(readZip(path("t.zip")));
    }
    EXPECT_FALSE(readZip(path("missing.zip")));
}

// ---- Detail answers ------------------------------------------------------------------------

TEST_F(CatalogueFixturesTest, DetailAnswersCoverTheCatalogueOnly) {
    const auto docs = loadSeedCatalogue(PLOVIX_SOURCE_DIR);
    CatalogueDetails details(docs);
    const auto& movie = docs.at("movies_lite.json")[0];
    const auto movieId = movie["id"].get<std::int64_t>();

    auto info = details.movieInfo(movieId);
    ASSERT_TRUE(info);
    EXPECT_TRUE((*info)["description"].is_string());
    EXPECT_TRUE((*info)["imdb_rating"].is_number());
    EXPECT_TRUE((*info)["trailer"].is_string());
    ASSERT_TRUE((*info)["recommend"].is_array());
    std::set<std::int64_t> movieIds;
    for (const auto& m : docs.at("movies_lite.json")) movieIds.insert(m["id"].get<std::int64_t>());
    // Recommended ids may be numbers or digit texts; idOf resolves either, and each must be a
    // movie of the list.
    for (const auto& r : (*info)["recommend"]) EXPECT_TRUE(movieIds.count(*idOf(r))) << r;
    ASSERT_TRUE((*info)["langs"].is_array());
    ASSERT_FALSE((*info)["langs"].empty());
    for (const auto& l : (*info)["langs"]) {
        EXPECT_TRUE(l["id"].is_number_integer());
        EXPECT_TRUE(l["lang"].is_string());
        EXPECT_TRUE(isBooleanLike(l["active"]));
        EXPECT_TRUE(l["apple"].is_number_integer());
        EXPECT_TRUE(l["google"].is_number_integer());
        EXPECT_TRUE(l["microsoft"].is_string());
    }
    // Asking twice must give equal answers, and id 1 is expected to have no answer.
    EXPECT_EQ(details.movieInfo(movieId), info) << "the same answer every time";
    EXPECT_FALSE(details.movieInfo(1));

    // Seasons: from 0 only for a show with a zero season, up to its count.
    for (const auto& show : docs.at("tv_lite.json")) {
        const auto id = show["id"].get<std::int64_t>();
        const int seasons = show["seasons"].get<int>();
        const bool zero = isActive(show["zero_season"]);
        // Season 0 answers only for a show whose zero_season is active; the last season answers
        // and the one after it does not.
        EXPECT_EQ(details.showInfo(id, 0).has_value(), zero) << id;
        EXPECT_TRUE(details.showInfo(id, seasons)) << id;
        EXPECT_FALSE(details.showInfo(id, seasons + 1)) << id;
        auto season = details.showInfo(id, 1);
        ASSERT_TRUE(season);
        const auto& thumbs = (*season)["thumbs"];
        ASSERT_TRUE(thumbs.is_object());
        // Episode numbers are the keys of thumbs, as texts; each needs a title and details, and
        // the number after the count has none.
        EXPECT_EQ(static_cast<int>(thumbs.size()), details.episodeCount(id, 1));
        for (auto it = thumbs.begin(); it != thumbs.end(); ++it) {
            EXPECT_TRUE((*season)["titles"].contains(it.key()));
            EXPECT_TRUE(details.episodeDetails(id, 1, std::stoll(it.key())));
        }
        EXPECT_FALSE(details.episodeDetails(id, 1, details.episodeCount(id, 1) + 1));
        EXPECT_TRUE(!(*season)["banner"].get<std::string>().empty() ||
                    !(*season)["banner_2"].get<std::string>().empty());
    }

    const auto artistId = docs.at("music_lite.json")[0]["id"].get<std::int64_t>();
    std::set<std::int64_t> videoIds;
    // Types 1 to 3 are the valid groups; the set spans all three, so a video id may not repeat
    // across groups either.
    for (int type = 1; type <= 3; ++type) {
        auto group = details.artistInfo(artistId, type);
        ASSERT_TRUE(group);
        for (const auto& v : (*group)["videos"]) {
            EXPECT_TRUE(videoIds.insert(v["id"].get<std::int64_t>()).second) << "video ids are unique";
            EXPECT_EQ(v["link"].get<std::string>().rfind("http://", 0), 0u);
            EXPECT_TRUE(v["year"].is_number_integer());
        }
    }
    EXPECT_FALSE(details.artistInfo(artistId, 0));
    EXPECT_FALSE(details.artistInfo(artistId, 4));
    // Uses the first movie's id unless it equals the artist's, then 1, so the lookup is made with
    // an id that is not this artist's.
    EXPECT_FALSE(details.artistInfo(movieId == artistId ? 1 : movieId, 1));
}

// ---- The catalogue server ----------------------------------------------------------------------

TEST_F(CatalogueFixturesTest, ServerAnswersDocumentsArchiveAndDetails) {
    const auto docs = generateCatalogue({});
    CatalogueServer::Options options;
    options.documents = docs;
    options.lastModified = "Tue, 01 Jul 2014 10:00:00 GMT";
    CatalogueServer server(options);
    ASSERT_TRUE(server.start());
    httplib::Client client("127.0.0.1", server.port());

    auto init = client.Get("/plovix/init_pv3.json");
    ASSERT_TRUE(init);
    EXPECT_EQ(init->status, 200);
    const auto settings = json::parse(init->body);
    const std::set<std::string> keys = {"srv",
                                        "version",
                                        "iphone_network",
                                        "ipad_network",
                                        "revmob_app_id",
                                        "admob_320_id",
                                        "admob_728_id",
                                        "inneractive_iphone_id",
                                        "inneractive_ipad_id",
                                        "fullscreen_enabled",
                                        "fullscreen_interval",
                                        "fullscreen_network",
                                        "inneractive_iphone_fullscreen_id",
                                        "inneractive_ipad_fullscreen_id",
                                        "applift",
                                        "click_please"};
    std::set<std::string> got;
    for (auto it = settings.begin(); it != settings.end(); ++it) got.insert(it.key());
    // The settings must carry exactly these keys, none missing and none extra.
    EXPECT_EQ(got, keys);
    // The root is joined as "%@/%@", so it carries no trailing slash.
    EXPECT_EQ(settings["srv"], server.rootURL());
    EXPECT_EQ(server.rootURL(), "http://127.0.0.1:" + std::to_string(server.port()));

    auto alerts = client.Get("/plovix/alerts_pv3.json");
    ASSERT_TRUE(alerts);
    const auto list = json::parse(alerts->body);
    ASSERT_TRUE(list.is_array());
    ASSERT_FALSE(list.empty());
    for (const auto& a : list) {
        EXPECT_TRUE(a["id"].is_number_integer());
        EXPECT_TRUE(a["text"].is_string());
        // Alert links are absolute, so the root is cut off to get the path the client asks for.
        auto page = client.Get(a["link"].get<std::string>().substr(server.rootURL().size()));
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200) << a["link"];
    }

    // HEAD: the marker and the length, no body.
    auto head = client.Head("/data/data_en.zip");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->get_header_value("Last-Modified"), "Tue, 01 Jul 2014 10:00:00 GMT");
    EXPECT_TRUE(head->body.empty());
    auto zip = client.Get("/data/data_en.zip");
    ASSERT_TRUE(zip);
    // HEAD announces the same length that GET then delivers.
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(zip->body.size()));
    {
        std::ofstream out(path("got.zip"), std::ios::binary);
        out << zip->body;
    }
    auto entries = readZip(path("got.zip"));
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 6u);
    for (const auto& e : *entries) EXPECT_EQ(json::parse(e.data), docs.at(e.name));
    // A double slash after a root ending in "/" still finds the archive; ranges work.
    auto part = client.Get("//data/data_en.zip", {{"Range", "bytes=0-3"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    // The range asks for bytes 0 to 3, so the answer is partial (206) and holds the archive's four
    // leading signature bytes.
    EXPECT_EQ(part->body, "PK\x03\x04");

    CatalogueDetails details(docs);
    const auto movieId = docs.at("movies_lite.json")[1]["id"].get<std::int64_t>();
    const auto show = docs.at("tv_lite.json")[0];
    const auto showId = show["id"].get<std::int64_t>();
    const auto artistId = docs.at("music_lite.json")[0]["id"].get<std::int64_t>();
    struct Request {
        std::string target;
        std::optional<json> expected;  // nothing: 404
    };
    // Answers are compared with CatalogueDetails built from the same documents. The refusals: an
    // empty id, id 7, season 99, a type that is not a number, a missing y and an unknown path.
    const std::vector<Request> requests = {
        {"/api/serials/get_movie_data?id=" + std::to_string(movieId), details.movieInfo(movieId)},
        {"/api/serials/es/?id=" + std::to_string(showId) + "&season=1", details.showInfo(showId, 1)},
        {"/api/serials/get_artist_data?id=" + std::to_string(artistId) + "&type=3", details.artistInfo(artistId, 3)},
        {"/api/serials/e/?h=" + std::to_string(showId) + "&u=1&y=1", details.episodeDetails(showId, 1, 1)},
        {"/api/serials/get_movie_data?id=", std::nullopt},
        {"/api/serials/get_movie_data?id=7", std::nullopt},
        {"/api/serials/es/?id=" + std::to_string(showId) + "&season=99", std::nullopt},
        {"/api/serials/get_artist_data?id=" + std::to_string(artistId) + "&type=x", std::nullopt},
        {"/api/serials/e/?h=" + std::to_string(showId) + "&u=1", std::nullopt},
        {"/no/such/path", std::nullopt},
    };
    for (const auto& r : requests) {
        SCOPED_TRACE(r.target);
        auto res = client.Get(r.target);
        ASSERT_TRUE(res);
        if (r.expected) {
            EXPECT_EQ(res->status, 200);
            EXPECT_EQ(json::parse(res->body), *r.expected);
        } else {
            EXPECT_EQ(res->status, 404);
        }
    }
    // A rating with an empty udid is still answered with 200.
    auto rating = client.Get("/api/serials/set_rating/?udid=&id=1&type=movie");
    ASSERT_TRUE(rating);
    EXPECT_EQ(rating->status, 200);

    // A replaced archive without a marker: the header is left out.
    server.setArchive("not a zip", "");
    auto bare = client.Head("/data/data_en.zip");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->has_header("Last-Modified"));
    EXPECT_EQ(bare->get_header_value("Content-Length"), "9");
    server.stop();
}

TEST_F(CatalogueFixturesTest, ServerServesAFolderWithItsOwnArchiveAndDocuments) {
    const auto docs = generateCatalogue({});
    fs::create_directories(path("root/data"));
    fs::create_directories(path("root/plovix"));
    ASSERT_TRUE(writeZip(path("root/data/data_en.zip"), catalogueZipEntries(docs)));
    {
        // These files are deliberately not valid settings or alerts; the server must hand them out
        // unchanged.
        std::ofstream(path("root/plovix/init_pv3.json")) << "[\"not an object\"]";
        std::ofstream(path("root/plovix/alerts_pv3.json")) << "oops";
    }
    CatalogueServer::Options options;
    options.root = path("root");
    CatalogueServer server(options);
    ASSERT_TRUE(server.start());
    httplib::Client client("127.0.0.1", server.port());

    auto init = client.Get("/plovix/init_pv3.json");
    ASSERT_TRUE(init);
    EXPECT_EQ(init->body, "[\"not an object\"]");
    auto alerts = client.Get("/plovix/alerts_pv3.json");
    ASSERT_TRUE(alerts);
    EXPECT_EQ(alerts->body, "oops");

    std::ifstream in(path("root/data/data_en.zip"), std::ios::binary);
    const std::string onDisk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto zip = client.Get("/data/data_en.zip");
    ASSERT_TRUE(zip);
    EXPECT_EQ(zip->body, onDisk);
    // A root folder gives no lastModified option, yet the archive still comes with a Last-Modified
    // header.
    EXPECT_FALSE(zip->get_header_value("Last-Modified").empty());
    // Details come from the archive's own lists.
    const auto movieId = docs.at("movies_lite.json")[0]["id"].get<std::int64_t>();
    auto movie = client.Get("/api/serials/get_movie_data?id=" + std::to_string(movieId));
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->status, 200);

    // A second server cannot take the same port.
    CatalogueServer::Options same;
    same.documents = docs;
    same.port = server.port();
    CatalogueServer second(same);
    std::string error;
    EXPECT_FALSE(second.start(&error));
    EXPECT_FALSE(error.empty());
}
