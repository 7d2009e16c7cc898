#pragma once
// The application's object store: its model of seven entities, the store
// file "Plovix3.sqlite" in the application-support folder named after the
// application, and the set-up done at start-up.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "CoreData/MagicalRecord.h"

inline constexpr std::string_view kPlovixStoreName = "Plovix3.sqlite";
// Raise with every added entity or attribute; older files are migrated.
inline constexpr int kPlovixModelVersion = 1;

std::shared_ptr<NSManagedObjectModel> PlovixManagedObjectModel();
// Makes fetched and created objects instances of the entity classes.
void registerPlovixEntityClasses();
// The folder that holds the store file and its "-wal" and "-shm" companions.
std::string PlovixStoreFolder();
std::string PlovixStorePath();
// Opens the store (lightweight migration, WAL) and builds the contexts.
[[nodiscard]] std::optional<NSError> setupPlovixStore();
