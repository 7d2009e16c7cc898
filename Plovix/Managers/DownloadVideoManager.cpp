/*
 * Keeps the list of queued downloads and moves each between downloading, paused by the
 * application, paused by the user, and waiting behind a running limit that turbo mode sets. Every
 * state change is built by stepFor and changeFor into Change records and applied by commit, which
 * saves the records first and only then updates the items and their transfers. Adding a quality
 * checks the queue, the address, the size and free space before deciding whether it waits. A
 * finished transfer is checked against the expected size and saved as finished, and a failed one
 * is paused. Restoring at launch is delayed, network notifications pause or resume the whole list,
 * and alerts are shown once per message.
 */
#include "Managers/DownloadVideoManager.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "Constants/AppConstants.h"
#include "CoreData/Entities/DownloadEntity.h"
#include "CoreData/Entities/LanguageEntity.h"
#include "CoreData/Entities/QualityEntity.h"
#include "CoreData/MagicalRecord.h"
#include "CoreData/NSManagedObject+MagicalRecord.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSError.h"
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
constexpr const char* kFileNotSavedTitle = "Error!";
constexpr const char* kFileNotSavedMessage = "File cannot be saved!";

void showAlert(std::string title, std::string message, std::string cancel) {
    UIAlertView::showWithTitle(std::move(title), std::move(message), std::move(cancel), {}, nullptr);
}

void removeFile(const std::string& path) { NSFileManager::defaultManager().removeItemAtPath(path); }

// A missing language id counts as 0, the same fallback nameOf and the file paths use.
ArtworkStatusInfo statusInfoOf(const DownloadEntity& download) {
    return {artworkTypeFrom(download.artworkType()), download.languageId().value_or(0)};
}

// A download as the log names it: title, subtitle and file key.
std::string nameOf(const DownloadEntity& download) {
    // Title "A", subtitle "B", type 1, language 7 give "\"A\" (B) [1_7]"; an empty subtitle drops
    // the parentheses.
    const auto subtitle = download.subtitle().value_or("");
    return fmt::format("\"{}\"{} [{}_{}]", download.title().value_or(""), subtitle.empty() ? "" : " (" + subtitle + ")",
                       download.artworkType().value_or(0), download.languageId().value_or(0));
}

// A write the disk had no room for: full, or the user's quota spent.
bool isOutOfSpace(const NSError& error) {
    const auto cause = error.underlyingPOSIXError();
    return cause == ENOSPC || cause == EDQUOT;
}

// Creation order; a download without a date comes first, as a nil key sorts.
bool createdBefore(const DownloadItem& a, const DownloadItem& b) {
    // False whenever b has no date; true when only a lacks one. Two undated downloads are equal,
    // neither before the other.
    const auto da = a.download()->createDate(), db = b.download()->createDate();
    return db && (!da || *da < *db);
}

// The earliest created of the items that match.
template <typename Match>
std::shared_ptr<DownloadItem> oldest(const std::vector<std::shared_ptr<DownloadItem>>& items, Match match) {
    // Ties keep the first found in list order, because createdBefore is strict.
    std::shared_ptr<DownloadItem> found;
    for (const auto& item : items)
        if (match(*item) && (!found || createdBefore(*item, *found))) found = item;
    return found;
}

// The table of states: what a request makes of a download in `state` that
// waits behind the limit or not. A waiting download has no transfer; asked to
// resume or to pause by the user it only shows 2, storing nothing.
struct Step {
    DownloadState state;
    // Whether the new state is written to the record; when false only the item shows it and no
    // status notification is posted.
    bool store;
};
// Stop never reaches this table in practice, since carryOut handles it first.
Step stepFor(DownloadState state, bool waiting, DownloadEvent event) {
    switch (event) {
        case DownloadEvent::ResumeByApplication:
            // A waiting download is started only by commit clearing its waiting flag, which
            // callers do by passing waiting false to changeFor.
            if (waiting) return {DownloadStatePausedByApplication, false};
            // Only the user resumes what the user paused.
            if (state == DownloadStatePausedByUser) return {state, false};
            return {DownloadStateDownloading, true};
        case DownloadEvent::ResumeByUser:
            if (waiting) return {DownloadStatePausedByApplication, false};
            return {DownloadStateDownloading, true};
        case DownloadEvent::PauseByApplication:
            // An application pause leaves a user's pause as it is, so a later application resume
            // cannot start it.
            if (state == DownloadStatePausedByUser) return {state, false};
            return {DownloadStatePausedByApplication, true};
        case DownloadEvent::PauseByApplicationForce:
            // Forced pauses override even a user's pause; they are used when a download gives up
            // its slot.
            return {DownloadStatePausedByApplication, true};
        case DownloadEvent::PauseByUser:
            if (waiting) return {DownloadStatePausedByApplication, false};
            return {DownloadStatePausedByUser, true};
        case DownloadEvent::Stop:
            break;
    }
    // Stop and anything unhandled keep the state and store nothing.
    return {state, false};
}

}  // namespace

std::shared_ptr<DownloadVideoManager> DownloadVideoManager::shared() {
    return SharedInstance<DownloadVideoManager>::get();
}

DownloadVideoManager::DownloadVideoManager() = default;

DownloadVideoManager::~DownloadVideoManager() {
    // Removed before the items are cancelled, so no network notification reaches a manager being
    // torn down.
    NSNotificationCenter::defaultCenter().removeObserver(this);
    // A running transfer's timer holds its item: stop them so nothing outlives the queue.
    for (auto& item : _downloadItems) item->cancelDownloadRequest({});
}

// ---- One download's state ------------------------------------------------------------

DownloadVideoManager::Change DownloadVideoManager::changeFor(const std::shared_ptr<DownloadItem>& item,
                                                             DownloadEvent event, bool waiting) {
    // The waiting flag comes from the caller, not from the item, so one Change can move a download
    // into or out of the wait.
    const Step step = stepFor(item->state(), waiting, event);
    return {item, step.state, waiting, step.store};
}

void DownloadVideoManager::carryOut(const std::shared_ptr<DownloadItem>& item, DownloadEvent event) {
    carryOut(std::vector<std::shared_ptr<DownloadItem>>{item}, event);
}

void DownloadVideoManager::carryOut(const std::vector<std::shared_ptr<DownloadItem>>& items, DownloadEvent event) {
    // Stop only cancels transfers: no state is stored and the items stay in the list.
    if (event == DownloadEvent::Stop) {
        for (const auto& item : items)
            if (item) item->cancelDownloadRequest({});
        return;
    }
    std::vector<Change> changes;
    for (const auto& item : items)
        if (item) changes.push_back(changeFor(item, event, item->itemWaitQueueLimit()));
    (void)commit(changes);
}

bool DownloadVideoManager::commit(const std::vector<Change>& requested, WhenRefused whenRefused) {
    // A download already forgotten (its record deleted) takes no more changes.
    std::vector<Change> changes;
    // Changes whose record is missing, deleted or invalidated are dropped before anything is
    // written.
    for (const auto& c : requested)
        if (const auto& record = c.item->download(); record && !record->isDeleted() && !record->isInvalidated())
            changes.push_back(c);
    std::vector<std::shared_ptr<NSManagedObject>> records;
    for (const auto& c : changes) {
        const auto& record = c.item->download();
        // A change that does not store its state still writes the waiting flag when it differs.
        if (c.store) record->setDownloadState(c.state);
        if (record->waitingByLimit().value_or(false) != c.waiting) record->setWaitingByLimit(c.waiting);
        // Only records that really changed are saved; with none, the commit counts as stored
        // without a save.
        if (record->hasChanges()) records.push_back(record);
    }
    // A download's state must survive the process being killed a moment later.
    const bool stored =
        records.empty() || DataManagerDownloads::saveDownloadChanges(records, "the state of a download");
    // With ChangeNothing a refused save leaves every item and transfer as it was; with ChangeItems
    // the items are updated anyway and false is returned.
    if (!stored && whenRefused == WhenRefused::ChangeNothing) return false;
    // Each change cancels the transfer first and starts a new one only for a download that is
    // downloading and not waiting, so resuming a running download restarts its request.
    for (const auto& c : changes) {
        c.item->setState(c.state, {});
        c.item->cancelDownloadRequest({});
        if (c.state == DownloadStateDownloading && !c.waiting) c.item->startDownloadRequest({});
    }
    // One status notification per stored change, after all transfers are set.
    for (const auto& c : changes)
        if (c.store) itemStatusChanged(*c.item);
    return stored;
}

void DownloadVideoManager::itemStatusChanged(DownloadItem&) {
    NSNotificationCenter::defaultCenter().postNotificationName(std::string(kDownloadItemStatusChanged));
}

// ---- The running limit ---------------------------------------------------------------

std::shared_ptr<DownloadItem> DownloadVideoManager::oldestWaitingItem() const {
    return oldest(_downloadItems, [](const DownloadItem& item) { return item.itemWaitQueueLimit(); });
}

// Counts every download outside the wait, paused ones included, so a paused download holds its
// slot until it is handed on.
long DownloadVideoManager::notWaitingCount() const {
    return static_cast<long>(std::count_if(_downloadItems.begin(), _downloadItems.end(),
                                           [](const auto& item) { return !item->itemWaitQueueLimit(); }));
}

std::shared_ptr<DownloadItem> DownloadVideoManager::oldestUserPausedItem() const {
    return oldest(_downloadItems, [](const DownloadItem& item) { return item.state() == DownloadStatePausedByUser; });
}

long DownloadVideoManager::runningLimit() const { return TurboModeManager::shared()->downloadsCountForCurrentMode(); }

void DownloadVideoManager::switchTurboMode(bool enabled) {
    // Stored first, so runningLimit reads the new mode.
    TurboModeManager::shared()->storeTurboMode(enabled);
    // Only waiting downloads are started; running ones are never stopped here, so a lower limit
    // leaves any extra ones running. With limit 3, two not waiting and four waiting, only the
    // oldest waiting one starts.
    const long limit = runningLimit();
    // Waiting downloads start oldest first until the limit is reached.
    std::vector<std::shared_ptr<DownloadItem>> waiting;
    for (const auto& item : _downloadItems)
        if (item->itemWaitQueueLimit()) waiting.push_back(item);
    std::stable_sort(waiting.begin(), waiting.end(),
                     [](const auto& a, const auto& b) { return createdBefore(*a, *b); });
    std::vector<Change> changes;
    for (long running = notWaitingCount(); const auto& item : waiting) {
        if (running + 1 > limit) break;
        changes.push_back(changeFor(item, DownloadEvent::ResumeByApplication, false));
        ++running;
    }
    if (!changes.empty()) (void)commit(changes);
}

bool DownloadVideoManager::nextAddedDownloadWaits() {
    // Below the limit the new download runs.
    if (activeDownloadsCount() < runningLimit()) return false;
    // At the limit the oldest user-paused download is pushed into the wait to free its slot; if
    // there is none, or that commit fails, the new one waits.
    auto paused = oldestUserPausedItem();
    if (!paused) return true;
    // The user-paused download waits in its place and starts again by itself later.
    return !commit({changeFor(paused, DownloadEvent::PauseByApplicationForce, true)});
}

void DownloadVideoManager::handOnSlotOfPausedItem(const std::shared_ptr<DownloadItem>& item) {
    // The paused item is forced into the wait and the oldest waiting one is started in the same
    // commit, so both records are saved together.
    auto waiting = oldestWaitingItem();
    // A waiting download has no slot to hand on.
    if (!waiting || !item || item->itemWaitQueueLimit()) return;
    (void)commit({changeFor(item, DownloadEvent::PauseByApplicationForce, true),
                  changeFor(waiting, DownloadEvent::ResumeByApplication, false)});
}

void DownloadVideoManager::downloadLeft() {
    // At most one waiting download starts per call, and only while below the limit.
    if (auto waiting = oldestWaitingItem(); waiting && notWaitingCount() < runningLimit())
        (void)commit({changeFor(waiting, DownloadEvent::ResumeByApplication, false)});
    // Turbo mode lasts until the queue is empty.
    if (_downloadItems.empty() && TurboModeManager::shared()->turboModeEnabled()) switchTurboMode(false);
}

// ---- Launch, foreground, network ---------------------------------------------------

void DownloadVideoManager::restoreDownloads() {
    // A weak pointer, so a manager gone during the kRestoreDelay seconds does nothing.
    std::weak_ptr<DownloadVideoManager> weak = weak_from_this();
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<std::int64_t>(kRestoreDelay * NSEC_PER_SEC)),
                   dispatch_get_main_queue(), [weak] {
                       if (auto self = weak.lock()) self->restoreDownloadsStack();
                   });
}

// Records are read newest first; one whose key already has an item is skipped, so restoring again
// adds no duplicates.
void DownloadVideoManager::restoreDownloadsStack() {
    observeNetworkChanges();
    std::vector<std::shared_ptr<DownloadItem>> restored;
    for (const auto& entity :
         MR_findAllSortedBy<DownloadEntity>("createDate", false, NSPredicate(), MR_defaultContext())) {
        if (itemForKey(entity->languageId().value_or(0), artworkTypeFrom(entity->artworkType()))) continue;
        restored.push_back(DownloadItem::modelWithDownloadEntity(entity, weak_from_this()));
        _downloadItems.push_back(restored.back());
    }
    // Each restored download keeps its stored waiting flag, and user-paused ones stay paused.
    carryOut(restored, DownloadEvent::ResumeByApplication);
    notifyAboutDownloadsStackChanges();
}

void DownloadVideoManager::resumeDownloads() { carryOut(_downloadItems, DownloadEvent::ResumeByApplication); }

void DownloadVideoManager::observeNetworkChanges() {
    // Observers are added only once, however often downloads are restored.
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

// Downloads without room on the disk are left as they are.
void DownloadVideoManager::internetBecomeActive() {
    makeDownloadsFolder();
    std::vector<std::shared_ptr<DownloadItem>> withRoom;
    for (const auto& item : _downloadItems)
        if (deviceHasFreeSpace(*item->download())) withRoom.push_back(item);
    carryOut(withRoom, DownloadEvent::ResumeByApplication);
}

// User-paused downloads stay paused, since an application pause leaves them alone.
void DownloadVideoManager::internetBecomeInActive() { carryOut(_downloadItems, DownloadEvent::PauseByApplication); }

// ---- The list -----------------------------------------------------------------------

std::shared_ptr<DownloadItem> DownloadVideoManager::itemForKey(std::int64_t languageId, ArtworkType artworkType) const {
    // The key is language id and artwork type; the first matching item is returned.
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
    // Tells the sleep manager whether any download remains.
    AppSleepManager::shared()->downloadsIsActive(!_downloadItems.empty());
    NSNotificationCenter::defaultCenter().postNotificationName(std::string(kDownloadsCounterChanged));
}

void DownloadVideoManager::removeItem(const std::shared_ptr<DownloadItem>& item) {
    // Removes every occurrence, then lets a waiting download take the freed slot and ends turbo
    // mode when the list is empty.
    _downloadItems.erase(std::remove(_downloadItems.begin(), _downloadItems.end(), item), _downloadItems.end());
    downloadLeft();
    notifyAboutDownloadsStackChanges();
}

bool DownloadVideoManager::forget(const std::shared_ptr<DownloadItem>& item) {
    // The record goes first: if the store refuses to delete it, the item stays queued with its
    // transfer and files untouched.
    if (!DataManager::shared()->removeDownloadEntity(item->download())) return false;
    item->cancelDownloadRequest({});
    // Only the temporary file is removed; callers remove a finished file themselves.
    removeFile(item->temporaryFilePath());
    removeItem(item);
    return true;
}

// ---- Adding ---------------------------------------------------------------------------

void DownloadVideoManager::addQualityToDownloadQueue(const std::shared_ptr<QualityEntity>& quality,
                                                     const std::function<void(bool)>& resultBlock) {
    auto result = [&resultBlock](bool added) {
        if (resultBlock) resultBlock(added);
    };
    auto language = quality ? quality->language() : nullptr;
    auto info = language ? ArtworkStatusInfo::ofLanguage(*language) : std::nullopt;
    // A quality without a language or status info is refused without an alert.
    if (!info) return result(false);

    if (auto queued = itemForKey(info->languageId, info->type)) {
        // Already queued: it is resumed by the application, which leaves a user's pause alone, and
        // nothing is added.
        carryOut(queued, DownloadEvent::ResumeByApplication);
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

    makeDownloadsFolder();
    // Before the limit is asked: a refused add leaves every other download as it was.
    const auto partial =
        NSFileManager::defaultManager().fileSizeAtPath(downloadTemporaryFilePath(info->type, info->languageId));
    if (!hasFreeSpace(fileSize, partial.value_or(0))) {
        showAlert(std::string(kAppTitle), kNoFreeSpaceMessage, "Cancel");
        return result(false);
    }

    // Asked only after every check has passed, because it may push a user-paused download into the
    // wait.
    const bool waits = nextAddedDownloadWaits();
    // The record is saved with the wait flag, which the item then reads when it is resumed.
    auto entity = DataManager::shared()->saveDownloadEntityFromQuality(quality, waits);
    if (!entity) {
        showAlertOnce(kFileNotSavedTitle, kFileNotSavedMessage);
        return result(false);
    }
    auto item = DownloadItem::modelWithDownloadEntity(entity, weak_from_this());
    // Resumed before it joins the list, so the running count does not include it yet.
    carryOut(item, DownloadEvent::ResumeByApplication);
    _downloadItems.push_back(item);
    notifyAboutDownloadsStackChanges();
    result(true);
}

// ---- The user's controls ------------------------------------------------------------

void DownloadVideoManager::resumeDownload(const std::shared_ptr<DownloadItem>& item) {
    if (!item) return;
    makeDownloadsFolder();
    // The temporary file counts toward the size. A waiting download asked to resume only shows
    // paused.
    if (deviceHasFreeSpace(*item->download()))
        carryOut(item, DownloadEvent::ResumeByUser);
    else
        showAlert(std::string(kAppTitle), kNoFreeSpaceMessage, "Cancel");
}

void DownloadVideoManager::pauseDownload(const std::shared_ptr<DownloadItem>& item) {
    if (!item) return;
    // The user's pause is stored first; then its slot goes to the oldest waiting download, if any,
    // which forces this one into the wait.
    carryOut(item, DownloadEvent::PauseByUser);
    handOnSlotOfPausedItem(item);
}

void DownloadVideoManager::stopDownload(const std::shared_ptr<DownloadItem>& item) {
    // The complete file does not exist before a download has finished.
    if (item) (void)forget(item);
}

// ---- The end of a transfer -------------------------------------------------------------

void DownloadVideoManager::itemDidDownloaded(const std::shared_ptr<DownloadItem>& item) {
    if (!item) return;
    const auto& download = item->download();
    // The size of the finished file; no size means it is missing and the download is forgotten.
    const auto size = NSFileManager::defaultManager().fileSizeAtPath(filePathForDownload(*download));
    if (!size) {
        showAlert(kFileNotSavedTitle, kFileNotSavedMessage, "Cancel");
        (void)forget(item);
        return;
    }
    // Sizes are compared as doubles; 999 bytes where 1000 were expected ends the download.
    if (const double expected = download->fileSize().value_or(0); static_cast<double>(*size) != expected)
        return endWithWrongSize(
            item, fmt::format("the server's file has {} bytes where {:.0f} were expected", *size, expected));

    const ArtworkStatusInfo info = statusInfoOf(*download);
    auto language = DataManagerDownloads::languageWithStatusInfo(info, MR_defaultContext());
    // On a refused save the method returns before the temporary file or the item is removed.
    if (!DataManagerDownloads::saveFinishedDownload(download, language)) {
        // Still queued and stored as it was; its file stays where it is.
        showAlertOnce(kFileNotSavedTitle, kFileNotSavedMessage);
        return;
    }
    // The success notification needs the language; the download is removed either way.
    if (language)
        NSNotificationCenter::defaultCenter().postNotificationNameWithObjectValue(
            std::string(kSuccessfulDownloadNotification), info.toJSON());
    removeFile(item->temporaryFilePath());
    removeItem(item);
}

void DownloadVideoManager::itemDidFail(const std::shared_ptr<DownloadItem>& item, const NSError& error) {
    if (!item) return;
    // The transfer passed the expected size, so it ends as a wrong size rather than a pause.
    if (error.domain == NSURLErrorDomain && error.code == NSURLErrorDataLengthExceedsMaximum)
        return endWithWrongSize(item, fmt::format("the server sends more than the {:.0f} bytes expected",
                                                  item->download()->fileSize().value_or(0)));
    PLog("DownloadVideoManager", "The download of {} stopped: {}", nameOf(*item->download()),
         error.localizedDescription());
    // No transfer runs whatever the store takes, so the item shows it paused;
    // a record the store kept as downloading is taken up just as a paused one.
    (void)commit({changeFor(item, DownloadEvent::PauseByApplication, item->itemWaitQueueLimit())},
                 WhenRefused::ChangeItems);
    // A disk, a folder or a file that takes no bytes is for the user to mend; the network mends itself.
    if (isOutOfSpace(error))
        showAlertOnce(std::string(kAppTitle), kNoFreeSpaceMessage);
    else if (error.domain == NSURLErrorDomain &&
             (error.code == NSURLErrorCannotCreateFile || error.code == NSURLErrorCannotWriteToFile))
        showAlertOnce(kFileNotSavedTitle, kFileNotSavedMessage);
}

void DownloadVideoManager::endWithWrongSize(const std::shared_ptr<DownloadItem>& item, const std::string& why) {
    // Nothing points at a file of the wrong size: it would only take room.
    if (!forget(item)) return;
    PLog("DownloadVideoManager", "The download of {} ended: {}", nameOf(*item->download()), why);
    // The finished file, if any, is removed too.
    removeFile(filePathForDownload(*item->download()));
    showAlertOnce(std::string(kAppTitle), kFileMismatchMessage);
}

void DownloadVideoManager::showAlertOnce(const std::string& title, const std::string& message) {
    // A message already on screen is not shown a second time.
    if (!canPresentAlertWithMesssage(message)) return;
    std::weak_ptr<DownloadVideoManager> weak = weak_from_this();
    auto alert =
        UIAlertView::showWithTitle(title, message, std::string("Cancel"), {}, [weak](UIAlertView& shown, long) {
            auto self = weak.lock();
            if (!self) return;
            auto& alerts = self->_alerts;
            alerts.erase(
                std::remove_if(alerts.begin(), alerts.end(), [&shown](const auto& a) { return a.get() == &shown; }),
                alerts.end());
        });
    _alerts.push_back(alert);
}

bool DownloadVideoManager::canPresentAlertWithMesssage(const std::string& message) const {
    return std::none_of(_alerts.begin(), _alerts.end(),
                        [&message](const auto& alert) { return alert->message() && *alert->message() == message; });
}

// ---- Files and free space -----------------------------------------------------------

void DownloadVideoManager::makeDownloadsFolder() const {
    const std::string folder = downloadsFolderPath();
    if (!NSFileManager::defaultManager().fileExistsAtPath(folder))
        NSFileManager::defaultManager().createDirectoryAtPath(folder, false);
}

std::string DownloadVideoManager::filePathForDownload(const DownloadEntity& download) const {
    return downloadFilePath(artworkTypeFrom(download.artworkType()), download.languageId().value_or(0));
}

// The size of the temporary file, or 0 when it is missing.
std::uint64_t DownloadVideoManager::swapFileSpaceForDownload(const DownloadEntity& download) const {
    return NSFileManager::defaultManager()
        .fileSizeAtPath(
            downloadTemporaryFilePath(artworkTypeFrom(download.artworkType()), download.languageId().value_or(0)))
        .value_or(0);
}

// Answers 0 when the folder is missing or the query gives nothing, so hasFreeSpace then fails.
std::uint64_t DownloadVideoManager::freeDiskspace() const {
    const std::string folder = downloadsFolderPath();
    auto& files = NSFileManager::defaultManager();
    std::optional<std::uint64_t> free;
    // The other code is logged when the folder exists but the query gives nothing.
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
    // Signed math: with file 1000 and partial 400, more than 600 plus kFreeSpaceMargin bytes must
    // be free.
    return free > fileSize - static_cast<std::int64_t>(partialBytes) + kFreeSpaceMargin;
}

bool DownloadVideoManager::deviceHasFreeSpace(const DownloadEntity& download) const {
    return hasFreeSpace(static_cast<std::int64_t>(download.fileSize().value_or(0)), swapFileSpaceForDownload(download));
}
