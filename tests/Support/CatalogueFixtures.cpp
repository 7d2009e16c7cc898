/*
 * Builds made-up catalogue data for tests and serves it over HTTP. generateCatalogue takes every
 * document from one seeded Rng, so a seed and a set of options always give the same JSON;
 * loadCatalogue and loadSeedCatalogue read the documents from disk instead. The zip helpers write,
 * read and patch archives through minizip, and the server packs its documents into such an archive
 * when it has no archive file. CatalogueDetails indexes the movie, show and artist lists and
 * builds detail answers from hashes of the requested ids, so the answers repeat between runs.
 * CatalogueServer::start binds a port first, then loads documents that name that port, registers
 * routes and runs httplib on its own thread until stop().
 */
#include "Support/CatalogueFixtures.h"

#include "Support/CatalogueRoutes/CatalogueRoutes.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <httplib.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace fixtures {

namespace {

// splitmix64: the same sequence with every compiler and library, unlike the
// distributions of <random>.
class Rng {
public:
    // A seed of zero is allowed: next() adds the fixed step before mixing, so even that state
    // gives varied output.
    explicit Rng(std::uint64_t seed) : _state(seed) {}
    // Each call advances the state by a fixed odd step and scrambles it with shifts and
    // multiplies; unsigned overflow wraps as intended.
    std::uint64_t next() {
        std::uint64_t z = (_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Inclusive range.
    std::int64_t range(std::int64_t lo, std::int64_t hi) {
        // hi - lo + 1 is the number of allowed values, so range(2, 3) returns 2 + next() % 2.
        // Needs lo <= hi.
        return lo + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    // Keeps the top 53 bits, the width of a double's mantissa, and scales them by 2^-53, so every
    // result lies in [0, 1) and is exact.
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    // chance(0.08) is true for about 8 % of calls; p <= 0 is never true and p >= 1 always is.
    bool chance(double p) { return unit() < p; }

private:
    std::uint64_t _state;
};

// Hashes up to four values into one 64-bit number by seeding a fresh Rng from their weighted
// combination and taking its first output; the same arguments always give the same number, and the
// defaults let callers pass fewer.
std::uint64_t mix(std::uint64_t a, std::uint64_t b = 0, std::uint64_t c = 0, std::uint64_t d = 0) {
    Rng r(a * 0x100000001B3ull ^ (b + 0x9E37) * 0xC2B2AE3D27D4EB4Full ^ (c + 7) * 0x165667B19E3779F9ull ^
          (d + 13) * 0x27D4EB2F165667C5ull);
    return r.next();
}

constexpr std::array<std::string_view, 28> kSyllables = {
    {"ka", "lo",  "ven", "dri", "mar",  "tel", "quo", "sa",   "rin", "bel", "tho", "nix", "ar",  "vel",
     "zu", "pra", "ol",  "mi",  "ster", "gan", "fen", "wick", "ora", "bra", "tam", "sel", "ush", "eno"}};

// Joins two or three syllables and capitalises the first letter by ASCII arithmetic, which works
// because every syllable starts in lowercase: ka then ven gives Kaven.
std::string pseudoWord(Rng& r) {
    std::string w;
    const auto n = r.range(2, 3);
    for (std::int64_t i = 0; i < n; ++i) w += kSyllables[static_cast<std::size_t>(r.range(0, kSyllables.size() - 1))];
    w[0] = static_cast<char>(w[0] - 'a' + 'A');
    return w;
}

std::string inventedTitle(Rng& r, bool variety) {
    std::string t;
    // A roll of 0 to 2 out of 0 to 9 puts The in front of about 30 % of titles.
    const auto roll = r.range(0, 9);
    if (roll < 3) t = "The ";
    const auto words = r.range(1, 3);
    for (std::int64_t i = 0; i < words; ++i) {
        if (i > 0) t += (variety && r.chance(0.08)) ? " & " : " ";
        t += pseudoWord(r);
    }
    if (variety && r.chance(0.06)) {
        // Now and then an accented letter, so searches meet folding.
        const auto pos = t.find('e');
        if (pos != std::string::npos) t.replace(pos, 1, "\xC3\xA9");
    }
    return t;
}

constexpr std::array<std::string_view, 24> kGenreNames = {
    {"Action",  "Adventure", "Animation", "Comedy", "Crime",   "Documentary",     "Drama",     "Family",
     "Fantasy", "History",   "Horror",    "Music",  "Mystery", "Science Fiction", "Thriller",  "War",
     "Western", "Romance",   "Biography", "Sport",  "Musical", "Short",           "Film-Noir", "Reality"}};

// Days since 1970-01-01 to "yyyy-MM-dd" (proleptic Gregorian).
std::string isoDate(std::int64_t days) {
    days += 719468;
    // Floor division for negative counts, so days before an era's start fall in the era before.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = yoe + era * 400;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March (0) to February (11).
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the shifted year that began the March before, so their
    // calendar year is one more.
    if (m <= 2) ++y;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", static_cast<long long>(y), static_cast<long long>(m),
                  static_cast<long long>(d));
    return buf;
}

// Without variety a JSON boolean; with variety an odd spelling value turns it into 1 or 0, so
// readers must accept both. booleanValue(true, 3, true) gives 1.
json booleanValue(bool on, std::uint64_t spelling, bool variety) {
    if (!variety || spelling % 2 == 0) return on;
    return on ? 1 : 0;
}

// Picks one to three distinct genre ids, never more than exist, and joins them with #, e.g. 3#1.
// Duplicates are drawn again, so it relies on genreIds holding distinct values; with no ids the
// loop never runs.
std::string catsText(Rng& r, const std::vector<std::int64_t>& genreIds) {
    const auto count = std::min<std::int64_t>(r.range(1, 3), static_cast<std::int64_t>(genreIds.size()));
    std::vector<std::int64_t> chosen;
    while (static_cast<std::int64_t>(chosen.size()) < count) {
        const auto g = genreIds[static_cast<std::size_t>(r.range(0, static_cast<std::int64_t>(genreIds.size()) - 1))];
        if (std::find(chosen.begin(), chosen.end(), g) == chosen.end()) chosen.push_back(g);
    }
    std::string text;
    for (auto g : chosen) {
        if (!text.empty()) text += "#";
        text += std::to_string(g);
    }
    return text;
}

// News of `count` distinct active titles, newest first, two a day.
json newsList(Rng& r, const json& items, int count, bool variety, std::int64_t newestDay) {
    std::vector<std::int64_t> active;
    for (const auto& it : items) {
        const auto& a = it.at("active");
        // Active means true or a nonzero number, the two spellings booleanValue produces.
        if ((a.is_boolean() && a.get<bool>()) || (a.is_number() && a.get<int>() != 0))
            active.push_back(it.at("id").get<std::int64_t>());
    }
    // Asking for more news than there are active titles yields every active title once.
    count = std::min<int>(count, static_cast<int>(active.size()));
    // Partial Fisher-Yates: the first `count` are a random choice.
    for (int i = 0; i < count; ++i) {
        const auto j = r.range(i, static_cast<std::int64_t>(active.size()) - 1);
        std::swap(active[static_cast<std::size_t>(i)], active[static_cast<std::size_t>(j)]);
    }
    json out = json::array();
    for (int i = 0; i < count; ++i) {
        const auto id = active[static_cast<std::size_t>(i)];
        // With variety every fourth entry (i = 3, 7, ...) sends its id as text.
        json idValue = (variety && i % 4 == 3) ? json(std::to_string(id)) : json(id);
        // i / 2 pairs the entries: 0 and 1 get newestDay, 2 and 3 the day before, and so on.
        out.push_back({{"id", idValue}, {"date", isoDate(newestDay - i / 2)}});
    }
    return out;
}

// ok reports whether the file opened; the empty result alone cannot tell a missing file from an
// empty one.
std::string readFile(const std::string& path, bool* ok = nullptr) {
    std::ifstream in(path, std::ios::binary);
    if (ok) *ok = static_cast<bool>(in);
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes the low `digits` hex digits, zero-padded, and drops higher bits: hexText(255, 4) is 00ff.
std::string hexText(std::uint64_t v, int digits) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = kHex[v & 15];
    return s;
}

// Accepts an optional leading minus and decimal digits only, so +5, 5 with spaces or 12a give
// nullopt. Eighteen characters hold at most eighteen digits, below the int64 limit, so stoll
// cannot overflow; -12 gives -12.
std::optional<std::int64_t> integerParam(const std::string& text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::size_t i = text[0] == '-' ? 1 : 0;
    // A lone minus sign has no digits.
    if (i == text.size()) return std::nullopt;
    for (std::size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return std::nullopt;
    return std::stoll(text);
}

// Formats the HTTP date layout with fixed English names, so the process locale cannot change it:
// httpDate(0) is Thu, 01 Jan 1970 00:00:00 GMT.
std::string httpDate(std::time_t t) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday], tm.tm_mday,
                  kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::optional<std::time_t> modificationTime(const std::string& path) {
    struct stat st {};
    // A missing or unreadable path gives nullopt.
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return st.st_mtime;
}

// The archive at `path` (whose bytes are `bytes`) with the posters of its
// catalogue files pointed at rootURL; the bytes as they are when no poster
// moves or the archive cannot be read.
std::string withOwnPosters(const std::string& path, std::string bytes, const std::string& rootURL) {
    // Rebuilds every entry instead of patching in place; directories and links are copied through
    // with their name and target.
    auto entries = readZip(path);
    if (!entries) return bytes;
    std::vector<ZipEntry> out;
    bool moved = false;
    for (auto& e : *entries) {
        if (e.isDirectory()) {
            out.push_back(directoryEntry(e.name));
            continue;
        }
        if (e.isSymlink()) {
            out.push_back(symlinkEntry(e.name, e.data));
            continue;
        }
        const auto slash = e.name.rfind('/');
        const std::string name = slash == std::string::npos ? e.name : e.name.substr(slash + 1);
        // Matches by base name, so catalogue files inside a folder of the archive are rewritten
        // too.
        if (std::find(kCatalogueFileNames.begin(), kCatalogueFileNames.end(), name) != kCatalogueFileNames.end()) {
            // Parsed without exceptions: text that is not JSON is discarded and its entry goes
            // back unchanged.
            CatalogueDocuments one{{name, json::parse(e.data, nullptr, false)}};
            const json before = one[name];
            if (!before.is_discarded()) servePostersFrom(one, rootURL);
            // Only a document whose poster URLs actually changed is serialised again and counts as
            // moved.
            if (!before.is_discarded() && one[name] != before) {
                e.data = one[name].dump(-1, ' ', false, json::error_handler_t::replace);
                moved = true;
            }
        }
        out.push_back(fileEntry(e.name, e.data));
    }
    // Returning the given bytes when nothing moved keeps the archive byte for byte as it was on
    // disk; a failed rebuild falls back to them too.
    if (!moved) return bytes;
    return zipBytes(out).value_or(std::move(bytes));
}

// Builds one to three language records from hash h: k = 0 is always active, later ones are
// inactive when their own hash is a multiple of 5, and ids run up from idBase. The three remaining
// fields come from v: a number from -999999999 to -100000000, one from 100000000 to 999999999, and
// 16 hex digits.
json languageInfos(std::uint64_t h, std::int64_t idBase, bool variety) {
    static constexpr std::array<std::string_view, 4> kLanguages = {{"English",
                                                                    "Fran\xC3\xA7"
                                                                    "ais",
                                                                    "Deutsch", "Original"}};
    json langs = json::array();
    const int n = 1 + static_cast<int>(h % 3);
    for (int k = 0; k < n; ++k) {
        const auto v = mix(h, static_cast<std::uint64_t>(k));
        const bool active = k == 0 || v % 5 != 0;
        langs.push_back({{"id", idBase + k},
                         {"lang", kLanguages[static_cast<std::size_t>(k) % kLanguages.size()]},
                         {"active", booleanValue(active, v >> 8, variety)},
                         {"apple", -static_cast<std::int64_t>(v % 900000000ull) - 100000000},
                         {"google", static_cast<std::int64_t>((v >> 20) % 900000000ull) + 100000000},
                         {"microsoft", hexText(v, 16)}});
    }
    return langs;
}

}  // namespace

// ---- Catalogue documents ---------------------------------------------------------

CatalogueDocuments generateCatalogue(const CatalogueOptions& o) {
    // Every draw below comes from this one Rng in a fixed order, so adding, removing or reordering
    // a call changes all later values for the same seed.
    Rng r(o.seed);
    const bool variety = o.variety;
    CatalogueDocuments docs;

    json cats = json::object();
    std::vector<std::int64_t> genreIds;
    for (int i = 0; i < o.genres; ++i) {
        // Gaps in the ids (1, 2, 3, 5, ...) when variety is on.
        const std::int64_t id = variety ? i + 1 + i / 3 : i + 1;
        genreIds.push_back(id);
        // The first 24 genres take the fixed names, later ones two invented words.
        std::string name = i < static_cast<int>(kGenreNames.size())
                               ? std::string(kGenreNames[static_cast<std::size_t>(i)])
                               : pseudoWord(r) + " " + pseudoWord(r);
        cats[std::to_string(id)] = name;
    }
    docs["cats.json"] = cats;

    const std::string posters = o.imageHost + "/posters/";
    json movies = json::array();
    std::int64_t id = 1000;
    for (int i = 0; i < o.movies; ++i) {
        // Steps of 1 to 3 keep ids rising and unique, with gaps; the first movie id is 1001 to
        // 1003.
        id += r.range(1, 3);
        const bool active = !r.chance(0.08);
        // 3.0 plus less than 6.2, rounded to one decimal, gives 3.0 to 9.2.
        double imdb = std::round((3.0 + r.unit() * 6.2) * 10.0) / 10.0;
        json imdbValue = imdb;
        if (variety && i % 11 == 5) imdbValue = static_cast<std::int64_t>(imdb);  // a whole number is a number too
        // Years go out as text, not numbers.
        movies.push_back({{"id", id},
                          {"title", inventedTitle(r, variety)},
                          {"poster", posters + "m" + std::to_string(id) + ".jpg"},
                          {"year", std::to_string(r.range(1950, 2014))},
                          {"active", booleanValue(active, static_cast<std::uint64_t>(i), variety)},
                          {"rating", r.range(0, 100)},
                          {"imdb_rating", imdbValue}});
        // Without genres there is nothing to link: no "cats" at all.
        if (!genreIds.empty()) movies.back()["cats"] = catsText(r, genreIds);
    }
    docs["movies_lite.json"] = movies;

    json shows = json::array();
    // Movie ids rise by at most 3 from 1000, so the last is at most 1000 + 3 * movies; starting
    // shows at 2000 + 3 * movies keeps their ids above every movie id, except the deliberately
    // shared one below.
    id = 2000 + 3 * static_cast<std::int64_t>(o.movies);
    for (int i = 0; i < o.shows; ++i) {
        id += r.range(1, 4);
        // One show shares its id with a movie: a title is the pair (type, id).
        const std::int64_t showId =
            (variety && i == 3 && !movies.empty()) ? movies[movies.size() / 2]["id"].get<std::int64_t>() : id;
        // Both chances are drawn for every show, including the one with a borrowed id, so the draw
        // sequence does not depend on variety here.
        const bool active = !r.chance(0.1);
        const bool zero = r.chance(0.2);
        shows.push_back({{"id", showId},
                         {"title", inventedTitle(r, variety)},
                         {"poster", posters + "t" + std::to_string(showId) + ".jpg"},
                         {"active", booleanValue(active, static_cast<std::uint64_t>(i) + 1, variety)},
                         {"rating", r.range(0, 100)},
                         {"seasons", r.range(1, 9)},
                         {"zero_season", booleanValue(zero, static_cast<std::uint64_t>(i), variety)}});
        if (!genreIds.empty()) shows.back()["cats"] = catsText(r, genreIds);
    }
    docs["tv_lite.json"] = shows;

    json music = json::array();
    // Continues from the last show id plus a margin, so artist ids lie above every show id except
    // the one borrowed at i == 2.
    id += 1000 + 3 * static_cast<std::int64_t>(o.shows);
    for (int i = 0; i < o.artists; ++i) {
        id += r.range(1, 3);
        // With variety the third artist takes the first show's id, another pair of titles told
        // apart only by type.
        const std::int64_t artistId = (variety && i == 2 && !shows.empty()) ? shows[0]["id"].get<std::int64_t>() : id;
        const bool active = !r.chance(0.05);
        music.push_back({{"id", artistId},
                         {"title", inventedTitle(r, variety)},
                         {"poster", posters + "a" + std::to_string(artistId) + ".jpg"},
                         {"active", booleanValue(active, static_cast<std::uint64_t>(i), variety)},
                         {"rating", r.range(0, 100)}});
    }
    docs["music_lite.json"] = music;

    // A negative count asks for the default: a tenth of the movies or a fifth of the shows, at
    // least one when there are any; 25 movies give 2 and 3 shows give 1.
    const int movieNews = o.movieNews >= 0 ? o.movieNews : (o.movies > 0 ? std::max(1, o.movies / 10) : 0);
    const int showNews = o.showNews >= 0 ? o.showNews : (o.shows > 0 ? std::max(1, o.shows / 5) : 0);
    constexpr std::int64_t kNewestDay = 16252;  // 2014-07-01
    docs["news_movies.json"] = newsList(r, movies, movieNews, variety, kNewestDay);
    // TV news ends a day earlier than movie news.
    docs["news_tv.json"] = newsList(r, shows, showNews, variety, kNewestDay - 1);
    return docs;
}

// Missing files are left out, while a file that exists but is not JSON is kept as null, so callers
// can tell the two apart.
CatalogueDocuments loadCatalogue(const std::string& folder) {
    CatalogueDocuments docs;
    for (auto name : kCatalogueFileNames) {
        bool ok = false;
        const std::string text = readFile(folder + "/" + std::string(name), &ok);
        if (!ok) continue;
        docs[std::string(name)] = json::parse(text, nullptr, false);
        if (docs[std::string(name)].is_discarded()) docs[std::string(name)] = nullptr;
    }
    return docs;
}

CatalogueDocuments loadSeedCatalogue(const std::string& sourceDir) {
    CatalogueDocuments docs = loadCatalogue(sourceDir + "/Resources");
    // emplace does not overwrite, so a document in Resources wins over one of the same name in
    // tools/catalogue.
    for (auto& [name, value] : loadCatalogue(sourceDir + "/tools/catalogue")) docs.emplace(name, value);
    return docs;
}

// The folder's creation error is ignored and shows up as a failed write instead. A negative indent
// writes compact JSON with no trailing newline. Stops at the first file that fails, leaving
// earlier files written.
bool writeCatalogueFiles(const CatalogueDocuments& documents, const std::string& folder, int indent,
                         std::string* error) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (const auto& [name, value] : documents) {
        std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
        // replace turns invalid UTF-8 into replacement characters instead of throwing.
        out << value.dump(indent, ' ', false, json::error_handler_t::replace);
        if (indent >= 0) out << "\n";
        if (!out) {
            if (error) *error = "cannot write " + folder + "/" + name;
            return false;
        }
    }
    return true;
}

// ---- Zip ----------------------------------------------------------------------------

ZipEntry fileEntry(std::string name, std::string data) {
    ZipEntry e;
    e.name = std::move(name);
    e.data = std::move(data);
    return e;
}

ZipEntry directoryEntry(std::string name) {
    ZipEntry e;
    // Directory names must end in a slash; an empty name becomes a single slash.
    if (name.empty() || name.back() != '/') name += '/';
    e.name = std::move(name);
    e.kind = ZipEntry::Kind::Directory;
    e.compressed = false;
    return e;
}

// The link target travels as the entry's data, stored uncompressed.
ZipEntry symlinkEntry(std::string name, std::string target) {
    ZipEntry e;
    e.name = std::move(name);
    e.data = std::move(target);
    e.kind = ZipEntry::Kind::Symlink;
    e.compressed = false;
    return e;
}

// Entries follow the order of kCatalogueFileNames, not the map's, and names absent from the map
// are skipped; with a folder, its directory entry comes first and each file is placed under it.
std::vector<ZipEntry> catalogueZipEntries(const CatalogueDocuments& documents, const std::string& folder) {
    std::vector<ZipEntry> entries;
    if (!folder.empty()) entries.push_back(directoryEntry(folder));
    const std::string prefix = folder.empty() ? "" : (folder.back() == '/' ? folder : folder + "/");
    for (auto name : kCatalogueFileNames) {
        auto it = documents.find(std::string(name));
        if (it == documents.end()) continue;
        entries.push_back(
            fileEntry(prefix + it->first, it->second.dump(-1, ' ', false, json::error_handler_t::replace)));
    }
    return entries;
}

// Writes each entry with its Unix mode in the high 16 bits of the external attributes, compressed
// or stored as the entry asks. Stops at the first entry that fails but always closes the archive;
// a close error is reported only when nothing failed earlier, so the first error is kept.
bool writeZip(const std::string& path, const std::vector<ZipEntry>& entries, std::string* error) {
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zf) {
        if (error) *error = "cannot create " + path;
        return false;
    }
    bool ok = true;
    for (const auto& e : entries) {
        zip_fileinfo zi{};
        // A fixed date keeps archives byte for byte the same between runs.
        zi.tmz_date.tm_year = 2014;
        zi.tmz_date.tm_mon = 5;
        zi.tmz_date.tm_mday = 1;
        zi.tmz_date.tm_hour = 12;
        std::uint32_t mode = 0;
        switch (e.kind) {
            case ZipEntry::Kind::File:
                // An unset mode falls back to 0644 for files, 0755 for directories and 0777 for
                // links.
                mode = S_IFREG | e.mode.value_or(0644);
                break;
            case ZipEntry::Kind::Directory:
                mode = S_IFDIR | e.mode.value_or(0755);
                break;
            case ZipEntry::Kind::Symlink:
                mode = S_IFLNK | e.mode.value_or(0777);
                break;
        }
        // 0x10 is the DOS directory attribute, for readers that ignore Unix modes.
        zi.external_fa = (static_cast<uLong>(mode) << 16) | (e.kind == ZipEntry::Kind::Directory ? 0x10 : 0);
        const int method = e.compressed ? Z_DEFLATED : 0;
        const int level = e.compressed ? Z_DEFAULT_COMPRESSION : 0;
        // Zip64 is switched on once the size reaches the limit of a 32-bit size field.
        const int zip64 = e.data.size() >= 0xFFFFFFFFull ? 1 : 0;
        // Made by Unix (3), version 2.0, so readers honour the mode bits.
        int rc =
            zipOpenNewFileInZip4_64(zf, e.name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, method, level, 0,
                                    -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, (3 << 8) | 20, 0, zip64);
        if (rc == ZIP_OK && !e.data.empty()) {
            std::size_t done = 0;
            while (rc == ZIP_OK && done < e.data.size()) {
                // The write call takes an unsigned length, so the data goes in slices of at most 1
                // GiB; a 3 GiB entry takes three calls.
                const auto chunk = static_cast<unsigned>(std::min<std::size_t>(e.data.size() - done, 1u << 30));
                rc = zipWriteInFileInZip(zf, e.data.data() + done, chunk);
                done += chunk;
            }
        }
        if (rc == ZIP_OK) rc = zipCloseFileInZip(zf);
        if (rc != ZIP_OK) {
            if (error) *error = "cannot write entry " + e.name;
            ok = false;
            break;
        }
    }
    if (zipClose(zf, nullptr) != ZIP_OK && ok) {
        if (error) *error = "cannot close " + path;
        ok = false;
    }
    return ok;
}

// mkstemp reserves a unique name and its descriptor is closed at once; writeZip then creates the
// file again by path. The temporary file is removed whether or not the write succeeded, and any
// failure gives nullopt.
std::optional<std::string> zipBytes(const std::vector<ZipEntry>& entries, std::string* error) {
    std::string pattern = (fs::temp_directory_path() / "plovix-zip-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        if (error) *error = "cannot create a temporary file";
        return std::nullopt;
    }
    ::close(fd);
    std::optional<std::string> bytes;
    if (writeZip(pattern, entries, error)) {
        bool ok = false;
        std::string data = readFile(pattern, &ok);
        if (ok) bytes = std::move(data);
    }
    std::error_code ec;
    fs::remove(pattern, ec);
    return bytes;
}

// Overwrites the uncompressed size recorded for `name` in both its local and its central header,
// leaving the data as it is, so the archive claims a size other than its content. Anything but
// exactly two matches, such as a missing name or a duplicated entry, gives nullopt.
std::optional<std::string> withDeclaredSize(std::string zip, const std::string& name, std::uint32_t size) {
    auto read16 = [&](std::size_t at) {
        return std::size_t(std::uint8_t(zip[at])) | std::size_t(std::uint8_t(zip[at + 1])) << 8;
    };
    auto write32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // Local header: size at 22, name length at 26, name at 30; central: 24, 28, 46.
    struct Header {
        std::string_view signature;
        std::size_t sizeAt, nameLengthAt, nameAt;
    };
    int patched = 0;
    for (const Header h : {Header{"PK\x03\x04", 22, 26, 30}, Header{"PK\x01\x02", 24, 28, 46}}) {
        // Resumes four bytes past each hit so the same signature is not counted twice.
        for (std::size_t at = zip.find(h.signature); at != std::string::npos; at = zip.find(h.signature, at + 4)) {
            // A header too short to hold its fixed fields ends the scan for that signature.
            if (at + h.nameAt > zip.size()) break;
            const std::size_t length = read16(at + h.nameLengthAt);
            // The length check stops a longer stored name that merely begins with `name` from
            // matching.
            if (zip.compare(at + h.nameAt, length, name) != 0 || length != name.size()) continue;
            write32(at + h.sizeAt, size);
            ++patched;
        }
    }
    if (patched != 2) return std::nullopt;
    return zip;
}

bool truncateFile(const std::string& path, std::uint64_t size) {
    std::error_code ec;
    fs::resize_file(path, size, ec);
    return !ec;
}

bool ZipEntryInfo::isSymlink() const {
    // Only entries made on Unix (3 in the high byte of versionMadeBy) carry a file type in the
    // high 16 bits of the attributes.
    return (versionMadeBy >> 8) == 3 && ((externalAttributes >> 16) & S_IFMT) == S_IFLNK;
}

// A trailing slash decides first; then the Unix type bits for Unix-made entries, otherwise the DOS
// directory bit.
bool ZipEntryInfo::isDirectory() const {
    if (!name.empty() && name.back() == '/') return true;
    if ((versionMadeBy >> 8) == 3) return ((externalAttributes >> 16) & S_IFMT) == S_IFDIR;
    return (externalAttributes & 0x10) != 0;
}

// Reads every entry whole into memory in 64 KB reads. A damaged entry, or a listing that ends
// other than with its end-of-list code, fails the whole read with nullopt; the archive is closed
// in every case.
std::optional<std::vector<ZipEntryInfo>> readZip(const std::string& path, std::string* error) {
    unzFile uf = unzOpen64(path.c_str());
    if (!uf) {
        if (error) *error = "not a zip archive: " + path;
        return std::nullopt;
    }
    std::vector<ZipEntryInfo> entries;
    bool ok = true;
    int rc = unzGoToFirstFile(uf);
    while (rc == UNZ_OK) {
        unz_file_info64 info{};
        char name[4096];
        if (unzGetCurrentFileInfo64(uf, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzOpenCurrentFile(uf) != UNZ_OK) {
            ok = false;
            break;
        }
        ZipEntryInfo e;
        e.name = name;
        e.externalAttributes = static_cast<std::uint32_t>(info.external_fa);
        e.versionMadeBy = static_cast<std::uint16_t>(info.version);
        char buf[65536];
        int n = 0;
        while ((n = unzReadCurrentFile(uf, buf, sizeof buf)) > 0) e.data.append(buf, static_cast<std::size_t>(n));
        // Closing checks the CRC of what was read.
        if (n < 0 || unzCloseCurrentFile(uf) != UNZ_OK) {
            if (error) *error = "damaged entry " + e.name;
            ok = false;
            break;
        }
        entries.push_back(std::move(e));
        rc = unzGoToNextFile(uf);
    }
    // unzGoToNextFile reports end-of-list after the last entry; any other code means the listing
    // could not be walked to its end.
    if (ok && rc != UNZ_END_OF_LIST_OF_FILE) {
        if (error) *error = "damaged central directory";
        ok = false;
    }
    unzClose(uf);
    if (!ok) return std::nullopt;
    return entries;
}

// ---- Detail answers -----------------------------------------------------------------

CatalogueDetails::CatalogueDetails(const CatalogueDocuments& documents) {
    // Reads one list into a map by id. Ids may be numbers or numeric texts; items without a usable
    // id, and documents that are absent or not arrays, are skipped.
    auto read = [&](const char* file, std::map<std::int64_t, Title>& into, std::vector<std::int64_t>* ids) {
        auto it = documents.find(file);
        if (it == documents.end() || !it->second.is_array()) return;
        for (const auto& item : it->second) {
            if (!item.is_object()) continue;
            const auto& idv = item.contains("id") ? item["id"] : json();
            std::optional<std::int64_t> id;
            if (idv.is_number_integer()) id = idv.get<std::int64_t>();
            if (idv.is_string()) id = integerParam(idv.get<std::string>());
            if (!id) continue;
            Title t;
            if (item.contains("title") && item["title"].is_string()) t.title = item["title"].get<std::string>();
            if (item.contains("seasons") && item["seasons"].is_number()) t.seasons = item["seasons"].get<int>();
            if (item.contains("zero_season")) {
                const auto& z = item["zero_season"];
                // True for true or any nonzero number, the two spellings booleanValue produces.
                t.zeroSeason = (z.is_boolean() && z.get<bool>()) || (z.is_number() && z.get<double>() != 0);
            }
            // A repeated id replaces the earlier entry's data but is listed once, in first-seen
            // order.
            if (ids && !into.count(*id)) ids->push_back(*id);
            into[*id] = t;
        }
    };
    // Only movies keep an id list, from which recommendations are drawn.
    read("movies_lite.json", _movies, &_movieIds);
    read("tv_lite.json", _shows, nullptr);
    read("music_lite.json", _artists, nullptr);
}

std::optional<json> CatalogueDetails::movieInfo(std::int64_t movieId) const {
    auto it = _movies.find(movieId);
    if (it == _movies.end()) return std::nullopt;
    // Everything below derives from this hash of the id, so the same movie always gets the same
    // answer.
    const auto h = mix(static_cast<std::uint64_t>(movieId), 1);
    json recommend = json::array();
    // Two to five draws when there are at least two movies; a draw that hits the movie itself is
    // skipped and repeats are kept, so the list may be shorter or name an id twice.
    const int n = _movieIds.size() > 1 ? static_cast<int>(2 + h % 4) : 0;
    for (int k = 0; k < n; ++k) {
        const auto other = _movieIds[mix(h, static_cast<std::uint64_t>(k)) % _movieIds.size()];
        if (other == movieId) continue;
        // The server sends ids as numbers and as texts.
        recommend.push_back(k % 3 == 2 ? json(std::to_string(other)) : json(other));
    }
    // The rating is 3.0 to 9.1 (h % 62 gives 0 to 61 tenths), the act count 2 to 6, and language
    // ids start at movieId * 10.
    return json{{"description",
                 "A made-up story about " + it->second.title + ", told in " + std::to_string(2 + h % 5) + " acts."},
                {"imdb_rating", std::round((3.0 + static_cast<double>(h % 62) / 10.0) * 10.0) / 10.0},
                {"recommend", recommend},
                {"trailer", "tr" + hexText(h >> 3, 9)},
                {"langs", languageInfos(h, movieId * 10, true)}};
}

// Zero for an unknown show or a season outside first through max(seasons, 1), so a show with 0
// seasons still has season 1; otherwise 3 to 12. With zeroSeason and 4 seasons, seasons 0 to 4 are
// valid.
int CatalogueDetails::episodeCount(std::int64_t showId, std::int64_t season) const {
    auto it = _shows.find(showId);
    if (it == _shows.end()) return 0;
    const std::int64_t first = it->second.zeroSeason ? 0 : 1;
    if (season < first || season > std::max(it->second.seasons, 1)) return 0;
    return static_cast<int>(3 + mix(static_cast<std::uint64_t>(showId), 2, static_cast<std::uint64_t>(season)) % 10);
}

std::optional<json> CatalogueDetails::showInfo(std::int64_t showId, std::int64_t season) const {
    const int episodes = episodeCount(showId, season);
    if (episodes == 0) return std::nullopt;
    // A nonzero count means the show is in _shows, so at() finds it.
    const auto& show = _shows.at(showId);
    const auto h = mix(static_cast<std::uint64_t>(showId), 3, static_cast<std::uint64_t>(season));
    json thumbs = json::object(), titles = json::object();
    for (int e = 1; e <= episodes; ++e) {
        const std::string key = std::to_string(e);
        thumbs[key] = "http://img.plovix.invalid/thumbs/t" + std::to_string(showId) + "s" + std::to_string(season) +
                      "e" + key + ".jpg";
        // Each title ends in a letter A to Z chosen by (h + e) % 26.
        titles[key] = "Episode " + key + ": " + show.title + " " +
                      std::string(1, static_cast<char>('A' + (h + static_cast<std::uint64_t>(e)) % 26));
    }
    const std::string banner = "http://img.plovix.invalid/banners/t" + std::to_string(showId) + ".jpg";
    // Some shows send their banner only as "banner_2".
    const bool second = showId % 3 == 0;
    // Show 2013, a multiple of 3, sends an empty banner and its URL in banner_2.
    return json{{"banner", second ? "" : banner},
                {"banner_2", second ? banner : ""},
                {"description", "Season " + std::to_string(season) + " of " + show.title + ", invented for testing."},
                {"thumbs", thumbs},
                {"titles", titles}};
}

std::optional<json> CatalogueDetails::artistInfo(std::int64_t artistId, std::int64_t type) const {
    auto it = _artists.find(artistId);
    // Types 1 to 3 are the only groups; any other type or an unknown artist gives nullopt.
    if (it == _artists.end() || type < 1 || type > 3) return std::nullopt;
    const auto h = mix(static_cast<std::uint64_t>(artistId), 4, static_cast<std::uint64_t>(type));
    json videos = json::array();
    const int n = static_cast<int>(h % 8);  // a group may be empty
    for (int k = 0; k < n; ++k) {
        // Artist 5, type 2, k 3 gives 5203; with at most 7 videos, ids never spill into the next
        // type's hundred.
        const std::int64_t vid = artistId * 1000 + type * 100 + k;
        const auto v = mix(h, static_cast<std::uint64_t>(k));
        videos.push_back({{"id", vid},
                          {"name", it->second.title + " video " + std::to_string(k + 1)},
                          {"pic", "http://img.plovix.invalid/thumbs/v" + std::to_string(vid) + ".jpg"},
                          {"year", static_cast<std::int64_t>(1990 + v % 25)},
                          {"link", "http://video.plovix.invalid/video_ext.php?oid=-" + std::to_string(v % 99999999) +
                                       "&id=" + std::to_string((v >> 27) % 999999999) + "&hash=" + hexText(v, 16)}});
    }
    // No banner when the group holds 1 or 5 videos.
    return json{{"banner", n % 4 == 1 ? "" : "http://img.plovix.invalid/banners/a" + std::to_string(artistId) + ".jpg"},
                {"videos", videos}};
}

std::optional<json> CatalogueDetails::episodeDetails(std::int64_t showId, std::int64_t season,
                                                     std::int64_t episode) const {
    const int episodes = episodeCount(showId, season);
    // An unknown show or season gives zero episodes, so every episode number is then rejected.
    if (episode < 1 || episode > episodes) return std::nullopt;
    const auto h = mix(static_cast<std::uint64_t>(showId), 5, static_cast<std::uint64_t>(season),
                       static_cast<std::uint64_t>(episode));
    // Language ids start at (showId * 100 + season) * 100 + episode: show 7, season 2, episode 3
    // gives 70203, then 70204.
    return languageInfos(h, (showId * 100 + season) * 100 + episode, true);
}

// ---- Server ---------------------------------------------------------------------------

struct CatalogueServer::Impl {
    Options options;
    CatalogueDocuments documents;
    std::unique_ptr<CatalogueDetails> details;
    httplib::Server server;
    std::thread thread;
    // Read by handler threads through rootURL(), hence atomic.
    std::atomic<int> port{0};
    // Set by stop() so that dripping responses end instead of holding the server open.
    std::atomic<bool> stopping{false};

    // Guards archive, lastModified, archiveFileTime and replaced, which the zip route and
    // setArchive() use from different threads.
    std::mutex archiveLock;
    std::string archive;
    std::string lastModified;
    std::optional<std::time_t> archiveFileTime;  // set when served from a file
    bool replaced = false;                       // setArchive() was called

    std::string archivePath() const { return options.root + "/data/data_en.zip"; }

    // Waits in small steps; false once the server stops.
    bool waitUnlessStopping(double seconds) const {
        // Checks the flag every 5 ms, so a stop is noticed within one step.
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (stopping) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return !stopping;
    }

    bool drips(const std::string& path) const {
        // Any configured prefix of the request path makes it drip.
        return std::any_of(options.dripping.begin(), options.dripping.end(),
                           [&](const std::string& prefix) { return path.rfind(prefix, 0) == 0; });
    }
    std::string rootURL() const { return "http://" + options.host + ":" + std::to_string(port.load()); }

    // Builds or reloads the archive; call with archiveLock held.
    void refreshArchive() {
        // Does nothing without a root folder, when documents were given, or once setArchive()
        // replaced the bytes, which then stay as set.
        if (options.root.empty() || options.documents || replaced) return;
        const auto t = modificationTime(archivePath());
        // Reloads only when the file's time differs from the one last loaded; a vanished or
        // unreadable file leaves the previous bytes in place.
        if (!t || (archiveFileTime && *archiveFileTime == *t)) return;
        bool ok = false;
        std::string bytes = readFile(archivePath(), &ok);
        if (!ok) return;
        // Rewriting posters needs rootURL(), so the port must be known before the first call.
        archive = options.ownMedia ? withOwnPosters(archivePath(), std::move(bytes), rootURL()) : std::move(bytes);
        archiveFileTime = t;
        lastModified = httpDate(*t);
    }

    // Order matters: documents first, then their poster URLs, then the details index built from
    // the rewritten documents, then the archive under the lock.
    void load() {
        if (options.documents) {
            documents = *options.documents;
        } else {
            documents = loadCatalogue(options.root);
            if (documents.empty()) {
                // Only an archive: take the documents from it.
                if (auto entries = readZip(archivePath())) {
                    for (const auto& e : *entries) {
                        // Only entries whose full name is a catalogue file name count, so files
                        // inside folders of the archive are ignored here.
                        if (std::find(kCatalogueFileNames.begin(), kCatalogueFileNames.end(), e.name) ==
                            kCatalogueFileNames.end())
                            continue;
                        auto v = json::parse(e.data, nullptr, false);
                        documents[e.name] = v.is_discarded() ? json() : v;
                    }
                }
            }
        }
        if (options.ownMedia) servePostersFrom(documents, rootURL());
        details = std::make_unique<CatalogueDetails>(documents);
        std::lock_guard<std::mutex> lock(archiveLock);
        refreshArchive();
        // No archive file: pack the documents, dated by the newest document file or, failing that,
        // the current time.
        if (!archiveFileTime) {
            archive = zipBytes(catalogueZipEntries(documents)).value_or("");
            std::time_t newest = 0;
            if (!options.documents)
                for (auto name : kCatalogueFileNames)
                    newest = std::max(newest, modificationTime(options.root + "/" + std::string(name)).value_or(0));
            lastModified = httpDate(newest ? newest : std::time(nullptr));
        }
        // A given Last-Modified text overrides both, until a changed archive file resets it in
        // refreshArchive().
        if (options.lastModified) lastModified = *options.lastModified;
    }

    // A file under root/plovix replaces the built-in document; text that is not JSON comes back as
    // a JSON string, which sendJSON sends unchanged.
    std::optional<json> overrideDocument(const std::string& name) const {
        if (options.root.empty()) return std::nullopt;
        bool ok = false;
        const std::string text = readFile(options.root + "/plovix/" + name, &ok);
        if (!ok) return std::nullopt;
        auto v = json::parse(text, nullptr, false);
        if (v.is_discarded()) return json(text);  // served as text below
        return v;
    }
};

CatalogueServer::CatalogueServer(Options options) : _impl(std::make_unique<Impl>()) {
    _impl->options = std::move(options);
}

CatalogueServer::~CatalogueServer() { stop(); }

// From now on refreshArchive() leaves these bytes alone, even when the archive file changes.
void CatalogueServer::setArchive(std::string bytes, std::string lastModified) {
    std::lock_guard<std::mutex> lock(_impl->archiveLock);
    _impl->replaced = true;
    _impl->archive = std::move(bytes);
    _impl->lastModified = std::move(lastModified);
}

int CatalogueServer::port() const { return _impl->port.load(); }

std::string CatalogueServer::rootURL() const { return _impl->rootURL(); }

nlohmann::json CatalogueServer::initSettingsDocument() const {
    // srv names this server's own root URL, so the port must be bound before the document is
    // built.
    return json{{"srv", rootURL()},
                {"version", "3.0"},
                {"iphone_network", "admob"},
                {"ipad_network", "admob"},
                {"revmob_app_id", "fixture-revmob-app"},
                {"admob_320_id", "fixture-admob-320"},
                {"admob_728_id", "fixture-admob-728"},
                {"inneractive_iphone_id", "fixture-inneractive-iphone"},
                {"inneractive_ipad_id", "fixture-inneractive-ipad"},
                {"fullscreen_enabled", false},
                {"fullscreen_interval", 5},
                {"fullscreen_network", "inneractive"},
                {"inneractive_iphone_fullscreen_id", "fixture-inneractive-iphone-full"},
                {"inneractive_ipad_fullscreen_id", "fixture-inneractive-ipad-full"},
                {"applift", true},
                {"click_please", true}};
}

nlohmann::json CatalogueServer::alertsDocument() const {
    const std::string root = rootURL();
    return json::array({{{"id", 1}, {"link", root + "/alerts/1.html"}, {"text", "Welcome to the fixture catalogue."}},
                        {{"id", 2}, {"link", root + "/alerts/2.html"}, {"text", "New titles were added this week."}}});
}

bool CatalogueServer::start(std::string* error) {
    Impl& d = *_impl;
    // Returns at once when already running.
    if (d.thread.joinable()) return true;
    auto& s = d.server;
    s.set_keep_alive_timeout(1);  // a stop waits for idle connections
    // SO_REUSEADDR only: with SO_REUSEPORT a second server would share a taken port.
    s.set_socket_options([](int sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Bound first: the documents name the server's own address.
    int port = d.options.port;
    // Port 0 asks for any free port, whose number is read back.
    if (port == 0) {
        port = s.bind_to_any_port(d.options.host);
        if (port <= 0) {
            if (error) *error = "cannot bind " + d.options.host;
            return false;
        }
    } else if (!s.bind_to_port(d.options.host, port)) {
        if (error) *error = "cannot bind " + d.options.host + ":" + std::to_string(port);
        return false;
    }
    // Stored before load(), which builds URLs from it.
    d.port = port;
    d.load();

    auto sendJSON = [](httplib::Response& res, const json& value) {
        if (value.is_string()) {
            // An override file that is not JSON goes out as it is.
            res.set_content(value.get<std::string>(), "application/json");
            return;
        }
        res.set_content(value.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
    };
    auto notFound = [](httplib::Response& res) {
        res.status = 404;
        res.set_content("{\"error\":\"not found\"}", "application/json");
    };
    // A missing or non-integer parameter gives nullopt, which the routes answer with 404.
    auto param = [](const httplib::Request& req, const char* key) -> std::optional<std::int64_t> {
        if (!req.has_param(key)) return std::nullopt;
        return integerParam(req.get_param_value(key));
    };

    // Route patterns are regular expressions: /+ accepts repeated leading slashes and /? an
    // optional trailing one.
    s.Get("/+plovix/init_pv3.json", [this, &d, sendJSON](const httplib::Request&, httplib::Response& res) {
        sendJSON(res, d.overrideDocument("init_pv3.json").value_or(initSettingsDocument()));
    });
    s.Get("/+plovix/alerts_pv3.json", [this, &d, sendJSON](const httplib::Request&, httplib::Response& res) {
        sendJSON(res, d.overrideDocument("alerts_pv3.json").value_or(alertsDocument()));
    });
    // GET and HEAD (cpp-httplib answers HEAD from the GET route without a body); ranges included.
    s.Get("/+data/data_en\\.zip", [&d](const httplib::Request&, httplib::Response& res) {
        // Refreshing on each request picks up an archive file changed on disk while the server
        // runs.
        std::lock_guard<std::mutex> lock(d.archiveLock);
        d.refreshArchive();
        if (!d.lastModified.empty()) res.set_header("Last-Modified", d.lastModified);
        res.set_content(d.archive, "application/zip");
    });
    s.Get("/+api/serials/get_movie_data/?",
          [&d, sendJSON, notFound, param](const httplib::Request& req, httplib::Response& res) {
              auto id = param(req, "id");
              auto v = id ? d.details->movieInfo(*id) : std::nullopt;
              v ? sendJSON(res, *v) : notFound(res);
          });
    s.Get("/+api/serials/es/?",
          [this, &d, sendJSON, notFound, param](const httplib::Request& req, httplib::Response& res) {
              auto id = param(req, "id");
              auto season = param(req, "season");
              auto v = id && season ? d.details->showInfo(*id, *season) : std::nullopt;
              // Picture URLs are moved to this server only for answers that were found.
              if (v && d.options.ownMedia) serveDetailPicturesFrom(*v, rootURL());
              v ? sendJSON(res, *v) : notFound(res);
          });
    s.Get("/+api/serials/get_artist_data/?",
          [this, &d, sendJSON, notFound, param](const httplib::Request& req, httplib::Response& res) {
              auto id = param(req, "id");
              auto type = param(req, "type");
              auto v = id && type ? d.details->artistInfo(*id, *type) : std::nullopt;
              if (v && d.options.ownMedia) {
                  serveDetailPicturesFrom(*v, rootURL());
                  serveVideoPagesFrom(*v, rootURL());
              }
              v ? sendJSON(res, *v) : notFound(res);
          });
    s.Get("/+api/serials/e/?", [&d, sendJSON, notFound, param](const httplib::Request& req, httplib::Response& res) {
        // h, u and y carry the show, the season and the episode.
        auto h = param(req, "h");
        auto u = param(req, "u");
        auto y = param(req, "y");
        auto v = h && u && y ? d.details->episodeDetails(*h, *u, *y) : std::nullopt;
        v ? sendJSON(res, *v) : notFound(res);
    });
    s.Get("/+api/serials/set_rating/?", [sendJSON](const httplib::Request&, httplib::Response& res) {
        // Every rating is accepted and answered with ok.
        sendJSON(res, json{{"result", "ok"}});
    });
    // The server's other web pages: a plain placeholder page each.
    s.Get("/+(current|vpn\\.html|alerts/[0-9]+\\.html)", [](const httplib::Request& req, httplib::Response& res) {
        (void)req;
        res.set_content(
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Plovix</title></head>"
            "<body><p>A page of the fixture catalogue server.</p></body></html>",
            "text/html; charset=utf-8");
    });

    // The pre-routing handler answers dripping paths before any route, so even paths without a
    // route drip.
    if (!d.options.dripping.empty())
        s.set_pre_routing_handler([&d](const httplib::Request& req, httplib::Response& res) {
            if (!d.drips(req.path)) return httplib::Server::HandlerResponse::Unhandled;
            // Sends kDripLength bytes, one space per call: the first at once, each later one after
            // dripInterval, and stops early when the server stops.
            res.set_content_provider(kDripLength, "application/octet-stream",
                                     [&d](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset > 0 && !d.waitUnlessStopping(d.options.dripInterval)) return false;
                                         return sink.write(" ", 1);
                                     });
            return httplib::Server::HandlerResponse::Handled;
        });

    // Each feature's own routes (see CatalogueRoutes.h).
    addMediaRoutes(s, *this);
    addPlaybackRoutes(s, *this);
    addWebPageRoutes(s, *this);
    addPosterRoutes(s, *this);
    addAdRoutes(s, *this);

    // The thread and the handlers hold references into the Impl, so it must outlive them; stop()
    // joins the thread.
    d.thread = std::thread([&d] { d.server.listen_after_bind(); });
    // stop() before the loop runs would be missed, so wait until it does.
    for (int i = 0; i < 5000 && !s.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// Does nothing when never started or already stopped; sets stopping first so dripping responses
// end and listen returns, then joins the thread.
void CatalogueServer::stop() {
    if (!_impl || !_impl->thread.joinable()) return;
    _impl->stopping = true;
    _impl->server.stop();
    _impl->thread.join();
}

}  // namespace fixtures
