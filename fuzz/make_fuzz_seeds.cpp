// make_fuzz_seeds: writes the seed corpus of every fuzz target into <folder>/<target>/, made
// from the catalogue fixtures: the archive's files, detail answers, the
// settings and alerts documents, archives, pages and preferences files.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <plist/plist.h>

#include "Foundation/NSKeyedArchiver.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/PlistJSON.h"
#include "Support/BombPicture.h"
#include "Support/CatalogueFixtures.h"
#include "Support/CatalogueRoutes/HostilePages.h"
#include "UIKit/ImageDecoder.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Output root from the command line; each seed lands under it in a folder named after its target.
fs::path gFolder;

// Creates the target folder when it is missing and writes the bytes in binary mode, replacing a
// file of the same name; a failed write is not reported.
void seed(const std::string& target, const std::string& name, const std::string& bytes) {
    const fs::path folder = gFolder / target;
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << bytes;
}

// Parses the XML text with libplist and writes it out again in binary form; text that does not
// parse gives an empty string, and both the buffer and the tree are freed before returning.
std::string binaryPlist(const std::string& xml) {
    plist_t root = nullptr;
    plist_from_memory(xml.data(), static_cast<uint32_t>(xml.size()), &root);
    if (!root) return {};
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    // A null buffer is turned into an empty string, since building a std::string from a null
    // pointer is undefined.
    std::string out(bytes ? bytes : "", bytes ? length : 0);
    plist_to_bin_free(bytes);
    plist_free(root);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly one argument, the folder, is required; anything else prints the usage and exits with
    // 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds <folder>\n");
        return 2;
    }
    gFolder = argv[1];

    // A small catalogue whose documents seed most of the targets below.
    fixtures::CatalogueOptions options;
    options.movies = 12;
    options.shows = 6;
    options.artists = 6;
    options.genres = 6;
    const auto catalogue = fixtures::generateCatalogue(options);
    const fixtures::CatalogueDetails details(catalogue);
    fixtures::CatalogueServer::Options serverOptions;
    serverOptions.documents = catalogue;
    const fixtures::CatalogueServer server(serverOptions);
    json settings = server.initSettingsDocument();
    // The settings document gets a fixed "srv" value before it is seeded and stored.
    settings["srv"] = "http://127.0.0.1:8080/plovix";
    const json alerts = server.alertsDocument();

    // Documents as the server sends them.
    std::vector<std::pair<std::string, json>> documents(catalogue.begin(), catalogue.end());
    documents.emplace_back("settings.json", settings);
    documents.emplace_back("alerts.json", alerts);
    // The first entry of each lite list picks the detail answers; at() throws if a list is missing
    // or empty, which ends the run.
    const auto movieId = catalogue.at("movies_lite.json").at(0).at("id").get<std::int64_t>();
    const auto showId = catalogue.at("tv_lite.json").at(0).at("id").get<std::int64_t>();
    const auto artistId = catalogue.at("music_lite.json").at(0).at("id").get<std::int64_t>();
    // The kind number names the detail file and becomes the leading byte of the detail_import
    // seed; an empty answer is skipped in both places.
    const std::vector<std::pair<int, std::optional<json>>> answers = {
        {0, details.movieInfo(movieId)},
        {1, details.showInfo(showId, 1)},
        {2, details.artistInfo(artistId, 1)},
        {3, details.episodeDetails(showId, 1, 1)},
    };
    for (const auto& [kind, answer] : answers) {
        if (answer) documents.emplace_back("detail" + std::to_string(kind) + ".json", *answer);
    }
    // The same documents feed three targets: json_reader gets indented output from dump(1), the
    // other two compact output.
    for (const auto& [name, document] : documents) {
        seed("json_reader", name, document.dump(1));
        seed("lenient", name, document.dump());
        seed("settings_alerts", name, document.dump());
    }
    // Texts for the lenient target: signs, leading spaces, trailing junk, mixed-case words and
    // exponents past the range of a double.
    for (const char* text : {"12abc", " -3.5e2x", "YES", "  +0009", "1e999", "-9223372036854775809", "0.000001e-400",
                             "\xE2\x80\x83 42", "tRuE"}) {
        // Named by std::hash of the text, so different texts almost surely get different names,
        // though the names can change with the standard library.
        seed("lenient", "text-" + std::to_string(std::hash<std::string>{}(text)), text);
    }

    // List and detail imports: the kind byte, then the JSON.
    const std::vector<std::pair<char, std::string>> lists = {
        {0, "cats.json"}, {1, "movies_lite.json"}, {2, "tv_lite.json"}, {3, "music_lite.json"}};
    // Each seed is the kind byte, then the compact list; list_import takes the byte modulo 4, so
    // kind 0 with cats.json reaches saveCategories.
    for (const auto& [kind, name] : lists) seed("list_import", name, std::string(1, kind) + catalogue.at(name).dump());
    for (const auto& [kind, answer] : answers) {
        if (answer) seed("detail_import", "detail" + std::to_string(kind), std::string(1, char(kind)) + answer->dump());
    }

    // Keyed archives of the stored lists.
    json stored = json::array();
    // Each alert is rewritten into the four-key form the alerts list stores, with seen false.
    for (const auto& a : alerts)
        stored.push_back({{"remoteId", a["id"]}, {"link", a["link"]}, {"text", a["text"]}, {"seen", false}});
    // The same stored list is archived again below, inside the preferences document.
    seed("keyed_archive", "alerts", NSKeyedArchiver::archivedDataWithRootObject(stored));
    seed("keyed_archive", "news_movies", NSKeyedArchiver::archivedDataWithRootObject(catalogue.at("news_movies.json")));
    seed("keyed_archive", "news_tv", NSKeyedArchiver::archivedDataWithRootObject(catalogue.at("news_tv.json")));

    // Preferences files, XML and binary, holding what the application stores.
    json defaults = {
        {"kSettingsStorageUpdatedKey", settings},
        {"kDBModifiedDateStoreKey", "Tue, 01 Dec 2026 10:00:00 GMT"},
        {"kAppVersiomStoreKey", "3.0"},
        {"kMovieUpdatesBadgeCounterStorageKey", 3},
        {"kShowUpdatesBadgeCounterStorageKey", 0},
        {"kMovieNewsStorageKey",
         NSUserDefaults::dataValue(NSKeyedArchiver::archivedDataWithRootObject(catalogue.at("news_movies.json")))},
        {"kNotificationsStorageKey", NSUserDefaults::dataValue(NSKeyedArchiver::archivedDataWithRootObject(stored))},
        {"kLastCleanupCheckDate", NSUserDefaults::dateValue(NSDate(1'700'000'000.0))},
        {"movies_updates", {{"12", NSUserDefaults::dateValue(NSDate(1'700'000'000.0))}}},
        {"kYearsDataSetStoreKey", {"All", "2014", "2013"}},
        {"ratio", 0.25},
        {"flag", true},
    };
    // If the conversion fails, the XML seed is an empty file, and the binary seed made from that
    // empty text is empty too.
    const auto xml = detail::XMLPlistFromJSON(defaults).value_or("");
    seed("preferences_file", "defaults.plist", xml);
    seed("preferences_file", "defaults.bplist", binaryPlist(xml));

    // Embed pages: the Content-Type line, then the page.
    seed("embed_page", "utf8",
         "text/html; charset=utf-8\n<html><video><source src=\"https:\\/\\/cdn.example\\/v\\/a.360.mp4?x=1\" "
         "type=\"video/mp4\"></video></html>");
    // The three embed pages cover a declared UTF-8 charset, a declared windows-1251 charset with
    // non-ASCII body bytes, and no charset at all.
    seed("embed_page", "cp1251",
         "text/html; charset=windows-1251\n\xC2\xE8\xE4\xE5\xEE <source src='http://h/clip.abc.mp4'>");
    seed("embed_page", "none",
         "text/html\n<script>var p = \"http://h/p.mp4\";</script><source src=\"http://h/v.720.mp4\">");

    // Web pages: the width byte, then the page: one of each kind of box the
    // layout draws, and small forms of the pages that once froze it.
    const std::string kinds =
        "<html><head><title>T</title><style>.n{color:#666;float:right;width:30%} td{padding:2px} "
        "li:first-child{font-weight:bold} div > p + p{margin:0;background:url(/bg.png) repeat-x}</style></head>"
        "<body style='margin:4px'><h1>Title</h1><p>Text <b>bold</b> <i>italic</i> <u>under</u> <s>struck</s> "
        "<a href='/next'>link</a> <a href='mailto:a@b.c'>mail</a> <a href='https://x.test/'>out</a></p>"
        "<div class='n'>side</div><ul><li>one<li>two<ul><li>deep</ul></ul><ol><li>first<li>second</ol>"
        "<table border=1><caption>c</caption><tr><th>h<td>d<tr><td colspan=2><img src='p.png' width=20 "
        "height=10></table><pre>  pre\n text</pre><p style='position:absolute;top:5px'>abs</p>"
        "<span style='display:inline-block;border:1px solid red'>ib</span><br><hr></body></html>";
    // The same page is seeded under two different width bytes.
    seed("html_page", "kinds", std::string(1, '\x40') + kinds);
    seed("html_page", "narrow", std::string(1, '\x00') + kinds);
    // Generated pages, sized by the counts passed to each generator.
    seed("html_page", "tables", std::string(1, '\x40') + fixtures::nestedTablesPage(6));
    seed("html_page", "stray_tags", std::string(1, '\x40') + fixtures::strayEndTagsPage(300));
    seed("html_page", "floats", std::string(1, '\x40') + fixtures::manyFloatsPage(60));

    // Zip archives: the catalogue, and the kinds of entries the extraction refuses.
    using fixtures::ZipEntry;
    auto entries = fixtures::catalogueZipEntries(catalogue);
    ZipEntry stored0 = fixtures::fileEntry("stored.json", "[1,2,3]");
    // With compression off, the "mixed" archive holds one stored entry among the compressed ones.
    stored0.compressed = false;
    // Beyond the two catalogue archives, each case holds entries the extraction must refuse or
    // bound: directories and empty files, a parent-climbing path, a link, and one file of many
    // blanks.
    const std::vector<std::pair<std::string, std::vector<ZipEntry>>> archives = {
        {"catalogue", entries},
        {"folders", fixtures::catalogueZipEntries(catalogue, "data")},
        {"mixed",
         {fixtures::directoryEntry("dir"), fixtures::fileEntry("dir/a.json", "{}"), stored0,
          fixtures::fileEntry("empty", "")}},
        {"parent", {fixtures::fileEntry("a.json", "{}"), fixtures::fileEntry("../b.json", "x")}},
        {"symlink", {fixtures::symlinkEntry("link", "../")}},
        {"blanks", {fixtures::fileEntry("cats.json", std::string(200'000, ' '))}},
    };
    for (const auto& [name, zipEntries] : archives) {
        // An archive that zipBytes fails to build is skipped without a message.
        if (auto bytes = fixtures::zipBytes(zipEntries)) seed("zip_extract", name, *bytes);
    }

    // Pictures: a gradient with alpha as PNG and as JPEG at two sizes, and a
    // grey one-bit PNG.
    for (const auto& [w, h] : {std::pair<std::size_t, std::size_t>{16, 12}, {64, 48}}) {
        // Four bytes per pixel, in the order red, green, blue, alpha.
        std::vector<std::uint8_t> rgba(w * h * 4);
        for (std::size_t i = 0; i < w * h; ++i) {
            // Red rises with the column, i % w: at width 16, column 8 gives 8*255/16 = 127.
            rgba[i * 4 + 0] = static_cast<std::uint8_t>(i % w * 255 / w);
            // Green rises with the row, i / w: at height 12, the last row (11) gives 11*255/12 =
            // 233.
            rgba[i * 4 + 1] = static_cast<std::uint8_t>(i / w * 255 / h);
            rgba[i * 4 + 2] = 90;
            // Alpha falls with the column: at width 16, from 255 at column 0 to 255 - 15*200/16 =
            // 68 at column 15.
            rgba[i * 4 + 3] = static_cast<std::uint8_t>(255 - i % w * 200 / w);
        }
        const auto name = std::to_string(w) + "x" + std::to_string(h);
        if (auto png = detail::encodePNG(rgba, w, h)) seed("image_decode", name + ".png", *png);
        // JPEG quality 0.8; a size either encoder fails on simply gets no seed of that kind.
        if (auto jpeg = detail::encodeJPEG(rgba, w, h, 0.8)) seed("image_decode", name + ".jpg", *jpeg);
    }
    seed("image_decode", "grey-bit.png", fixtures::bombPNG(40, 30));
    return 0;
}
