#include "MediaPlayer/MPMoviePlayerController.h"

#include <cairo.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "Foundation/Dispatch.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/Singleton.h"
#include "MediaPlayer/MPMovieView.h"
#include "MediaPlayer/MPVLibrary.h"
#include "MediaPlayer/MPVolumeView.h"
#include "MediaPlayer/MediaFileCheck.h"
#include "MediaPlayer/SoundDevice.h"
#include "Network/URLUtilities.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIScreen.h"

namespace {

constexpr const char* kMoviePlayerLogName = "MPMoviePlayerController";
// No picture is rendered larger than this, whatever the view's size: the
// software renderer's cost grows with the pixels.
constexpr int kMaxFrameWidth = 1920, kMaxFrameHeight = 1080;

// gOutputs is read and written only under this lock, by outputs(), setOutputs() and the reset
// below.
std::mutex gOutputsMutex;
// Read once per core in createCore, so a change affects only cores created after it.
MPMoviePlayerController::Outputs gOutputs;

// Back to default Outputs at every reset that reaches Settings, so one test's choice does not
// carry into the next.
const GlobalStateReset kOutputsReset(ResetStage::Settings, [] {
    std::lock_guard lock(gOutputsMutex);
    gOutputs = {};
});

constexpr std::string_view kFileScheme = "file://";

std::optional<std::string> filePathOfURL(std::string_view url) {
    if (url.substr(0, kFileScheme.size()) != kFileScheme) return std::nullopt;
    auto path = URLPercentDecode(url.substr(kFileScheme.size()));
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return std::nullopt;
    return path;
}

// Compares whole path elements, so /box/x is inside /box but /boxes/x is not, and /box itself
// counts as inside. Both paths are canonical at the call, so a ".." cannot step out.
bool isInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty()) continue;  // a trailing separator
        if (p == path.end() || *p != *f) return false;
    }
    return true;
}

}  // namespace

// Lives as long as the mpv core; mpv's threads reach the player only by
// posting to the main queue, and only while the player is alive.
struct MPMoviePlayerController::Bridge {
    // Weak, so a block posted after the player is gone does nothing instead of keeping the player
    // alive.
    std::weak_ptr<MPMoviePlayerController> owner;
    const detail::MPVLibrary* lib = nullptr;
    mpv_handle* mpv = nullptr;
    mpv_render_context* render = nullptr;
    // A callback sets its flag when it posts, and the main-thread handler clears it. A burst of
    // callbacks therefore leaves at most one block of each kind queued.
    std::atomic<bool> eventsPending{false}, framePending{false};

    // Called by mpv when events are waiting; it only posts handleEvents to the main queue, which
    // drains them all.
    static void wakeup(void* context) {
        auto* bridge = static_cast<Bridge*>(context);
        // A block is already queued and not yet run; it will drain this event too.
        if (bridge->eventsPending.exchange(true)) return;
        dispatch_async(dispatch_get_main_queue(), [weak = bridge->owner] {
            if (auto player = weak.lock()) player->handleEvents();
        });
    }
    // Called by the render context when a new frame can be rendered; it schedules renderFrame with
    // the view's display updates.
    static void frameReady(void* context) {
        auto* bridge = static_cast<Bridge*>(context);
        if (bridge->framePending.exchange(true)) return;
        // A new picture changes only what the view draws.
        NSRunLoop::mainRunLoop().postDisplayUpdate([weak = bridge->owner] {
            if (auto player = weak.lock()) player->renderFrame();
        });
    }
};

// Returns a copy taken under the lock.
MPMoviePlayerController::Outputs MPMoviePlayerController::outputs() {
    std::lock_guard lock(gOutputsMutex);
    return gOutputs;
}

void MPMoviePlayerController::setOutputs(Outputs outputs) {
    std::lock_guard lock(gOutputsMutex);
    gOutputs = outputs;
}

std::string MPMoviePlayerController::fileURLWithPath(std::string_view path) {
    std::string out(kFileScheme);
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~')
            out += static_cast<char>(c);
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

// An HTTP address must parse. A file must be a regular file that, with symlinks resolved by
// weakly_canonical, lies inside the canonical sandbox root. A link that points out of the sandbox
// therefore fails.
bool MPMoviePlayerController::isPlayableAddress(std::string_view contentURL) {
    if (URLIsHTTP(contentURL)) return URLParse(contentURL).has_value();
    auto path = filePathOfURL(contentURL);
    if (!path) return false;
    std::error_code ec;
    auto file = std::filesystem::weakly_canonical(*path, ec);
    // Any error from resolving the path or testing the file rejects the address.
    if (ec || !std::filesystem::is_regular_file(file, ec)) return false;
    auto root = std::filesystem::weakly_canonical(NSFileManager::sandboxRoot(), ec);
    return !ec && isInside(file, root);
}

// A NaN duration means unknown until mpv reports a positive one. The observer captures this, which
// is why the destructor removes it first.
MPMoviePlayerController::MPMoviePlayerController(std::string contentURL)
    : _contentURL(std::move(contentURL)), _duration(std::numeric_limits<double>::quiet_NaN()) {
    // Posted on the main thread, where the player lives and dies.
    NSNotificationCenter::defaultCenter().addObserver(this, std::string(kSystemVolumeDidChangeNotification), nullptr,
                                                      [this](const NSNotification&) { applyVolume(); });
}

MPMoviePlayerController::~MPMoviePlayerController() {
    NSNotificationCenter::defaultCenter().removeObserver(this);
    // The observer is removed first, so applyVolume cannot run against a core that is being torn
    // down.
    destroyCore();
}

// Created on first use. It holds the player weakly, so the player owning the view makes no cycle.
std::shared_ptr<UIView> MPMoviePlayerController::view() {
    if (!_view) {
        _view = std::make_shared<MPMovieView>(weak_from_this());
        _view->setBackgroundColor(UIColor::blackColor());
    }
    return _view;
}

// The next renderFrame or drawFrame picks the picture size for the new mode.
void MPMoviePlayerController::setScalingMode(MPMovieScalingMode m) {
    _scalingMode = m;
    if (_view) _view->setNeedsDisplay();
}

// Returns an error text, or nothing on success. If a core already exists it does nothing, so after
// a finish the idle core is reused by the next prepareToPlay.
std::optional<std::string> MPMoviePlayerController::createCore() {
    if (_bridge) return std::nullopt;
    std::string error;
    const auto* lib = detail::mpvLibrary(&error);
    if (!lib) return "the player library cannot be loaded: " + error;
    const auto& mpv = *lib;
    auto bridge = std::make_unique<Bridge>();
    bridge->owner = weak_from_this();
    bridge->lib = lib;
    bridge->mpv = mpv.create();
    // On this early return the unique_ptr frees the half-built bridge.
    if (!bridge->mpv) return "no player";
    const auto out = outputs();
    mpv_handle* h = bridge->mpv;
    // These are set before initialize. "pause yes" keeps anything from playing until prepareToPlay
    // sets pause from _wantsPlay. "vo libmpv" is what allows the render context below.
    const std::pair<const char*, const char*> options[] = {
        {"config", "no"},
        {"terminal", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"osc", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"idle", "yes"},
        {"keep-open", "no"},
        {"hwdec", "no"},
        {"sub-auto", "no"},
        {"audio-display", "no"},
        {"audio-fallback-to-null", "yes"},
        {"osd-level", "0"},
        {"pause", "yes"},
        {"vo", out.video ? "libmpv" : "null"},
        {"ao", out.audio && detail::soundDeviceAvailable() ? "pulse,alsa,null" : "null"},
    };
    for (const auto& [name, value] : options) mpv.set_option_string(h, name, value);
    // If initialize fails the handle is destroyed here, and the bridge is freed with the
    // unique_ptr.
    if (mpv.initialize(h) < 0) {
        mpv.terminate_destroy(h);
        return "no player";
    }
    // Only error-level messages arrive, as MPV_EVENT_LOG_MESSAGE, and handleEvents logs them.
    mpv.request_log_messages(h, "error");
    // Only with video output. If the context cannot be created, render stays null, renderFrame and
    // renderPicture do nothing, and audio still plays.
    if (out.video) {
        char apiType[] = MPV_RENDER_API_TYPE_SW;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiType}, {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv.render_context_create(&bridge->render, h, params) >= 0)
            mpv.render_context_set_update_callback(bridge->render, &Bridge::frameReady, bridge.get());
        else
            bridge->render = nullptr;
    }
    // Changes to these arrive as MPV_EVENT_PROPERTY_CHANGE events; handleEvents reads the duration
    // as a double and the cache state as an int flag.
    mpv.observe_property(h, 0, "duration", MPV_FORMAT_DOUBLE);
    mpv.observe_property(h, 0, "paused-for-cache", MPV_FORMAT_FLAG);
    // Ownership passes to _bridge before the wakeup callback gets its address. destroyCore clears
    // that callback before deleting it.
    _bridge = bridge.release();
    mpv.set_wakeup_callback(h, &Bridge::wakeup, _bridge);
    // Sets the starting volume; later changes come through the system volume notification.
    applyVolume();
    return std::nullopt;
}

// The callbacks are cleared before the render context and the core are freed, so neither can fire
// on a deleted bridge.
void MPMoviePlayerController::destroyCore() {
    if (!_bridge) return;
    // No callback runs once these return; posted blocks find the player gone.
    if (_bridge->render) {
        _bridge->lib->render_context_set_update_callback(_bridge->render, nullptr, nullptr);
        _bridge->lib->render_context_free(_bridge->render);
    }
    _bridge->lib->set_wakeup_callback(_bridge->mpv, nullptr, nullptr);
    _bridge->lib->terminate_destroy(_bridge->mpv);
    delete _bridge;
    _bridge = nullptr;
}

// The system volume is scaled by 100, so 0.5 gives an mpv volume of 50. The property is set
// asynchronously, so the main thread does not wait on the core.
void MPMoviePlayerController::applyVolume() {
    if (!_bridge) return;
    double volume = static_cast<double>(MPVolumeView::systemVolume()) * 100;
    _bridge->lib->set_property_async(_bridge->mpv, 0, "volume", MPV_FORMAT_DOUBLE, &volume);
}

// Calls while loading or loaded do nothing. Every failure is reported later as a PlaybackError
// finish, through failWithoutLoading.
void MPMoviePlayerController::prepareToPlay() {
    if (_loading || _loaded) return;
    if (!isPlayableAddress(_contentURL)) {
        failWithoutLoading("unsupported address");
        return;
    }
    // A local file plays only as the audio or video container it holds.
    const auto path = filePathOfURL(_contentURL);
    std::error_code ec;
    // The file exists, since isPlayableAddress checked it, and is loaded under its canonical name.
    // For an HTTP address, path is empty and no container is needed.
    const std::string file = path ? std::filesystem::canonical(*path, ec).string() : std::string();
    const auto container = path && !ec ? detail::mediaContainerOfFile(file) : std::nullopt;
    // Covers a local file that cannot be resolved as well as one whose content is not a known
    // container.
    if (path && !container) {
        failWithoutLoading("not a media file");
        return;
    }
    // A seek set before loading wins over the initial playback time.
    const double start = _seekTarget.value_or(_initialPlaybackTime);
    // _loading is set so that repeated prepareToPlay or play calls return early during the wait.
    // _lastTime is set so currentPlaybackTime reports the start time meanwhile.
    if (!_bridge && !detail::mpvLibraryAnswered()) {
        // The first movie opens the library (and the two hundred it needs) off
        // the main thread, which meanwhile keeps drawing; loading goes on here.
        _loading = _awaitingLibrary = true;
        _ended = _stopRequested = false;
        _lastTime = std::isfinite(start) && start > 0 ? start : 0;
        dispatch_async(dispatch_get_global_queue(), [weak = weak_from_this()] {
            // Called only for the loading; createCore asks for the library again on the main
            // thread.
            detail::mpvLibrary();
            dispatch_async(dispatch_get_main_queue(), [weak] {
                if (auto self = weak.lock()) self->libraryArrived();
            });
        });
        return;
    }
    if (auto error = createCore()) {
        failWithoutLoading(*error);
        return;
    }
    const auto& mpv = *_bridge->lib;
    mpv_handle* h = _bridge->mpv;
    // The pending seek becomes the "start" below. A seek set after this point is applied at
    // MPV_EVENT_FILE_LOADED.
    _seekTarget.reset();
    // A negative or NaN start becomes 0; for example, -3 starts at 0.
    _lastTime = std::isfinite(start) && start > 0 ? start : 0;
    _duration = std::numeric_limits<double>::quiet_NaN();
    // Set before loadfile, so the file opens at that time.
    mpv.set_property_string(h, "start", fmt::format("{}", _lastTime).c_str());
    // A play() that came before loading started takes effect here.
    mpv.set_property_string(h, "pause", _wantsPlay ? "no" : "yes");
    const std::string target = path ? file : _contentURL;
    const std::string fileOptions = container ? detail::localMediaFileOptions(*container) : std::string();
    // The container's options are passed only for a local file; for an address the null ends the
    // array after "replace".
    const char* command[] = {"loadfile", target.c_str(), "replace", container ? fileOptions.c_str() : nullptr, nullptr};
    if (mpv.command(h, command) < 0) {
        failWithoutLoading("cannot load");
        return;
    }
    // The state changes only once the core has accepted the command; a rejected load leaves the
    // player idle.
    _loading = true;
    _ended = _stopRequested = false;
    _pausedForCache = false;
    // Makes renderFrame read dwidth and dheight again at the first frame.
    _displaySizeStale = true;
}

// Ignored unless this player is waiting for the library. Clearing _loading lets the prepareToPlay
// at the end go through instead of returning early.
void MPMoviePlayerController::libraryArrived() {
    if (!_awaitingLibrary) return;
    _awaitingLibrary = _loading = false;
    // Stopped meanwhile: it ends as a stop during loading does.
    if (_stopRequested) {
        finish(MPMovieFinishReasonUserExited, {});
        return;
    }
    prepareToPlay();
}

// Posting through a weak pointer means a player dropped in the meantime gets no finish.
void MPMoviePlayerController::failWithoutLoading(const std::string& error) {
    PLog(kMoviePlayerLogName, "cannot play {}: {}", _contentURL, error);
    // As a failed load: later, on the main queue, once the caller observes.
    dispatch_async(dispatch_get_main_queue(), [weak = weak_from_this(), error] {
        if (auto self = weak.lock()) self->finish(MPMovieFinishReasonPlaybackError, error);
    });
}

// The state turns Playing at once, even while loading. While waiting for the library there is no
// core, and _wantsPlay is applied in prepareToPlay.
void MPMoviePlayerController::play() {
    _wantsPlay = true;
    if (!_loading && !_loaded) {
        prepareToPlay();
    } else if (_bridge) {
        _bridge->lib->set_property_string(_bridge->mpv, "pause", "no");
    }
    setPlaybackState(MPMoviePlaybackStatePlaying);
}

// Before anything loads, this only records the wish; the state and its notification stay
// unchanged.
void MPMoviePlayerController::pause() {
    _wantsPlay = false;
    if (!_loading && !_loaded) return;
    if (_bridge) _bridge->lib->set_property_string(_bridge->mpv, "pause", "yes");
    setPlaybackState(MPMoviePlaybackStatePaused);
}

// Records the position before the stop. The stop command comes back as END_FILE STOP, which
// finishes as UserExited. _stopRequested keeps a second stop from sending it again.
void MPMoviePlayerController::stop() {
    _wantsPlay = false;
    if ((_loading || _loaded) && _bridge && !_stopRequested) {
        _lastTime = currentPlaybackTime();
        _stopRequested = true;
        const char* command[] = {"stop", nullptr};
        _bridge->lib->command(_bridge->mpv, command);
    } else if (_awaitingLibrary) {
        // No core yet: libraryArrived sees the flag and finishes instead of loading.
        _stopRequested = true;
    }
    setPlaybackState(MPMoviePlaybackStateStopped);
}

// A pending seek answers first. While playing, the position comes from mpv and is cached in
// _lastTime; otherwise the last known time is returned.
double MPMoviePlayerController::currentPlaybackTime() const {
    if (_seekTarget) return *_seekTarget;
    if (_loaded && _bridge && !_stopRequested) {
        double t = 0;
        if (_bridge->lib->get_property(_bridge->mpv, "time-pos", MPV_FORMAT_DOUBLE, &t) >= 0 && std::isfinite(t)) {
            const_cast<MPMoviePlayerController*>(this)->_lastTime = std::max(0.0, t);
        }
    }
    return _lastTime;
}

void MPMoviePlayerController::setCurrentPlaybackTime(double seconds) {
    // Non-finite times are ignored, and negative ones become 0.
    if (!std::isfinite(seconds)) return;
    seconds = std::max(0.0, seconds);
    _seekTarget = seconds;
    // Before the load, the target stays pending; it becomes the start or is sought at FILE_LOADED.
    // currentPlaybackTime reports it until PLAYBACK_RESTART clears it.
    if (_loaded && _bridge) {
        const auto target = fmt::format("{}", seconds);
        const char* command[] = {"seek", target.c_str(), "absolute+exact", nullptr};
        _bridge->lib->command_async(_bridge->mpv, 0, command);
    }
}

double MPMoviePlayerController::duration() const { return _duration; }

// Notifies only on a change, so repeated play() calls post once.
void MPMoviePlayerController::setPlaybackState(MPMoviePlaybackState s) {
    if (_playbackState == s) return;
    _playbackState = s;
    NSNotificationCenter::defaultCenter().postNotificationName(
        std::string(MPMoviePlayerPlaybackStateDidChangeNotification), this);
}

void MPMoviePlayerController::setLoadState(unsigned s) {
    if (_loadState == s) return;
    _loadState = s;
    NSNotificationCenter::defaultCenter().postNotificationName(std::string(MPMoviePlayerLoadStateDidChangeNotification),
                                                               this);
}

// The core is not destroyed here; it stays idle for the next prepareToPlay. For a movie that
// played to its end with a duration of 12.5, the time stays at 12.5. Observers get the Stopped
// state first, then DidFinish with the reason and, for an error, its text.
void MPMoviePlayerController::finish(MPMovieFinishReason reason, const std::string& error) {
    _loading = _loaded = false;
    _seekTarget.reset();
    _ended = reason == MPMovieFinishReasonPlaybackEnded;
    // A movie that played to its end stands at its end.
    if (_ended && std::isfinite(_duration)) _lastTime = _duration;
    _wantsPlay = false;
    setPlaybackState(MPMoviePlaybackStateStopped);
    nlohmann::json info{{std::string(MPMoviePlayerPlaybackDidFinishReasonUserInfoKey), static_cast<int>(reason)}};
    if (reason == MPMovieFinishReasonPlaybackError) info[std::string(MPMoviePlayerPlaybackErrorUserInfoKey)] = error;
    NSNotificationCenter::defaultCenter().postNotificationName(std::string(MPMoviePlayerPlaybackDidFinishNotification),
                                                               this, info);
}

void MPMoviePlayerController::handleEvents() {
    if (!_bridge) return;
    // Cleared before draining, so a wakeup during the loop queues another pass instead of being
    // lost.
    _bridge->eventsPending = false;
    // Observers may drop the player while it tells them.
    auto self = shared_from_this();
    while (_bridge) {
        // A timeout of zero returns MPV_EVENT_NONE once the queue is empty, which ends the loop
        // without blocking the main thread.
        mpv_event* event = _bridge->lib->wait_event(_bridge->mpv, 0);
        switch (event->event_id) {
            case MPV_EVENT_NONE:
                return;
            case MPV_EVENT_LOG_MESSAGE: {
                auto* m = static_cast<mpv_event_log_message*>(event->data);
                std::string text = m->text ? m->text : "";
                while (!text.empty() && text.back() == '\n') text.pop_back();
                PLog(kMoviePlayerLogName, "mpv {}: {}", m->prefix ? m->prefix : "", text);
                break;
            }
            case MPV_EVENT_FILE_LOADED: {
                // A load that was stopped or finished meanwhile is ignored.
                if (!_loading) break;
                _loading = false;
                _loaded = true;
                // Left as it was when the size is unknown, as for audio only.
                std::int64_t w = 0, h = 0;
                if (_bridge->lib->get_property(_bridge->mpv, "width", MPV_FORMAT_INT64, &w) >= 0 &&
                    _bridge->lib->get_property(_bridge->mpv, "height", MPV_FORMAT_INT64, &h) >= 0)
                    _naturalSize = CGSizeMake(static_cast<CGFloat>(w), static_cast<CGFloat>(h));
                // A seek set while the file was loading.
                if (_seekTarget) {
                    const auto target = fmt::format("{}", *_seekTarget);
                    const char* command[] = {"seek", target.c_str(), "absolute+exact", nullptr};
                    _bridge->lib->command_async(_bridge->mpv, 0, command);
                }
                setLoadState(MPMovieLoadStatePlayable);
                break;
            }
            case MPV_EVENT_VIDEO_RECONFIG:
                _displaySizeStale = true;
                break;
            // Sent after the load and after each seek: the target is reached. PlaythroughOK is
            // held back while the cache stalls.
            case MPV_EVENT_PLAYBACK_RESTART:
                if (!_loaded) break;
                _seekTarget.reset();
                if (!_pausedForCache) setLoadState(MPMovieLoadStatePlayable | MPMovieLoadStatePlaythroughOK);
                break;
            case MPV_EVENT_PROPERTY_CHANGE: {
                auto* p = static_cast<mpv_event_property*>(event->data);
                const std::string name = p->name ? p->name : "";
                if (name == "duration") {
                    const bool known = p->format == MPV_FORMAT_DOUBLE && p->data;
                    const double d = known ? *static_cast<double*>(p->data) : 0;
                    // Zero, NaN or missing durations keep the previous value.
                    if (known && std::isfinite(d) && d > 0) _duration = d;
                } else if (name == "paused-for-cache" && p->format == MPV_FORMAT_FLAG && p->data) {
                    _pausedForCache = *static_cast<int*>(p->data) != 0;
                    if (_loaded)
                        setLoadState(MPMovieLoadStatePlayable |
                                     (_pausedForCache ? MPMovieLoadStateStalled : MPMovieLoadStatePlaythroughOK));
                }
                break;
            }
            case MPV_EVENT_END_FILE: {
                auto* e = static_cast<mpv_event_end_file*>(event->data);
                // End-of-file events after a finish, or for a load never started, are ignored.
                if (!_loading && !_loaded) break;
                switch (e->reason) {
                    case MPV_END_FILE_REASON_EOF:
                        finish(MPMovieFinishReasonPlaybackEnded, {});
                        break;
                    case MPV_END_FILE_REASON_ERROR:
                        PLog(kMoviePlayerLogName, "cannot play {}: {}", _contentURL,
                             _bridge->lib->error_string(e->error));
                        finish(MPMovieFinishReasonPlaybackError, _bridge->lib->error_string(e->error));
                        break;
                    case MPV_END_FILE_REASON_STOP:
                    case MPV_END_FILE_REASON_QUIT:
                        finish(MPMovieFinishReasonUserExited, {});
                        break;
                    default:
                        break;
                }
                break;
            }
            // The core is shutting down: stop draining.
            case MPV_EVENT_SHUTDOWN:
                return;
            default:
                break;
        }
    }
}

// Each row is padded to a multiple of 64 bytes, so width 100 gives 400 bytes of pixels and a
// stride of 448. The buffer size is then a multiple of the alignment. pixels is null when
// allocation fails; renderPicture checks this.
MPVideoFrame::MPVideoFrame(int w, int h)
    : width(w),
      height(h),
      stride((w * 4 + 63) / 64 * 64),
      pixels(static_cast<std::uint8_t*>(std::aligned_alloc(64, static_cast<std::size_t>(stride) * h)), std::free) {}

// Picks the pixel size to render at. For a display size of 1280x720 in 320x240 points at scale 2,
// AspectFit gives k = min(640/1280, 480/720) = 0.5, which yields 640x360. Empty bounds or scale
// keep the video's own size.
std::pair<int, int> MPMoviePlayerController::pictureSize(CGSize bounds, double scale) const {
    const double dw = _displaySize.width, dh = _displaySize.height;
    if (dw <= 0 || dh <= 0) return {0, 0};
    double k = 1;  // no scaling: the video's own size
    if (bounds.width > 0 && bounds.height > 0 && scale > 0) {
        const double kx = bounds.width * scale / dw, ky = bounds.height * scale / dh;
        switch (_scalingMode) {
            case MPMovieScalingModeNone:
                break;
            case MPMovieScalingModeAspectFit:
                k = std::min(kx, ky);
                break;
            case MPMovieScalingModeAspectFill:
                k = std::max(kx, ky);
                break;
            case MPMovieScalingModeFill:
                k = kx;  // the drawing stretches the height
                break;
        }
    }
    // A 3840x2160 video unscaled gets shrink 0.5, which yields 1920x1080; the aspect ratio is
    // kept.
    const double shrink = std::min({1.0, kMaxFrameWidth / (dw * k), kMaxFrameHeight / (dh * k)});
    return {std::max(1, static_cast<int>(std::lround(dw * k * shrink))),
            std::max(1, static_cast<int>(std::lround(dh * k * shrink)))};
}

// Reuses the current buffer when the size matches. _frame is replaced only after a render
// succeeds, so a failed render keeps the old picture.
bool MPMoviePlayerController::renderPicture(int width, int height) {
    if (!_bridge || !_bridge->render || width <= 0 || height <= 0) return false;
    std::shared_ptr<MPVideoFrame> frame = _frame;
    if (!frame || frame->width != width || frame->height != height) {
        frame = std::make_shared<MPVideoFrame>(width, height);
        if (!frame->pixels) return false;
    }
    int size[2] = {frame->width, frame->height};
    std::size_t stride = static_cast<std::size_t>(frame->stride);
    char format[] = "bgr0";  // cairo's RGB24 on a little-endian machine
    // Zero: render at once instead of waiting for the frame's display time.
    int block = 0;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, frame->pixels.get()},
                                 {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (_bridge->lib->render_context_render(_bridge->render, params) < 0) return false;
    _frame = std::move(frame);
    return true;
}

// Clearing the flag first lets the next frame callback post again even if this pass returns early.
void MPMoviePlayerController::renderFrame() {
    if (!_bridge || !_bridge->render) return;
    _bridge->framePending = false;
    // Nothing new to render, for example only a timing update.
    if (!(_bridge->lib->render_context_update(_bridge->render) & MPV_RENDER_UPDATE_FRAME)) return;
    // Each question waits on the player's core: asked once per video, not per frame.
    if (_displaySizeStale || _displaySize.width <= 0 || _displaySize.height <= 0) {
        std::int64_t w = 0, h = 0;
        // While the size is unknown no frame is rendered. The next callback tries again, since the
        // flag is already cleared.
        if (_bridge->lib->get_property(_bridge->mpv, "dwidth", MPV_FORMAT_INT64, &w) < 0 ||
            _bridge->lib->get_property(_bridge->mpv, "dheight", MPV_FORMAT_INT64, &h) < 0 || w <= 0 || h <= 0)
            return;
        _displaySize = CGSizeMake(static_cast<CGFloat>(w), static_cast<CGFloat>(h));
        _displaySizeStale = false;
    }
    // At the size the view was last painted, else at the screen's scale.
    const double scale = _drawScale > 0 ? _drawScale : static_cast<double>(UIScreen::mainScreen()->scale());
    const auto [pw, ph] = pictureSize(_view ? _view->bounds().size : CGSizeZero, scale);
    // Kept to compare sizes after the render.
    const auto before = _frame;
    // Without a view the frame is still rendered, and drawFrame uses it when a view appears.
    if (!renderPicture(pw, ph) || !_view) return;
    // A picture of the same size covers the same place: the black around it stays.
    if (before && before->width == _frame->width && before->height == _frame->height)
        _view->setNeedsDisplayInRect(pictureRect(_view->bounds(), *_frame));
    else
        _view->setNeedsDisplay();
}

// Returns the picture's rect centred in bounds. For a 640x360 frame in 320x240 AspectFit, k = 0.5,
// giving 320x180 at y + 30. None uses the display size as points; Fill takes all of bounds.
CGRect MPMoviePlayerController::pictureRect(CGRect bounds, const MPVideoFrame& frame) const {
    const double fw = frame.width, fh = frame.height;
    CGSize size = bounds.size;
    switch (_scalingMode) {
        case MPMovieScalingModeNone:
            size = _displaySize.width > 0 ? _displaySize : CGSizeMake(fw, fh);
            break;
        case MPMovieScalingModeAspectFit: {
            const double k = std::min(bounds.size.width / fw, bounds.size.height / fh);
            size = CGSizeMake(fw * k, fh * k);
            break;
        }
        case MPMovieScalingModeAspectFill: {
            const double k = std::max(bounds.size.width / fw, bounds.size.height / fh);
            size = CGSizeMake(fw * k, fh * k);
            break;
        }
        case MPMovieScalingModeFill:
            break;
    }
    return CGRectMake(bounds.origin.x + (bounds.size.width - size.width) / 2,
                      bounds.origin.y + (bounds.size.height - size.height) / 2, size.width, size.height);
}

// The clip keeps the picture and its black inside bounds, and cairo_restore undoes it along with
// the matrix and the source.
void MPMoviePlayerController::drawFrame(cairo_t* cr, CGRect bounds) {
    cairo_save(cr);
    cairo_rectangle(cr, bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height);
    cairo_clip(cr);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // The square root of the transform's determinant: a uniform scale of 2 gives a determinant of
    // 4 and a scale of 2, even when rotated.
    const double scale = std::sqrt(std::abs(m.xx * m.yy - m.xy * m.yx));
    if (_frame && scale > 0 && bounds.size.width > 0 && bounds.size.height > 0) {
        // Remembered so that renderFrame renders at the scale the view is drawn at.
        _drawScale = scale;
        const auto [pw, ph] = pictureSize(bounds.size, scale);
        // The view's size or scale changed: re-render now, so this paint matches the new size.
        if (pw != _frame->width || ph != _frame->height) renderPicture(pw, ph);
    }
    // This local reference keeps the pixels alive while the surface uses them.
    const auto frame = _frame;
    if (frame && frame->width > 0 && frame->height > 0 && bounds.size.width > 0 && bounds.size.height > 0) {
        const double fw = frame->width, fh = frame->height;
        const CGRect place = pictureRect(bounds, *frame);
        const CGSize size = place.size;
        double x = place.origin.x, y = place.origin.y;
        // Black around the picture only: it covers its own part.
        cairo_rectangle(cr, bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height);
        cairo_rectangle(cr, x, y, size.width, size.height);
        // Even-odd over the two rectangles fills bounds minus the picture's place.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_fill(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        // The surface wraps the frame's pixels without copying them.
        cairo_surface_t* surface = cairo_image_surface_create_for_data(frame->pixels.get(), CAIRO_FORMAT_RGB24,
                                                                       frame->width, frame->height, frame->stride);
        if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
            double right = x + size.width, bottom = y + size.height;
            // The corners in device pixels, to test whether the picture maps one frame pixel to
            // one device pixel.
            cairo_user_to_device(cr, &x, &y);
            cairo_user_to_device(cr, &right, &bottom);
            // True only for an unrotated, unflipped transform where the place spans exactly the
            // frame's width and height in device pixels.
            const bool onePixelEach = m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0 &&
                                      std::lround(right - x) == frame->width &&
                                      std::lround(bottom - y) == frame->height;
            if (onePixelEach) {
                // Rendered at the size it shows: copied, not filtered.
                cairo_identity_matrix(cr);
                // Whole device pixels, so the copy needs no resampling.
                x = std::round(x);
                y = std::round(y);
                cairo_set_source_surface(cr, surface, x, y);
                cairo_rectangle(cr, x, y, fw, fh);
            } else {
                // Otherwise the frame is scaled into its place, with bilinear filtering.
                cairo_translate(cr, place.origin.x, place.origin.y);
                cairo_scale(cr, size.width / fw, size.height / fh);
                cairo_set_source_surface(cr, surface, 0, 0);
                cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
                cairo_rectangle(cr, 0, 0, fw, fh);
            }
            cairo_fill(cr);
        }
        // Only the wrapper goes; the pixels stay with the frame.
        cairo_surface_destroy(surface);
    } else {
        // With no frame yet the whole of bounds is black.
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
    }
    cairo_restore(cr);
}
