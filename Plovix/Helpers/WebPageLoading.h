#pragma once
// What both web page screens do around a load: the fresh start (no cached
// answer, no cookie), the rule on which addresses they show, and the short
// page shown when a load fails.
#include <string>

struct NSError;

// Empties the shared URL cache, replaces it with one of zero capacity and
// deletes every cookie of the shared cookie storage.
void prepareFreshWebLoad();

// An http(s) page under the catalogue server's root (the stored "srv").
bool isCatalogueServerPage(const std::string& url);

// The screens show catalogue-server pages only; another web address opens in
// the desktop browser and anything else opens nowhere. True: load it here.
bool shouldLoadInWebPageScreen(const std::string& url);

// The page shown in place of one that failed to load.
std::string failedLoadPageHTML(const NSError& error);
