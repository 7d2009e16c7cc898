#pragma once
// What the three ad-network clients share here: a creative (a picture and a
// click address) is fetched from the ad host, a setting of the program, as
// GET <host>/ads/<network>/<format>?id=<identifier>&w=<width>&h=<height>,
// answered with the picture and the header "X-Ad-Click" (the click address).
// With no ad host (the default) every load fails, as a client with nothing to
// show does. Tests may script the loads instead: each load then waits until
// the test completes it. Main thread only; completions run on the main queue.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/NSError.h"
#include "UIKit/CGGeometry.h"

class UIImage;
class UIView;
class UIButton;

inline constexpr std::string_view kAdErrorDomain = "PlovixAdErrorDomain";
// The ad host is not set or has no ad for the identifier.
inline constexpr long kAdErrorNoFill = 1;
// The identifier is missing.
inline constexpr long kAdErrorInvalidIdentifier = 2;
// The answer was not a picture.
inline constexpr long kAdErrorInvalidCreative = 3;

struct AdCreative {
    std::shared_ptr<UIImage> image;
    std::string clickURL;  // http(s) only; empty when the ad leads nowhere
};

enum class AdFormat { Banner, Interstitial };

class AdServer {
public:
    using Completion = std::function<void(std::optional<AdCreative>, std::optional<NSError>)>;

    // "http://host:port" or nothing. False, and nothing changed, for anything
    // but http(s) with a host.
    static bool setAdHost(std::optional<std::string> root);
    static std::optional<std::string> adHost();

    // Loads one creative; the completion runs once, on the main queue.
    static void loadCreative(const std::string& network, const std::optional<std::string>& identifier, AdFormat format,
                             CGSize size, Completion completion);

    // ---- scripted loads (tests) ----
    struct PendingLoad {
        std::string network;
        std::optional<std::string> identifier;
        AdFormat format;
        CGSize size;
    };
    static void setScripted(bool scripted);
    static bool scripted();
    static std::vector<PendingLoad> pendingLoads();
    // Completes the oldest waiting load (false when none waits).
    static bool completeNextLoad(std::optional<AdCreative> creative, std::optional<NSError> error = std::nullopt);
    // A small creative for scripted loads.
    static AdCreative testCreative(const std::string& clickURL = "http://ads.example/click");

    // The creative as a button filling the view; a tap calls onClick and
    // opens the click address in the desktop browser.
    static std::shared_ptr<UIButton> creativeButton(const AdCreative& creative, CGRect frame,
                                                    std::function<void()> onClick);
    static NSError error(long code, const std::string& description);
};

// A full-screen ad over a host view: the creative and a "Close" button, laid
// out again for the host's new size after a turn.
class AdInterstitialOverlay {
public:
    static std::shared_ptr<UIView> show(UIView& host, const AdCreative& creative, std::function<void()> onClick,
                                        std::function<void()> onClose);
};
