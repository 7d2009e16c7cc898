#include "MediaPlayer/MPMoviePlayerController.h"

#include <cairo.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <limits>
#include <mutex>

#include <fmt/format.h>

#include "Foundation/Dispatch.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/Singleton.h"
#include "MediaPlayer/MPMovieView.h"
#include "MediaPlayer/MPVLibrary.h"
#include "MediaPlayer/MPVolumeView.h"
#include "MediaPlayer/SoundDevice.h"
#include "Network/URLUtilities.h"
#include "UIKit/UIColor.h"

namespace {

constexpr const char* kMoviePlayerLogName = "MPMoviePlayerController";
// Frames larger than this are drawn scaled down: the software renderer's cost
// grows with the pixels.
constexpr int kMaxFrameWidth = 1920, kMaxFrameHeight = 1080;

std::mutex gOutputsMutex;
MPMoviePlayerController::Outputs gOutputs;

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
    std::weak_ptr<MPMoviePlayerController> owner;
    const detail::MPVLibrary* lib = nullptr;
    mpv_handle* mpv = nullptr;
    mpv_render_context* render = nullptr;
    std::atomic<bool> eventsPending{false}, framePending{false};

    static void wakeup(void* context) {
        auto* bridge = static_cast<Bridge*>(context);
        if (bridge->eventsPending.exchange(true)) return;
        dispatch_async(dispatch_get_main_queue(), [weak = bridge->owner] {
            if (auto player = weak.lock()) player->handleEvents();
        });
    }
    static void frameReady(void* context) {
        auto* bridge = static_cast<Bridge*>(context);
        if (bridge->framePending.exchange(true)) return;
        dispatch_async(dispatch_get_main_queue(), [weak = bridge->owner] {
            if (auto player = weak.lock()) player->renderFrame();
        });
    }
};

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

bool MPMoviePlayerController::isPlayableAddress(std::string_view contentURL) {
    if (URLIsHTTP(contentURL)) return URLParse(contentURL).has_value();
    auto path = filePathOfURL(contentURL);
    if (!path) return false;
    std::error_code ec;
    auto file = std::filesystem::weakly_canonical(*path, ec);
    if (ec || !std::filesystem::is_regular_file(file, ec)) return false;
    auto root = std::filesystem::weakly_canonical(NSFileManager::sandboxRoot(), ec);
    return !ec && isInside(file, root);
}

MPMoviePlayerController::MPMoviePlayerController(std::string contentURL)
    : _contentURL(std::move(contentURL)), _duration(std::numeric_limits<double>::quiet_NaN()) {
    // Posted on the main thread, where the player lives and dies.
    NSNotificationCenter::defaultCenter().addObserver(this, std::string(kSystemVolumeDidChangeNotification), nullptr,
                                                      [this](const NSNotification&) { applyVolume(); });
}

MPMoviePlayerController::~MPMoviePlayerController() {
    NSNotificationCenter::defaultCenter().removeObserver(this);
    destroyCore();
}

std::shared_ptr<UIView> MPMoviePlayerController::view() {
    if (!_view) {
        _view = std::make_shared<MPMovieView>(weak_from_this());
        _view->setBackgroundColor(UIColor::blackColor());
    }
    return _view;
}

void MPMoviePlayerController::setScalingMode(MPMovieScalingMode m) {
    _scalingMode = m;
    if (_view) _view->setNeedsDisplay();
}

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
    if (!bridge->mpv) return "no player";
    const auto out = outputs();
    mpv_handle* h = bridge->mpv;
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
    if (mpv.initialize(h) < 0) {
        mpv.terminate_destroy(h);
        return "no player";
    }
    mpv.request_log_messages(h, "error");
    if (out.video) {
        char apiType[] = MPV_RENDER_API_TYPE_SW;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiType}, {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv.render_context_create(&bridge->render, h, params) >= 0)
            mpv.render_context_set_update_callback(bridge->render, &Bridge::frameReady, bridge.get());
        else
            bridge->render = nullptr;
    }
    mpv.observe_property(h, 0, "duration", MPV_FORMAT_DOUBLE);
    mpv.observe_property(h, 0, "paused-for-cache", MPV_FORMAT_FLAG);
    _bridge = bridge.release();
    mpv.set_wakeup_callback(h, &Bridge::wakeup, _bridge);
    applyVolume();
    return std::nullopt;
}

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

void MPMoviePlayerController::applyVolume() {
    if (!_bridge) return;
    double volume = static_cast<double>(MPVolumeView::systemVolume()) * 100;
    _bridge->lib->set_property_async(_bridge->mpv, 0, "volume", MPV_FORMAT_DOUBLE, &volume);
}

void MPMoviePlayerController::prepareToPlay() {
    if (_loading || _loaded) return;
    if (!isPlayableAddress(_contentURL)) {
        failWithoutLoading("unsupported address");
        return;
    }
    const double start = _seekTarget.value_or(_initialPlaybackTime);
    if (!_bridge && !detail::mpvLibraryAnswered()) {
        // The first movie opens the library (and the two hundred it needs) off
        // the main thread, which meanwhile keeps drawing; loading goes on here.
        _loading = _awaitingLibrary = true;
        _ended = _stopRequested = false;
        _lastTime = std::isfinite(start) && start > 0 ? start : 0;
        dispatch_async(dispatch_get_global_queue(), [weak = weak_from_this()] {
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
    _seekTarget.reset();
    _lastTime = std::isfinite(start) && start > 0 ? start : 0;
    _duration = std::numeric_limits<double>::quiet_NaN();
    mpv.set_property_string(h, "start", fmt::format("{}", _lastTime).c_str());
    mpv.set_property_string(h, "pause", _wantsPlay ? "no" : "yes");
    const auto path = filePathOfURL(_contentURL);
    const std::string target = path ? *path : _contentURL;
    const char* command[] = {"loadfile", target.c_str(), "replace", nullptr};
    if (mpv.command(h, command) < 0) {
        failWithoutLoading("cannot load");
        return;
    }
    _loading = true;
    _ended = _stopRequested = false;
    _pausedForCache = false;
}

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

void MPMoviePlayerController::failWithoutLoading(const std::string& error) {
    PLog(kMoviePlayerLogName, "cannot play {}: {}", _contentURL, error);
    // As a failed load: later, on the main queue, once the caller observes.
    dispatch_async(dispatch_get_main_queue(), [weak = weak_from_this(), error] {
        if (auto self = weak.lock()) self->finish(MPMovieFinishReasonPlaybackError, error);
    });
}

void MPMoviePlayerController::play() {
    _wantsPlay = true;
    if (!_loading && !_loaded) {
        prepareToPlay();
    } else if (_bridge) {
        _bridge->lib->set_property_string(_bridge->mpv, "pause", "no");
    }
    setPlaybackState(MPMoviePlaybackStatePlaying);
}

void MPMoviePlayerController::pause() {
    _wantsPlay = false;
    if (!_loading && !_loaded) return;
    if (_bridge) _bridge->lib->set_property_string(_bridge->mpv, "pause", "yes");
    setPlaybackState(MPMoviePlaybackStatePaused);
}

void MPMoviePlayerController::stop() {
    _wantsPlay = false;
    if ((_loading || _loaded) && _bridge && !_stopRequested) {
        _lastTime = currentPlaybackTime();
        _stopRequested = true;
        const char* command[] = {"stop", nullptr};
        _bridge->lib->command(_bridge->mpv, command);
    } else if (_awaitingLibrary) {
        _stopRequested = true;
    }
    setPlaybackState(MPMoviePlaybackStateStopped);
}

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
    if (!std::isfinite(seconds)) return;
    seconds = std::max(0.0, seconds);
    _seekTarget = seconds;
    if (_loaded && _bridge) {
        const auto target = fmt::format("{}", seconds);
        const char* command[] = {"seek", target.c_str(), "absolute+exact", nullptr};
        _bridge->lib->command_async(_bridge->mpv, 0, command);
    }
}

double MPMoviePlayerController::duration() const { return _duration; }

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
    _bridge->eventsPending = false;
    // Observers may drop the player while it tells them.
    auto self = shared_from_this();
    while (_bridge) {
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
                if (!_loading) break;
                _loading = false;
                _loaded = true;
                std::int64_t w = 0, h = 0;
                if (_bridge->lib->get_property(_bridge->mpv, "width", MPV_FORMAT_INT64, &w) >= 0 &&
                    _bridge->lib->get_property(_bridge->mpv, "height", MPV_FORMAT_INT64, &h) >= 0)
                    _naturalSize = CGSizeMake(static_cast<CGFloat>(w), static_cast<CGFloat>(h));
                if (_seekTarget) {
                    const auto target = fmt::format("{}", *_seekTarget);
                    const char* command[] = {"seek", target.c_str(), "absolute+exact", nullptr};
                    _bridge->lib->command_async(_bridge->mpv, 0, command);
                }
                setLoadState(MPMovieLoadStatePlayable);
                break;
            }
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
            case MPV_EVENT_SHUTDOWN:
                return;
            default:
                break;
        }
    }
}

void MPMoviePlayerController::renderFrame() {
    if (!_bridge || !_bridge->render) return;
    _bridge->framePending = false;
    if (!(_bridge->lib->render_context_update(_bridge->render) & MPV_RENDER_UPDATE_FRAME)) return;
    std::int64_t w = 0, h = 0;
    if (_bridge->lib->get_property(_bridge->mpv, "dwidth", MPV_FORMAT_INT64, &w) < 0 ||
        _bridge->lib->get_property(_bridge->mpv, "dheight", MPV_FORMAT_INT64, &h) < 0 || w <= 0 || h <= 0)
        return;
    const double shrink =
        std::min({1.0, static_cast<double>(kMaxFrameWidth) / w, static_cast<double>(kMaxFrameHeight) / h});
    auto frame = std::make_shared<MPVideoFrame>();
    frame->width = std::max(1, static_cast<int>(std::lround(w * shrink)));
    frame->height = std::max(1, static_cast<int>(std::lround(h * shrink)));
    frame->stride = (frame->width * 4 + 63) / 64 * 64;
    frame->pixels.assign(static_cast<std::size_t>(frame->stride) * frame->height, 0);
    int size[2] = {frame->width, frame->height};
    std::size_t stride = static_cast<std::size_t>(frame->stride);
    char format[] = "bgr0";  // cairo's RGB24 on a little-endian machine
    int block = 0;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                 {MPV_RENDER_PARAM_SW_FORMAT, format},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, frame->pixels.data()},
                                 {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (_bridge->lib->render_context_render(_bridge->render, params) < 0) return;
    _frame = std::move(frame);
    if (_view) _view->setNeedsDisplay();
}

void MPMoviePlayerController::drawFrame(cairo_t* cr, CGRect bounds) const {
    cairo_save(cr);
    cairo_rectangle(cr, bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    const auto frame = _frame;
    if (frame && frame->width > 0 && frame->height > 0 && bounds.size.width > 0 && bounds.size.height > 0) {
        const double fw = frame->width, fh = frame->height;
        double sx = 1, sy = 1;
        switch (_scalingMode) {
            case MPMovieScalingModeNone:
                break;
            case MPMovieScalingModeAspectFit:
                sx = sy = std::min(bounds.size.width / fw, bounds.size.height / fh);
                break;
            case MPMovieScalingModeAspectFill:
                sx = sy = std::max(bounds.size.width / fw, bounds.size.height / fh);
                break;
            case MPMovieScalingModeFill:
                sx = bounds.size.width / fw;
                sy = bounds.size.height / fh;
                break;
        }
        const double x = bounds.origin.x + (bounds.size.width - fw * sx) / 2;
        const double y = bounds.origin.y + (bounds.size.height - fh * sy) / 2;
        cairo_surface_t* surface =
            cairo_image_surface_create_for_data(const_cast<unsigned char*>(frame->pixels.data()), CAIRO_FORMAT_RGB24,
                                                frame->width, frame->height, frame->stride);
        if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
            cairo_translate(cr, x, y);
            cairo_scale(cr, sx, sy);
            cairo_set_source_surface(cr, surface, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
            cairo_rectangle(cr, 0, 0, fw, fh);
            cairo_fill(cr);
        }
        cairo_surface_destroy(surface);
    }
    cairo_restore(cr);
}
