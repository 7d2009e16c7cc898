#pragma once
// First-install seeding: copies the bundled store with its companions into
// the store folder and seeds the news lists and the year and genre lists.
#include <memory>

class DBExporter : public std::enable_shared_from_this<DBExporter> {
public:
    // True when no store file existed and the seed was copied and handed on.
    // False when a store file was already there, or when the copy failed (then
    // nothing is left behind and the next launch tries again).
    bool exportDataBaseIfNeeded();
};
