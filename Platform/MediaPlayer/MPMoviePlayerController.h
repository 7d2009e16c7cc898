#pragma once
// The movie player over libmpv: one content address (http/https, or a file
// URL inside the sandbox), loading, playing, pausing, seeking and stopping,
// with the platform's three notifications (object: the player). libmpv is
// loaded when the first movie is prepared; without it every movie finishes
// as one that cannot be loaded (MPMovieFinishReasonPlaybackError). mpv's own
// threads only wake the main queue; every state change, notification and
// frame happens on the main thread. A player freed while loading leaves no
// callback behind.
//
// Outputs are a platform setting: by default no sound and no picture (tests);
// the program turns both on. With video on, each new frame is drawn by mpv's
// software renderer into a bitmap that the player's view paints.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "UIKit/CGGeometry.h"

class UIView;
class MPMovieView;
typedef struct _cairo cairo_t;

inline constexpr std::string_view MPMoviePlayerLoadStateDidChangeNotification =
    "MPMoviePlayerLoadStateDidChangeNotification";
inline constexpr std::string_view MPMoviePlayerPlaybackStateDidChangeNotification =
    "MPMoviePlayerPlaybackStateDidChangeNotification";
inline constexpr std::string_view MPMoviePlayerPlaybackDidFinishNotification =
    "MPMoviePlayerPlaybackDidFinishNotification";
inline constexpr std::string_view MPMoviePlayerPlaybackDidFinishReasonUserInfoKey =
    "MPMoviePlayerPlaybackDidFinishReasonUserInfoKey";
// The error text of a finish with reason MPMovieFinishReasonPlaybackError.
inline constexpr std::string_view MPMoviePlayerPlaybackErrorUserInfoKey = "error";

enum MPMoviePlaybackState : int {
    MPMoviePlaybackStateStopped = 0,
    MPMoviePlaybackStatePlaying = 1,
    MPMoviePlaybackStatePaused = 2,
    MPMoviePlaybackStateInterrupted = 3,
    MPMoviePlaybackStateSeekingForward = 4,
    MPMoviePlaybackStateSeekingBackward = 5,
};

enum MPMovieLoadState : unsigned {
    MPMovieLoadStateUnknown = 0,
    MPMovieLoadStatePlayable = 1 << 0,
    MPMovieLoadStatePlaythroughOK = 1 << 1,
    MPMovieLoadStateStalled = 1 << 2,
};

enum MPMovieFinishReason : int {
    MPMovieFinishReasonPlaybackEnded = 0,
    MPMovieFinishReasonPlaybackError = 1,
    MPMovieFinishReasonUserExited = 2,
};

enum MPMovieScalingMode : int {
    MPMovieScalingModeNone = 0,
    MPMovieScalingModeAspectFit = 1,
    MPMovieScalingModeAspectFill = 2,
    MPMovieScalingModeFill = 3,
};

enum MPMovieControlStyle : int {
    MPMovieControlStyleNone = 0,
    MPMovieControlStyleEmbedded = 1,
    MPMovieControlStyleFullscreen = 2,
    MPMovieControlStyleDefault = MPMovieControlStyleEmbedded,
};

enum MPMovieSourceType : int {
    MPMovieSourceTypeUnknown = 0,
    MPMovieSourceTypeFile = 1,
    MPMovieSourceTypeStreaming = 2,
};

// One decoded picture: 32-bit pixels in cairo's RGB24 layout, 64-byte
// aligned rows (the software renderer's fast path).
struct MPVideoFrame {
    MPVideoFrame(int width, int height);
    int width = 0, height = 0, stride = 0;
    std::unique_ptr<std::uint8_t, void (*)(void*)> pixels;
};

class MPMoviePlayerController : public std::enable_shared_from_this<MPMoviePlayerController> {
public:
    struct Outputs {
        bool audio = false;  // mpv's own audio output, else none
        bool video = false;  // frames drawn into the view, else decoded and dropped
    };
    static Outputs outputs();
    static void setOutputs(Outputs outputs);

    // "file://" + the escaped path.
    static std::string fileURLWithPath(std::string_view path);
    // Whether the player accepts the address: http or https with a host, or a
    // file URL of a file inside the sandbox.
    static bool isPlayableAddress(std::string_view contentURL);

    explicit MPMoviePlayerController(std::string contentURL);
    ~MPMoviePlayerController();
    MPMoviePlayerController(const MPMoviePlayerController&) = delete;
    MPMoviePlayerController& operator=(const MPMoviePlayerController&) = delete;

    const std::string& contentURL() const { return _contentURL; }
    MPMovieSourceType movieSourceType() const { return _sourceType; }
    void setMovieSourceType(MPMovieSourceType t) { _sourceType = t; }
    bool allowsAirPlay() const { return _allowsAirPlay; }
    void setAllowsAirPlay(bool a) { _allowsAirPlay = a; }
    MPMovieControlStyle controlStyle() const { return _controlStyle; }
    void setControlStyle(MPMovieControlStyle s) { _controlStyle = s; }
    MPMovieScalingMode scalingMode() const { return _scalingMode; }
    void setScalingMode(MPMovieScalingMode m);
    double initialPlaybackTime() const { return _initialPlaybackTime; }
    void setInitialPlaybackTime(double t) { _initialPlaybackTime = t; }
    bool shouldAutoplay() const { return _shouldAutoplay; }
    void setShouldAutoplay(bool a) { _shouldAutoplay = a; }

    // The view the video is drawn in (black where there is no picture).
    std::shared_ptr<UIView> view();

    // Starts loading (once; again after a stop or an end).
    void prepareToPlay();
    bool isPreparedToPlay() const { return _loaded; }
    void play();
    void pause();
    // Ends the movie; while one is loaded or loading the finish reason is
    // MPMovieFinishReasonUserExited. A stopped player posts nothing more.
    void stop();

    // Seconds; the position a seek asked for until it is reached, the
    // duration once the movie ended.
    double currentPlaybackTime() const;
    void setCurrentPlaybackTime(double seconds);
    // Seconds; not a number until known.
    double duration() const;
    MPMoviePlaybackState playbackState() const { return _playbackState; }
    unsigned loadState() const { return _loadState; }
    // Size of the video's picture in pixels; zero until known.
    CGSize naturalSize() const { return _naturalSize; }

    // The latest picture (video output on); nothing before the first. It is
    // rendered at the size it is drawn in the view's pixels, into one buffer
    // reused while that size holds.
    std::shared_ptr<const MPVideoFrame> currentFrame() const { return _frame; }
    // Paints the latest picture into bounds (view coordinates) by the scaling
    // mode, over black. Drawn at another size in pixels than the last (the
    // view turned, a snapshot at another scale), the picture is rendered
    // again at that size.
    void drawFrame(cairo_t* cr, CGRect bounds);

    struct Bridge;

private:
    // Makes the mpv core on first use; why not, when it cannot.
    std::optional<std::string> createCore();
    void destroyCore();
    void handleEvents();
    void renderFrame();
    // Renders mpv's current picture at size (pixels), reusing the buffer.
    bool renderPicture(int width, int height);
    // Where frame shows in the view's bounds (points), by the scaling mode.
    CGRect pictureRect(CGRect bounds, const MPVideoFrame& frame) const;
    // The picture's size in pixels for bounds (points) drawn at scale.
    std::pair<int, int> pictureSize(CGSize bounds, double scale) const;
    void setPlaybackState(MPMoviePlaybackState s);
    void setLoadState(unsigned s);
    void finish(MPMovieFinishReason reason, const std::string& error);
    void failWithoutLoading(const std::string& error);
    // Back on the main thread once the first load of the library is answered.
    void libraryArrived();
    void applyVolume();

    std::string _contentURL;
    MPMovieSourceType _sourceType = MPMovieSourceTypeUnknown;
    bool _allowsAirPlay = true;
    MPMovieControlStyle _controlStyle = MPMovieControlStyleDefault;
    MPMovieScalingMode _scalingMode = MPMovieScalingModeAspectFit;
    double _initialPlaybackTime = 0;
    bool _shouldAutoplay = true;

    MPMoviePlaybackState _playbackState = MPMoviePlaybackStateStopped;
    unsigned _loadState = MPMovieLoadStateUnknown;
    bool _loading = false, _loaded = false, _ended = false, _stopRequested = false, _wantsPlay = false;
    bool _pausedForCache = false;
    bool _awaitingLibrary = false;  // loading: the library is being opened
    double _duration;
    double _lastTime = 0;
    std::optional<double> _seekTarget;
    CGSize _naturalSize;

    std::shared_ptr<MPMovieView> _view;
    std::shared_ptr<MPVideoFrame> _frame;
    CGSize _displaySize;            // the video's picture as shown (pixel aspect applied)
    bool _displaySizeStale = true;  // asked of the library again after a load or a video change
    double _drawScale = 0;          // pixels per point where the view was last painted; 0: not yet
    std::shared_ptr<void> _volumeObserver;
    Bridge* _bridge = nullptr;
};
