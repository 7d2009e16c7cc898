#pragma once
// Turbo mode: the download queue's running limit is one download not waiting,
// fifteen while turbo mode is on. Turbo mode is granted from outside
// (enableTurboMode(true)), stored, and ends when the queue empties; it only
// sets the queue's limit, and the queue decides which downloads wait and
// which run (DownloadVideoManager). The limit's questions below are answered
// by the queue. Also: whether the turbo-mode hint is still to be shown.
// Main thread only.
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
    // Turbo mode as stored, and the queue's limit set by it.
    TurboModeManager();

    // True once per install: the first time it is asked.
    bool shouldShowTurboModeHint();
    // Stores the flag, tells the delegate and sets the queue's limit (a higher
    // one starts waiting downloads).
    void enableTurboMode(bool enabled);
    bool turboModeEnabled() const { return _enabled; }
    long downloadsCountForCurrentMode() const { return _enabled ? kTurboDownloadsLimit : kDownloadsLimit; }

    // The queue's rules, asked of the queue.
    bool nextAddedDownloadItemWillWaitByLimit();
    void downloadItemDidPaused(const std::shared_ptr<DownloadItem>& item);
    void downloadItemDidRemoved();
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
