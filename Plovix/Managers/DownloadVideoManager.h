#pragma once
// The download queue, the one owner of downloads. It holds the live items in
// display order and the running limit, and decides every change of a
// download's state: the user's and the application's requests (carryOut, by
// the table of states), the limit's rules (a new download waits once the
// limit is reached, a user's pause hands its slot to the oldest waiting
// download, a freed slot or a higher limit starts the oldest waiting ones),
// the end of each transfer, the restore at launch, the foreground and the
// network. A change is written to the records in one save before the items
// follow it (commit), so the queue and the store always agree; when the store
// refuses, nothing changes. The running limit is turbo mode's, asked of it
// (TurboModeManager) whenever it matters; turbo mode is switched here.
//
// A download from end to end: addQualityToDownloadQueue stores its record
// and makes its item, which the queue starts; the item's transfer
// (DownloadItem) writes the partial file; its end comes back here as
// itemDidDownloaded (the file is checked, marked downloaded and the record
// dropped in one save) or itemDidFail (paused for a later resume, or ended
// when the server's file has the wrong size). Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/NSError.h"
#include "Foundation/NSNotificationCenter.h"
#include "Models/ArtworkType.h"
#include "Models/DownloadItem.h"

class DownloadEntity;
class LanguageEntity;
class QualityEntity;
class UIAlertView;

// Posted (object nil) whenever the queue's list of downloads changes.
inline constexpr std::string_view kDownloadsCounterChanged = "kDownloadsCounterChanged";
// Posted (object nil) each time an item of the queue stores a new state.
inline constexpr std::string_view kDownloadItemStatusChanged = "kDownloadItemStatusChanged";
// Posted with the ArtworkStatusInfo {"type", "id"} of a complete, checked download.
inline constexpr std::string_view kSuccessfulDownloadNotification = "kSuccessfulDownloadNotification";

// What is asked of one download.
enum class DownloadEvent {
    ResumeByApplication,
    ResumeByUser,
    // Also a failed transfer.
    PauseByApplication,
    // The limit's pause, which overrides the user's.
    PauseByApplicationForce,
    PauseByUser,
    // The transfer stops; the state stays.
    Stop,
};

class DownloadVideoManager : public std::enable_shared_from_this<DownloadVideoManager> {
public:
    // Room left beyond the rest of a file, in bytes.
    static constexpr std::int64_t kFreeSpaceMargin = 52'428'800;
    static constexpr double kRestoreDelay = 1.0;

    static std::shared_ptr<DownloadVideoManager> shared();
    DownloadVideoManager();
    ~DownloadVideoManager();

    // ---- The queue ----
    // Rebuilds the list from the store 1 second later, newest first, and
    // starts what was running; observes the network from then on.
    void restoreDownloads();
    // Restarts every running or application-paused item from its partial file.
    void resumeDownloads();
    // Items in the list, whatever their state.
    long activeDownloadsCount() const { return static_cast<long>(_downloadItems.size()); }
    const std::vector<std::shared_ptr<DownloadItem>>& downloadItems() const { return _downloadItems; }
    bool languageInQueue(const std::shared_ptr<LanguageEntity>& language) const;
    // The block (may be empty) hears, before this returns, whether a new download was added.
    void addQualityToDownloadQueue(const std::shared_ptr<QualityEntity>& quality,
                                   const std::function<void(bool added)>& resultBlock);
    // The user's controls on the queue screen.
    void resumeDownload(const std::shared_ptr<DownloadItem>& item);
    void pauseDownload(const std::shared_ptr<DownloadItem>& item);
    void stopDownload(const std::shared_ptr<DownloadItem>& item);
    // The item's transfer finished: a file of the expected size is marked
    // downloaded; in any case the download leaves the queue.
    void itemDidDownloaded(const std::shared_ptr<DownloadItem>& item);
    // The item's transfer failed: a file longer than expected ends the
    // download as one of the wrong size; any other failure is logged and
    // pauses it by the application, with an alert when the file could not be
    // written (a full disk says so).
    void itemDidFail(const std::shared_ptr<DownloadItem>& item, const NSError& error);
    // Posts kDownloadItemStatusChanged.
    void itemStatusChanged(DownloadItem& item);

    // ---- One download's state ----
    // Carries out a request for items (listed or not) by the table of states:
    // the new states are stored in one save, then the transfers follow them.
    void carryOut(const std::shared_ptr<DownloadItem>& item, DownloadEvent event);
    void carryOut(const std::vector<std::shared_ptr<DownloadItem>>& items, DownloadEvent event);

    // ---- The running limit ----
    // Downloads not waiting: turbo mode's limit.
    long runningLimit() const;
    // Stores turbo mode on or off; waiting downloads then start, oldest
    // first, up to the limit (a lower one stops nothing).
    void switchTurboMode(bool enabled);
    // Whether a download added now has to wait. With the limit reached, the
    // oldest user-paused download is made to wait instead, if there is one.
    bool nextAddedDownloadWaits();
    // After the user paused the item: when downloads wait, it joins them and
    // the oldest of them starts.
    void handOnSlotOfPausedItem(const std::shared_ptr<DownloadItem>& item);
    // After a download left: the oldest waiting one starts when there is room
    // (one at most), and turbo mode ends once the queue is empty.
    void downloadLeft();
    std::shared_ptr<DownloadItem> oldestWaitingItem() const;
    long notWaitingCount() const;
    std::shared_ptr<DownloadItem> oldestUserPausedItem() const;

    // The alerts of the queue on screen (file mismatch, file not saved), each shown once at a time.
    const std::vector<std::shared_ptr<UIAlertView>>& alerts() const { return _alerts; }
    void setAlerts(std::vector<std::shared_ptr<UIAlertView>> alerts) { _alerts = std::move(alerts); }

    void observeNetworkChanges();
    void notifyAboutDownloadsStackChanges();
    void restoreDownloadsStack();
    void internetBecomeActive();
    void internetBecomeInActive();
    bool deviceHasFreeSpace(const DownloadEntity& download) const;
    std::uint64_t freeDiskspace() const;
    std::uint64_t swapFileSpaceForDownload(const DownloadEntity& download) const;
    std::string filePathForDownload(const DownloadEntity& download) const;
    bool canPresentAlertWithMesssage(const std::string& message) const;

private:
    // One item's new state and waiting flag; `store`: the state is written and announced.
    struct Change {
        std::shared_ptr<DownloadItem> item;
        DownloadState state;
        bool waiting;
        bool store;
    };
    // What a refused save leaves of the changes: nothing (a request), or the
    // items' states and transfers all the same (a transfer that has already
    // stopped, which no refusal brings back).
    enum class WhenRefused { ChangeNothing, ChangeItems };
    // The change a request makes of the item, waiting as given.
    static Change changeFor(const std::shared_ptr<DownloadItem>& item, DownloadEvent event, bool waiting);
    // The one place a download's state changes: the records take the changes
    // in one save; then each item takes its state, its transfer runs exactly
    // when it is downloading and not waiting, and stored states are announced.
    // False when the store refused (then the items change only as whenRefused says).
    bool commit(const std::vector<Change>& requested, WhenRefused whenRefused = WhenRefused::ChangeNothing);

    // Deletes the record, then stops the transfer, deletes the partial file
    // and takes the item out; false, nothing changed, when the store keeps the record.
    bool forget(const std::shared_ptr<DownloadItem>& item);
    // A download whose file turned out to be the wrong size: no file of it
    // stays, the user hears that it is not available now and the log says why.
    void endWithWrongSize(const std::shared_ptr<DownloadItem>& item, const std::string& why);
    // Takes the item out of the list (downloadLeft follows) and tells listeners.
    void removeItem(const std::shared_ptr<DownloadItem>& item);
    void showAlertOnce(const std::string& title, const std::string& message);
    // The folder of the downloads, made when missing (a clean-up took it): the
    // free space is read there, so it must stand before the question is asked.
    void makeDownloadsFolder() const;
    // Whether the rest of a file of fileSize bytes fits, with the margin, beside its partial bytes.
    bool hasFreeSpace(std::int64_t fileSize, std::uint64_t partialBytes) const;
    std::shared_ptr<DownloadItem> itemForKey(std::int64_t languageId, ArtworkType artworkType) const;

    std::vector<std::shared_ptr<DownloadItem>> _downloadItems;
    std::vector<std::shared_ptr<UIAlertView>> _alerts;
    bool _observingNetwork = false;
};
