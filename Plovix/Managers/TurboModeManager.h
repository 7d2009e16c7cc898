#pragma once
// The download limit: at most one download of the queue is not waiting,
// fifteen in turbo mode. Waiting is each download's stored waitingByLimit
// flag; waiting downloads start oldest first as slots free up. Turbo mode is
// granted from outside (enableTurboMode(true)) and ends when the queue
// empties. Main thread only.
#include <memory>
#include <string_view>

class DownloadItem;

// User-defaults keys (booleans).
inline constexpr std::string_view kTurboModeEnabledKey = "tme";
inline constexpr std::string_view kTurboModeHintShowedKey = "tmh";

class TurboModeManagerDelegate {
public:
    virtual ~TurboModeManagerDelegate() = default;
    // Turbo mode was switched on or off.
    virtual void turboModeStateChanged() {}
};

class TurboModeManager : public std::enable_shared_from_this<TurboModeManager> {
public:
    static constexpr long kDownloadsLimit = 1;
    static constexpr long kTurboDownloadsLimit = 15;

    static std::shared_ptr<TurboModeManager> shared();
    // Turbo mode as stored.
    TurboModeManager();

    // True once per install: the first time it is asked.
    bool shouldShowTurboModeHint();
    void enableTurboMode(bool enabled);
    bool turboModeEnabled() const { return _enabled; }
    // Asked before a new download is stored: whether it waits. May first turn
    // the oldest user-paused download into a waiting one to make room.
    bool nextAddedDownloadItemWillWaitByLimit();
    // After the user paused an item: when others wait, it joins them and the oldest starts.
    void downloadItemDidPaused(const std::shared_ptr<DownloadItem>& item);
    // After an item left the queue: starts at most one waiting download; an
    // empty queue ends turbo mode.
    void downloadItemDidRemoved();
    long downloadsCountForCurrentMode() const { return _enabled ? kTurboDownloadsLimit : kDownloadsLimit; }

    // The oldest waiting item (nothing when none waits).
    std::shared_ptr<DownloadItem> limitedItem() const;
    // Items not waiting, whatever their state.
    long nonLimitedItemsCount() const;
    // The oldest item paused by the user.
    std::shared_ptr<DownloadItem> pausedItem() const;

    std::shared_ptr<TurboModeManagerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<TurboModeManagerDelegate> delegate) { _delegate = std::move(delegate); }

private:
    bool _enabled = false;
    std::weak_ptr<TurboModeManagerDelegate> _delegate;
};
