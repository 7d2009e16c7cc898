#pragma once
// The catalogue server's routes of one feature each (pages, media files,
// creatives, answers), each in a file of its own in this folder and added by
// CatalogueServer::start after the catalogue's own routes.
#include <cstdint>
#include <functional>
#include <string>

#include <httplib.h>

#include "Support/CatalogueFixtures.h"

namespace fixtures {

// Features add their route functions here, one line each:
// void addExampleRoutes(httplib::Server& server, const CatalogueServer& catalogue);
void addMediaRoutes(httplib::Server& server, const CatalogueServer& catalogue);  // MediaRoutes.h

// The web pages of the FAQ, the movie order, the problem reports and the
// promotion, with their picture; each sets the cookie "plovix_visit".
void addWebPageRoutes(httplib::Server& server, const CatalogueServer& catalogue);
// The web pages sent gzip-compressed though the client never asks for it, as
// a misconfigured server does (off by default).
void setPagesCompressed(bool compressed);
// Embed pages, movie streams (HEAD and ranges) and trailer pages (PlaybackRoutes.cpp).
void addPlaybackRoutes(httplib::Server& server, const CatalogueServer& catalogue);
// Points an artist's detail answer's video links at the embed pages of the
// server at rootURL (links of the invented video host only).
void serveVideoPagesFrom(nlohmann::json& answer, const std::string& rootURL);
struct MovieClipOptions;
// The movie every stream and trailer serves (default: the 2-second clip).
void setServedMovieClip(const MovieClipOptions& options);
// Streams and trailers sent in 64 KiB pieces this many milliseconds apart, as
// over a slow link (0, the default: at once).
void setStreamPace(int milliseconds);
// Ad creatives of the three networks and their landing pages (AdRoutes.cpp).
void addAdRoutes(httplib::Server& server, const CatalogueServer& catalogue);

// Posters of the titles, "/posters/<m|t|a><id>.jpg", a picture of the title's
// own colour each (PosterRoutes.cpp).
void addPosterRoutes(httplib::Server& server, const CatalogueServer& catalogue);
// Points the catalogue's poster addresses at the server at rootURL.
void servePostersFrom(CatalogueDocuments& documents, const std::string& rootURL);
// Points a show's or an artist's detail answer (banners, episode and video
// pictures) at the server at rootURL, which serves "/banners/<t|a><id>.jpg"
// and "/thumbs/<name>.jpg".
void serveDetailPicturesFrom(nlohmann::json& answer, const std::string& rootURL);
// An RGB picture as a PNG file; `value` gives each pixel's channel (0 red, 1 green, 2 blue).
std::string rgbPNG(int width, int height, const std::function<std::uint8_t(int x, int y, int channel)>& value);

}  // namespace fixtures
