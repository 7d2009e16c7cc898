/*
 * Marks a file as excluded from backup and returns success only when the call succeeded and no
 * error came back.
 */
#include "Categories/NSURL+ExcludeFromBackup.h"

#include <optional>

#include "Foundation/NSError.h"
#include "Foundation/NSFileManager.h"

bool excludeFromBackup(const std::string& filePath) {
    std::optional<NSError> error;
    const bool marked = NSFileManager::defaultManager().setExcludedFromBackup(filePath, &error);
    return marked && !error;
}
