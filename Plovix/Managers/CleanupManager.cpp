/*
 * Checks a stored date and, when due, runs one background save that walks every language marked
 * downloaded. For each one whose file is absent or smaller than the minimum, it clears the flag,
 * deletes the file and collects its artwork status. After the save, removal notifications go out,
 * the check date is stored and the in-progress flag is cleared.
 */
#include "Managers/CleanupManager.h"

#include <cmath>
#include <vector>

#include "CoreData/Categories/NSManagedObject+FetchRequest.h"
#include "CoreData/Entities/LanguageEntity.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/Singleton.h"
#include "Managers/DataManager+Details.h"
#include "VKParseOperations/VKParseOperation.h"

std::shared_ptr<CleanupManager> CleanupManager::shared() { return SharedInstance<CleanupManager>::get(); }

void CleanupManager::cleanup() {
    auto last = NSUserDefaults::standardUserDefaults().dateForKey(kLastCleanupCheckDate);
    bool due = !last;
    if (last) {
        // Truncating to whole seconds means a run at exactly the interval counts as due.
        const double elapsed = std::trunc(NSDate::date().timeIntervalSinceDate(*last));
        // A date from the future means the clock was set back: do not wait for it.
        due = elapsed < 0 || elapsed >= kCleanupInterval;
    }
    if (due) {
        startCleaning();
    } else {
        PLog("CleanupManager", "Cleanup not needed");
    }
}

void CleanupManager::startCleaning() {
    // The flag is set before the save starts, so a second call during the run returns at once.
    if (_cleaningInProgress) return;
    _cleaningInProgress = true;
    PLog("CleanupManager", "Cleaning....");
    // Shared between the save block, which fills it, and the completion, which reads it.
    auto removed = std::make_shared<std::vector<ArtworkStatusInfo>>();
    MagicalRecord::saveWithBlock(
        [removed](const std::shared_ptr<NSManagedObjectContext>& localContext) {
            auto& files = NSFileManager::defaultManager();
            for (const auto& language :
                 MR_findAllWithPredicate<LanguageEntity>(NSKeyPath("isDownloaded") == true, localContext)) {
                // A language marked downloaded but with no path is also cleared, with nothing to
                // delete.
                auto path = language->downloadedVideoPath();
                if (path) {
                    auto size = files.fileSizeAtPath(*path);
                    // A size that cannot be read proves nothing: keep the file.
                    if (!size || static_cast<double>(*size) >= kMinimalVideoFileSize) continue;
                }
                language->setIsDownloaded(false);
                if (path) files.removeItemAtPath(*path);
                if (auto info = ArtworkStatusInfo::ofLanguage(*language)) removed->push_back(*info);
            }
        },
        [weak = weak_from_this(), removed](bool, std::optional<NSError>) {
            DataManagerDownloads::postRemoveNotifications(*removed);
            auto& defaults = NSUserDefaults::standardUserDefaults();
            defaults.setDate(NSDate::date(), kLastCleanupCheckDate);
            defaults.synchronize();
            // Only a manager still alive clears its flag; the date is stored either way.
            if (auto self = weak.lock()) self->_cleaningInProgress = false;
            PLog("CleanupManager", "Finish cleaning...");
        });
}
