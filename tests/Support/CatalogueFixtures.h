#pragma once
// Catalogue fixtures: generated catalogues in the archive's formats, zip
// archives of given entries (bad ones included), generated detail answers
// and a catalogue server on 127.0.0.1. Used by tests, benchmarks and tools.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace fixtures {

// The six files of the catalogue archive, in the order the update checks them.
inline constexpr std::array<std::string_view, 6> kCatalogueFileNames = {
    {"cats.json", "movies_lite.json", "tv_lite.json", "music_lite.json", "news_movies.json", "news_tv.json"}};

// File name -> decoded document.
using CatalogueDocuments = std::map<std::string, nlohmann::json>;

struct CatalogueOptions {
    int movies = 60;
    int shows = 20;
    int artists = 20;
    int genres = 15;
    int movieNews = -1;  // -1: a tenth of the movies, at least one when there are movies
    int showNews = -1;   // -1: a fifth of the shows, likewise
    std::uint64_t seed = 1;
    // Spell values in every form the formats accept: booleans as 0/1 and
    // true/false, news ids as numbers and numeric texts. Off: plain forms only.
    bool variety = true;
    std::string imageHost = "http://img.plovix.invalid";
};

// A deterministic catalogue: the same options give the same documents on
// every machine. Titles are invented pseudo-words. Every genre id in "cats"
// exists in "cats.json"; every news id names an active title of its list.
CatalogueDocuments generateCatalogue(const CatalogueOptions& options = {});

// Reads the six files from a folder; a missing or unreadable file is left out,
// a file that is not JSON is stored as a JSON null.
CatalogueDocuments loadCatalogue(const std::string& folder);
// The shipped seed catalogue: the bundle's four files plus the TV and music
// lists kept with the tools.
CatalogueDocuments loadSeedCatalogue(const std::string& sourceDir);
// Writes each document as "<folder>/<name>" (pretty printed when indent >= 0).
bool writeCatalogueFiles(const CatalogueDocuments& documents, const std::string& folder, int indent = -1,
                         std::string* error = nullptr);

// ---- Zip archives -------------------------------------------------------------

struct ZipEntry {
    enum class Kind { File, Directory, Symlink };
    std::string name;  // written as given: "../evil" and "/abs/path" are possible
    std::string data;  // file content, or the link target of a symlink
    Kind kind = Kind::File;
    bool compressed = true;             // deflate, else stored
    std::optional<std::uint32_t> mode;  // Unix permission bits; defaults by kind
};

ZipEntry fileEntry(std::string name, std::string data);
ZipEntry directoryEntry(std::string name);  // a "/" is appended when missing
ZipEntry symlinkEntry(std::string name, std::string target);

// The six documents as file entries at the top level (or under `folder`).
std::vector<ZipEntry> catalogueZipEntries(const CatalogueDocuments& documents, const std::string& folder = "");

// Writes a zip archive; false (and the reason) when minizip fails.
bool writeZip(const std::string& path, const std::vector<ZipEntry>& entries, std::string* error = nullptr);
// The same archive as bytes.
std::optional<std::string> zipBytes(const std::vector<ZipEntry>& entries, std::string* error = nullptr);
// The archive with the unpacked size of the entry `name` declared as `size`
// in its local and central headers, the data unchanged (an archive that lies
// about its sizes); nothing when there is no such entry.
std::optional<std::string> withDeclaredSize(std::string zip, const std::string& name, std::uint32_t size);
// Cuts a file to `size` bytes (a truncated download or archive).
bool truncateFile(const std::string& path, std::uint64_t size);

struct ZipEntryInfo {
    std::string name;
    std::string data;
    std::uint32_t externalAttributes = 0;
    std::uint16_t versionMadeBy = 0;
    bool isSymlink() const;
    bool isDirectory() const;
};
// Reads every entry back with minizip's unzip; nothing when the archive
// cannot be opened or an entry fails its checksum.
std::optional<std::vector<ZipEntryInfo>> readZip(const std::string& path, std::string* error = nullptr);

// ---- Detail answers -----------------------------------------------------------

// Answers the server's detail requests for the titles of a catalogue, made up
// deterministically from the id. Nothing for an unknown title, season or group.
class CatalogueDetails {
public:
    explicit CatalogueDetails(const CatalogueDocuments& documents);

    // MovieInfo: "description", "imdb_rating", "recommend", "trailer", "langs".
    std::optional<nlohmann::json> movieInfo(std::int64_t movieId) const;
    // ShowInfo of one season: "banner", "banner_2", "description", "thumbs", "titles".
    std::optional<nlohmann::json> showInfo(std::int64_t showId, std::int64_t season) const;
    // ArtistInfo of the group sent as the request's "type" (1, 2 or 3).
    std::optional<nlohmann::json> artistInfo(std::int64_t artistId, std::int64_t type) const;
    // EpisodeDetails: an array of LanguageInfo.
    std::optional<nlohmann::json> episodeDetails(std::int64_t showId, std::int64_t season, std::int64_t episode) const;

    // Episodes in a season of a show (0 for an unknown show or season).
    int episodeCount(std::int64_t showId, std::int64_t season) const;

private:
    struct Title {
        std::string title;
        int seasons = 0;
        bool zeroSeason = false;
    };
    std::map<std::int64_t, Title> _movies, _shows, _artists;
    std::vector<std::int64_t> _movieIds;
};

// ---- Catalogue server -----------------------------------------------------------

// A catalogue server on 127.0.0.1 serving "/plovix/init_pv3.json",
// "/plovix/alerts_pv3.json", "/data/data_en.zip" (with Last-Modified, HEAD and
// ranges), the four detail answers, the rating ping and the web pages.
// The archive and the details come from the six JSON files of `root` (or from
// "<root>/data/data_en.zip" when that file exists); documents placed at
// "<root>/plovix/init_pv3.json" and "<root>/plovix/alerts_pv3.json" are served
// as they are instead of the generated ones.
class CatalogueServer {
public:
    struct Options {
        std::string root;  // folder of the catalogue
        std::string host = "127.0.0.1";
        int port = 0;                                 // 0: any free port
        std::optional<CatalogueDocuments> documents;  // in place of the files of `root`
        // Last-Modified of the archive; by default the newest file time of the
        // catalogue (or the start time for documents given in memory).
        std::optional<std::string> lastModified;
        // The titles' posters (in the documents and the archive made from
        // them), the detail answers' banners and episode or video pictures,
        // and the music videos' embed pages come from this server instead of
        // the invented hosts, whatever port it takes.
        bool ownMedia = false;
        // Requests whose path starts with one of these get an answer that
        // drips: the headers of kDripLength bytes, then a byte every
        // dripInterval seconds (never silent for long, never done).
        std::vector<std::string> dripping;
        double dripInterval = 10;
    };
    static constexpr std::size_t kDripLength = 100'000;

    explicit CatalogueServer(Options options);
    ~CatalogueServer();
    CatalogueServer(const CatalogueServer&) = delete;
    CatalogueServer& operator=(const CatalogueServer&) = delete;

    // Binds and starts serving on a thread of its own; false when the port is taken.
    bool start(std::string* error = nullptr);
    void stop();
    int port() const;
    // "http://127.0.0.1:PORT", the "srv" of the settings document (no trailing slash).
    std::string rootURL() const;

    // Replaces the archive served from now on; an empty Last-Modified text
    // leaves the header out.
    void setArchive(std::string bytes, std::string lastModified);

    // The generated documents.
    nlohmann::json initSettingsDocument() const;
    nlohmann::json alertsDocument() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace fixtures
