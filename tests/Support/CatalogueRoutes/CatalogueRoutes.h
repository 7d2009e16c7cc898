#pragma once
// The catalogue server's routes of one feature each (pages, media files,
// creatives, answers), each in a file of its own in this folder and added by
// CatalogueServer::start after the catalogue's own routes.
#include <httplib.h>

#include "Support/CatalogueFixtures.h"

namespace fixtures {

// Features add their route functions here, one line each:
// void addExampleRoutes(httplib::Server& server, const CatalogueServer& catalogue);
void addMediaRoutes(httplib::Server& server, const CatalogueServer& catalogue);  // MediaRoutes.h

// The web pages of the FAQ, the movie order, the problem reports and the
// promotion, with their picture; each sets the cookie "plovix_visit".
void addWebPageRoutes(httplib::Server& server, const CatalogueServer& catalogue);
// Embed pages, movie streams (HEAD and ranges) and trailer pages (PlaybackRoutes.cpp).
void addPlaybackRoutes(httplib::Server& server, const CatalogueServer& catalogue);
struct MovieClipOptions;
// The movie every stream and trailer serves (default: the 2-second clip).
void setServedMovieClip(const MovieClipOptions& options);
// Ad creatives of the three networks and their landing pages (AdRoutes.cpp).
void addAdRoutes(httplib::Server& server, const CatalogueServer& catalogue);

}  // namespace fixtures
