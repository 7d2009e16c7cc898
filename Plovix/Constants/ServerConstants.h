#pragma once
// Addresses of the catalogue server. The hosts lie under the reserved
// ".invalid" domain, so a program without a server override stays offline.
// One server address (`plovix --server URL` or $PLOVIX_SERVER, e.g.
// "http://127.0.0.1:8080") replaces scheme, host and port of all four,
// keeping the documents' paths.
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view kBaseURL = "http://catalogue.plovix.invalid";
inline constexpr std::string_view kInitSettingsURL = "http://documents.plovix.invalid/plovix/init_pv3.json";
inline constexpr std::string_view kNotificationsURL = "http://documents.plovix.invalid/plovix/alerts_pv3.json";
// The pictures of downloaded movies: "<base>/<movie id>".
inline constexpr std::string_view kMovieThumbsBaseURL = "http://thumbs.plovix.invalid/upload/movies_thumbs";

inline constexpr std::string_view kDataBasePath = "data/data_en.zip";
inline constexpr std::string_view kMovieDetailsPath = "api/serials/get_movie_data";
inline constexpr std::string_view kShowDetailsPath = "api/serials/es/";
inline constexpr std::string_view kMusicDetailsPath = "api/serials/get_artist_data";
inline constexpr std::string_view kEpisodeDetailsPath = "api/serials/e/";
inline constexpr std::string_view kRatingPath = "api/serials/set_rating/";
// The help page about unavailable streams, opened in the desktop browser.
inline constexpr std::string_view kVKErrorPath = "vpn.html";
// A title's problem-report page: type text ("movie", ...), title id, application version.
inline constexpr std::string_view kReportProblemArtworkPath = "api/plovix/report_problem/?type=%@&id=%@&version=%@";

// Sets the server override; nullopt clears it (then $PLOVIX_SERVER applies).
// False, and nothing changed, for an address that is not http(s) with a host.
bool setServerOverride(std::optional<std::string> url);
// The override in force: the one set, else a valid $PLOVIX_SERVER, else none.
std::optional<std::string> serverOverride();
// The address with scheme, host and port replaced by the override, if any.
std::string effectiveServerAddress(std::string_view address);
