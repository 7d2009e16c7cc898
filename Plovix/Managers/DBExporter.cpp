/*
 * Seeds a fresh install. When no store exists, it copies the bundled store and its -shm and -wal
 * companions under temporary names and checks and flushes each copy. It then moves them into place
 * with the store file last, and excludes them from backup. Any failure removes every temporary,
 * and a failed move also removes what was moved, so the missing store makes the next launch retry.
 * Only after a successful copy are the news lists and the year and genre filters seeded from
 * bundled JSON.
 */
#include "DBExporter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>

#include "Categories/NSString+JSON.h"
#include "Categories/NSURL+ExcludeFromBackup.h"
#include "CoreData/PlovixStore.h"
#include "DataManager.h"
#include "FilterManager.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "NewsManager.h"

namespace {

constexpr std::string_view kExporterClassName = "DBExporter";
constexpr std::string_view kTemporarySuffix = ".seeding";

// A bundled JSON file decoded; nothing when missing or unreadable.
nlohmann::json bundledJSON(std::string_view name) {
    // Missing file, unreadable contents or invalid JSON all yield null.
    auto path = NSBundle::mainBundle().pathForResource(std::string(name), "");
    if (!path) return nullptr;
    auto text = NSFileManager().contentsAtPath(*path);
    if (!text) return nullptr;
    auto value = JSONValue(*text);
    return value ? std::move(*value) : nlohmann::json();
}

nlohmann::json bundledArray(std::string_view name) {
    auto value = bundledJSON(name);
    return value.is_array() ? value : nlohmann::json::array();
}

// Forces the copied bytes to disk before the rename makes the file count. Returns false if the
// file cannot be opened, synced or closed.
bool flushFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

struct SeedFile {
    std::optional<std::string> source;  // nothing: the bundle has no such file
    std::string destination;
    std::string temporary;
};

}  // namespace

bool DBExporter::exportDataBaseIfNeeded() {
    NSFileManager fileManager;
    const std::string folder = PlovixStoreFolder();
    const std::string storePath = PlovixStorePath();
    // The folder must exist before the store check and before any copy into it.
    if (!fileManager.fileExistsAtPath(folder)) fileManager.createDirectoryAtPath(folder, true);
    if (fileManager.fileExistsAtPath(storePath)) {
        PLog(kExporterClassName, "Already has DB");
        return false;
    }
    PLog(kExporterClassName, "This is clean install");

    const auto& bundle = NSBundle::mainBundle();
    const std::string storeName(kPlovixStoreName);
    std::vector<SeedFile> files;
    for (const std::string suffix : {"", "-shm", "-wal"}) {
        SeedFile file;
        // The store itself is bundled as Plovix3.sqlite, while companions are looked up by the
        // store's own name plus the suffix. files[0] is always the store.
        file.source = suffix.empty() ? bundle.pathForResource("Plovix3", "sqlite")
                                     : bundle.pathForResource(storeName + suffix, "");
        file.destination = NSStringByAppendingPathComponent(folder, storeName + suffix);
        file.temporary = file.destination + std::string(kTemporarySuffix);
        files.push_back(std::move(file));
    }

    // Copy everything under temporary names first; the store file appears
    // last, and only when all its companions are in place, because its
    // presence alone marks the install as seeded.
    auto removeTemporaries = [&] {
        for (const auto& f : files) fileManager.removeItemAtPath(f.temporary);
    };
    auto fail = [&](const std::string& why) {
        removeTemporaries();
        PLog(kExporterClassName, "Seed copy failed: {}", why);
        return false;
    };
    // Without the main store there is nothing to seed; companions alone are optional.
    if (!files.front().source) return fail("no seed store in the bundle");
    for (const auto& f : files) {
        // Clears a temporary left by an earlier interrupted attempt.
        fileManager.removeItemAtPath(f.temporary);
        if (!f.source) continue;
        // The bundle may hold links to the files; copy what they point at.
        std::error_code ec;
        const auto source = std::filesystem::canonical(*f.source, ec);
        if (ec) return fail("cannot read " + *f.source);
        std::optional<NSError> error;
        if (!fileManager.copyItemAtPath(source.string(), f.temporary, &error))
            return fail(error ? error->localizedDescription() : f.temporary);
        // A size mismatch or failed sync counts as a broken copy and aborts the whole seed.
        if (fileManager.fileSizeAtPath(f.temporary) != fileManager.fileSizeAtPath(source.string()) ||
            !flushFile(f.temporary))
            return fail("incomplete copy of " + NSLastPathComponent(f.destination));
    }
    // A companion left from an earlier store would be replayed into the seed.
    for (std::size_t i = 1; i < files.size(); ++i) fileManager.removeItemAtPath(files[i].destination);
    // Walking backwards renames the store (files[0]) last, so it appears only after its
    // companions.
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        if (!it->source) continue;
        if (std::rename(it->temporary.c_str(), it->destination.c_str()) != 0) {
            // A failed rename removes every destination already moved, leaving no partial seed.
            for (const auto& f : files)
                if (f.source) fileManager.removeItemAtPath(f.destination);
            return fail("cannot move " + NSLastPathComponent(it->destination) + " into place");
        }
    }
    for (const auto& f : files)
        if (f.source) excludeFromBackup(f.destination);

    // Seeding the lists happens only on this successful path.
    NewsManager::shared()->updateMoviesUpdates(bundledArray(kNewsMoviesJSON), bundledArray(kNewsTVJSON));
    FilterManager::shared()->updateYearsFilterDataSet(FilterYearsFromMovies(bundledJSON(kMoviesJSON)));
    FilterManager::shared()->updateGenresFilterDataSet(FilterGenresFromCategories(bundledJSON(kCatsJSON)));
    return true;
}
