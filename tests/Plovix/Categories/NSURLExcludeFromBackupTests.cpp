/*
 * Writes a real file under the library folder and checks that the backup-exclusion helper marks it
 * and that the mark can be read back. A path that does not exist is neither marked nor reported as
 * marked.
 */
#include <fstream>
#include <string>

#include "Categories/NSURL+ExcludeFromBackup.h"
#include "Foundation/NSFileManager.h"
#include "Support/PlovixTest.h"

class NSURLExcludeFromBackupTest : public PlovixTest {};

TEST_F(NSURLExcludeFromBackupTest, MarksAnExistingFile) {
    const std::string path = NSFileManager::defaultManager().libraryPath() + "/video.mp4";
    std::ofstream(path) << "data";
    EXPECT_TRUE(excludeFromBackup(path));
    EXPECT_TRUE(NSFileManager::defaultManager().isExcludedFromBackup(path));
}

TEST_F(NSURLExcludeFromBackupTest, MissingFileIsNotMarked) {
    const std::string path = NSFileManager::defaultManager().libraryPath() + "/missing.mp4";
    EXPECT_FALSE(excludeFromBackup(path));
    EXPECT_FALSE(NSFileManager::defaultManager().isExcludedFromBackup(path));
}
