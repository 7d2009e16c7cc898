#pragma once
// The do-not-back-up mark of a file.
#include <string>

// Marks the file at the path (a file URL's path) as excluded from backup.
// True exactly when the file system reported no error; false for a missing file.
bool excludeFromBackup(const std::string& filePath);
