#pragma once
// The download queue: the live download items in display order, the adds
// from the video-unit panel, the user's pause, resume and removal, the check
// of every finished file, the restore at launch, the restart at the return to
// the foreground and the reactions to the network. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <functional>

#include "Foundation/NSNotificationCenter.h"
#include "Models/ArtworkType.h"

class DownloadEntity;
class DownloadItem;
class LanguageEntity;
class QualityEntity;
class UIAlertView;

// Posted (object nil) whenever the queue's list of downloads changes.
inline constexpr std::string_view kDownloadsCounterChanged = "kDownloadsCounterChanged";
// Posted (object nil) each time an item of the queue stores a new state.
inline constexpr std::string_view kDownloadItemStatusChanged = "kDownloadItemStatusChanged";
// Posted with the ArtworkStatusInfo {"type", "id"} of a complete, checked download.
inline constexpr std::string_view kSuccessfulDownloadNotification = "kSuccessfulDownloadNotification";

class DownloadVideoManager : public std::enable_shared_from_this<DownloadVideoManager> {
public:
    // Room left beyond the rest of a file, in bytes.
    static constexpr std::int64_t kFreeSpaceMargin = 52'428'800;
    static constexpr double kRestoreDelay = 1.0;

    static std::shared_ptr<DownloadVideoManager> shared();
    DownloadVideoManager();
    ~DownloadVideoManager();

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
    void resumeDownload(const std::shared_ptr<DownloadItem>& item);
    void pauseDownload(const std::shared_ptr<DownloadItem>& item);
    void stopDownload(const std::shared_ptr<DownloadItem>& item);
    void itemDidDownloaded(const std::shared_ptr<DownloadItem>& item);
    void itemStatusChanged(DownloadItem& item);

    // The completion-mismatch alerts on screen.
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
    // Whether the rest of a file of fileSize bytes fits, with the margin, beside its partial bytes.
    bool hasFreeSpace(std::int64_t fileSize, std::uint64_t partialBytes) const;
    std::shared_ptr<DownloadItem> itemForKey(std::int64_t languageId, ArtworkType artworkType) const;
    // Takes the item out of the list and tells the limit and the listeners.
    void removeItem(const std::shared_ptr<DownloadItem>& item);

    std::vector<std::shared_ptr<DownloadItem>> _downloadItems;
    std::vector<std::shared_ptr<UIAlertView>> _alerts;
    bool _observingNetwork = false;
};
