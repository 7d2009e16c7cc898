/*
 * Derives download paths. The folder is the library path plus "/Artworks", and the file name is
 * the MD5 of "<type number>_<language id>".
 */
#include "Helpers/DownloadFilePaths.h"

#include <fmt/format.h>

#include "Categories/NSString+MD5Addition.h"
#include "Foundation/NSFileManager.h"

std::string downloadsFolderPath() { return NSFileManager::defaultManager().libraryPath() + "/Artworks"; }

std::string downloadFilePath(ArtworkType type, std::int64_t languageId) {
    const std::string key = fmt::format("{}_{}", static_cast<std::int64_t>(type), languageId);
    // If stringFromMD5 gives nothing, the plain key names the file instead. For example, type
    // value 1 with language 42 hashes the key "1_42".
    return fmt::format("{}/{}", downloadsFolderPath(), stringFromMD5(key).value_or(key) + ".mp4");
}

std::string downloadTemporaryFilePath(ArtworkType type, std::int64_t languageId) {
    return fmt::format("{}.download", downloadFilePath(type, languageId));
}
