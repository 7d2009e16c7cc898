#include "Managers/DownloadVideoManager.h"

#include <algorithm>

#include "Constants/AppConstants.h"
#include "CoreData/Entities/DownloadEntity.h"
#include "CoreData/Entities/LanguageEntity.h"
#include "CoreData/Entities/QualityEntity.h"
#include "CoreData/MagicalRecord.h"
#include "CoreData/NSManagedObject+MagicalRecord.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Foundation/Singleton.h"
#include "Helpers/DownloadFilePaths.h"
#include "Managers/AppSleepManager.h"
#include "Managers/DataManager.h"
#include "Managers/RequestsManager.h"
#include "Managers/TurboModeManager.h"
#include "Models/DownloadItem.h"
#include "Network/URLUtilities.h"
#include "UIKit/UIAlertView.h"

namespace {

constexpr const char* kNoFreeSpaceMessage = "Sorry, there is no free space your hard drive!";
constexpr const char* kFileMismatchMessage = "Sorry, but this file is not available now. Try again later.";
// The message the video-unit panel shows for a quality it cannot download.
constexpr const char* kFileMissedMessage = "File Missed...";

void showAlert(std::string title, std::string message, std::string cancel) {
    UIAlertView::showWithTitle(std::move(title), std::move(message), std::move(cancel), {}, nullptr);
}

void removeFile(const std::string& path) { NSFileManager::defaultManager().removeItemAtPath(path); }

ArtworkStatusInfo statusInfoOf(const DownloadEntity& download) {
    return {artworkTypeFrom(download.artworkType()), download.languageId().value_or(0)};
}

}  // namespace

std::shared_ptr<DownloadVideoManager> DownloadVideoManager::shared() {
    return SharedInstance<DownloadVideoManager>::get();
}

DownloadVideoManager::DownloadVideoManager() = default;

DownloadVideoManager::~DownloadVideoManager() {
    NSNotificationCenter::defaultCenter().removeObserver(this);
    // A running transfer's timer holds its item: stop them so nothing outlives the queue.
    for (auto& item : _downloadItems) item->cancelDownloadRequest();
}

// ---- Launch, foreground, network ---------------------------------------------------

void DownloadVideoManager::restoreDownloads() {
    std::weak_ptr<DownloadVideoManager> weak = weak_from_this();
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<std::int64_t>(kRestoreDelay * NSEC_PER_SEC)),
                   dispatch_get_main_queue(), [weak] {
                       if (auto self = weak.lock()) self->restoreDownloadsStack();
                   });
}

void DownloadVideoManager::restoreDownloadsStack() {
    observeNetworkChanges();
    // The stored turbo flag is in force from the first restored item on.
    TurboModeManager::shared();
    for (const auto& entity :
         MR_findAllSortedBy<DownloadEntity>("createDate", false, NSPredicate(), MR_defaultContext())) {
        if (itemForKey(entity->languageId().value_or(0), artworkTypeFrom(entity->artworkType()))) continue;
        auto item = DownloadItem::modelWithDownloadEntity(entity, weak_from_this());
        item->resumeDownloadByApplication();
        _downloadItems.push_back(std::move(item));
    }
    notifyAboutDownloadsStackChanges();
}

void DownloadVideoManager::resumeDownloads() {
    const auto items = _downloadItems;
    for (const auto& item : items) item->resumeDownloadByApplication();
}

void DownloadVideoManager::observeNetworkChanges() {
    if (_observingNetwork) return;
    _observingNetwork = true;
    std::weak_ptr<DownloadVideoManager> weak = weak_from_this();
    auto& center = NSNotificationCenter::defaultCenter();
    center.addObserver(this, std::string(kNotificationInternetBecomeActive), nullptr, [weak](const NSNotification&) {
        if (auto self = weak.lock()) self->internetBecomeActive();
    });
    center.addObserver(this, std::string(kNotificationInternetBecomeInActive), nullptr, [weak](const NSNotification&) {
        if (auto self = weak.lock()) self->internetBecomeInActive();
    });
}

void DownloadVideoManager::internetBecomeActive() {
    const auto items = _downloadItems;
    for (const auto& item : items)
        if (deviceHasFreeSpace(*item->download())) item->resumeDownloadByApplication();
}

void DownloadVideoManager::internetBecomeInActive() {
    const auto items = _downloadItems;
    for (const auto& item : items) item->pauseDownloadByApplication();
}

// ---- The list -----------------------------------------------------------------------

std::shared_ptr<DownloadItem> DownloadVideoManager::itemForKey(std::int64_t languageId, ArtworkType artworkType) const {
    for (const auto& item : _downloadItems) {
        const auto& download = item->download();
        if (download->languageId() == languageId && download->artworkType() == artworkType) return item;
    }
    return nullptr;
}

bool DownloadVideoManager::languageInQueue(const std::shared_ptr<LanguageEntity>& language) const {
    if (!language) return false;
    auto info = ArtworkStatusInfo::ofLanguage(*language);
    return info && itemForKey(info->languageId, info->type);
}

void DownloadVideoManager::notifyAboutDownloadsStackChanges() {
    AppSleepManager::shared()->downloadsIsActive(!_downloadItems.empty());
    NSNotificationCenter::defaultCenter().postNotificationName(std::string(kDownloadsCounterChanged));
}

void DownloadVideoManager::itemStatusChanged(DownloadItem&) {
    NSNotificationCenter::defaultCenter().postNotificationName(std::string(kDownloadItemStatusChanged));
}

void DownloadVideoManager::removeItem(const std::shared_ptr<DownloadItem>& item) {
    _downloadItems.erase(std::remove(_downloadItems.begin(), _downloadItems.end(), item), _downloadItems.end());
    TurboModeManager::shared()->downloadItemDidRemoved();
    notifyAboutDownloadsStackChanges();
}

// ---- Adding ---------------------------------------------------------------------------

void DownloadVideoManager::addQualityToDownloadQueue(const std::shared_ptr<QualityEntity>& quality,
                                                     const std::function<void(bool)>& resultBlock) {
    auto result = [&resultBlock](bool added) {
        if (resultBlock) resultBlock(added);
    };
    auto language = quality ? quality->language() : nullptr;
    auto info = language ? ArtworkStatusInfo::ofLanguage(*language) : std::nullopt;
    if (!info) return result(false);

    if (auto queued = itemForKey(info->languageId, info->type)) {
        queued->resumeDownloadByApplication();
        showAlert(std::string(kAppTitle), "This video already in queue.", "OK");
        return result(false);
    }
    // Without a size the file could never pass the completeness check, and
    // only web addresses are fetched.
    const std::int64_t fileSize = static_cast<std::int64_t>(quality->fileSize().value_or(0));
    if (fileSize <= 0 || !URLIsHTTP(quality->directURL().value_or(""))) {
        showAlert(std::string(kAppTitle), kFileMissedMessage, "Cancel");
        return result(false);
    }

    const std::string folder = downloadsFolderPath();
    if (!NSFileManager::defaultManager().fileExistsAtPath(folder))
        NSFileManager::defaultManager().createDirectoryAtPath(folder, false);
    // Before the limit is asked: a refused add leaves every other download as it was.
    const auto partial =
        NSFileManager::defaultManager().fileSizeAtPath(downloadTemporaryFilePath(info->type, info->languageId));
    if (!hasFreeSpace(fileSize, partial.value_or(0))) {
        showAlert(std::string(kAppTitle), kNoFreeSpaceMessage, "Cancel");
        return result(false);
    }

    const bool waits = TurboModeManager::shared()->nextAddedDownloadItemWillWaitByLimit();
    auto entity = DataManager::shared()->saveDownloadEntityFromQuality(quality, waits);
    if (!entity) return result(false);
    auto item = DownloadItem::modelWithDownloadEntity(entity, weak_from_this());
    item->resumeDownloadByApplication();
    _downloadItems.push_back(item);
    notifyAboutDownloadsStackChanges();
    result(true);
}

// ---- The user's controls ------------------------------------------------------------

void DownloadVideoManager::resumeDownload(const std::shared_ptr<DownloadItem>& item) {
    if (!item) return;
    if (deviceHasFreeSpace(*item->download()))
        item->resumeDownloadByUser();
    else
        showAlert(std::string(kAppTitle), kNoFreeSpaceMessage, "Cancel");
}

void DownloadVideoManager::pauseDownload(const std::shared_ptr<DownloadItem>& item) {
    if (!item) return;
    item->pauseDownloadByUser();
    TurboModeManager::shared()->downloadItemDidPaused(item);
}

void DownloadVideoManager::stopDownload(const std::shared_ptr<DownloadItem>& item) {
    if (!item) return;
    item->stopDownload();
    removeFile(item->temporaryFilePath());
    DataManager::shared()->removeDownloadEntity(item->download());
    removeItem(item);
}

// ---- Completion ---------------------------------------------------------------------

void DownloadVideoManager::itemDidDownloaded(const std::shared_ptr<DownloadItem>& item) {
    if (!item) return;
    const auto& download = item->download();
    const std::string path = filePathForDownload(*download);
    auto& files = NSFileManager::defaultManager();
    if (auto size = files.fileSizeAtPath(path); !size) {
        showAlert("Error!", "File cannot be saved!", "Cancel");
    } else if (static_cast<double>(*size) == download->fileSize().value_or(0)) {
        const ArtworkStatusInfo info = statusInfoOf(*download);
        auto context = MR_defaultContext();
        if (auto language = DataManagerDownloads::languageWithStatusInfo(info, context)) {
            language->setIsDownloaded(true);
            language->setDownloadedQualityGrade(download->qualityGrade().value_or(0));
            language->setDownloadedDate(NSDate::date());
            language->setDownloadedGroupTitle(language->downloadedFileGroupTitle());
            MR_saveToPersistentStoreAndWait(context);
            NSNotificationCenter::defaultCenter().postNotificationNameWithObjectValue(
                std::string(kSuccessfulDownloadNotification), info.toJSON());
        }
    } else {
        // Nothing points at a file of the wrong size: it would only take room.
        removeFile(path);
        if (canPresentAlertWithMesssage(kFileMismatchMessage)) {
            std::weak_ptr<DownloadVideoManager> weak = weak_from_this();
            auto alert = UIAlertView::showWithTitle(
                std::string(kAppTitle), std::string(kFileMismatchMessage), std::string("Cancel"), {},
                [weak](UIAlertView& shown, long) {
                    auto self = weak.lock();
                    if (!self) return;
                    auto& alerts = self->_alerts;
                    alerts.erase(std::remove_if(alerts.begin(), alerts.end(),
                                                [&shown](const auto& a) { return a.get() == &shown; }),
                                 alerts.end());
                });
            _alerts.push_back(alert);
        }
    }
    removeFile(item->temporaryFilePath());
    DataManager::shared()->removeDownloadEntity(download);
    removeItem(item);
}

bool DownloadVideoManager::canPresentAlertWithMesssage(const std::string& message) const {
    return std::none_of(_alerts.begin(), _alerts.end(),
                        [&message](const auto& alert) { return alert->message() && *alert->message() == message; });
}

// ---- Files and free space -----------------------------------------------------------

std::string DownloadVideoManager::filePathForDownload(const DownloadEntity& download) const {
    return downloadFilePath(artworkTypeFrom(download.artworkType()), download.languageId().value_or(0));
}

std::uint64_t DownloadVideoManager::swapFileSpaceForDownload(const DownloadEntity& download) const {
    return NSFileManager::defaultManager()
        .fileSizeAtPath(
            downloadTemporaryFilePath(artworkTypeFrom(download.artworkType()), download.languageId().value_or(0)))
        .value_or(0);
}

std::uint64_t DownloadVideoManager::freeDiskspace() const {
    const std::string folder = downloadsFolderPath();
    auto& files = NSFileManager::defaultManager();
    std::optional<std::uint64_t> free;
    long code = 260;  // the folder to ask about is missing
    if (files.fileExistsAtPath(folder)) {
        free = files.freeSpaceForPath(folder);
        code = 256;
    }
    if (free) return *free;
    PLog("DownloadVideoManager", "Error Obtaining System Memory Info: Domain = {}, Code = {}", NSCocoaErrorDomain,
         code);
    return 0;
}

bool DownloadVideoManager::hasFreeSpace(std::int64_t fileSize, std::uint64_t partialBytes) const {
    const auto free = static_cast<std::int64_t>(freeDiskspace());
    return free > fileSize - static_cast<std::int64_t>(partialBytes) + kFreeSpaceMargin;
}

bool DownloadVideoManager::deviceHasFreeSpace(const DownloadEntity& download) const {
    return hasFreeSpace(static_cast<std::int64_t>(download.fileSize().value_or(0)), swapFileSpaceForDownload(download));
}
