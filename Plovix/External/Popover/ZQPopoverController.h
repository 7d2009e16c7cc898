#pragma once
// Shows a content controller's view in a popover bubble whose arrow points at
// a rectangle of a screen. While it is shown, a transparent ZQTouchableView
// covers the key view behind it: a touch there fades the popover out, unless
// it falls on one of the passthrough views.
#include <any>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "External/Popover/ZQPopoverContainerView.h"
#include "External/Popover/ZQTouchableView.h"
#include "UIKit/UIViewController.h"

class ZQPopoverController;
class UIBarButtonItem;

inline constexpr std::string_view kZQPopoverFadeInAnimation = "FadeIn";
inline constexpr std::string_view kZQPopoverFadeOutAnimation = "FadeOut";
inline constexpr double kZQPopoverFadeDuration = 0.3;

class ZQPopoverControllerDelegate {
public:
    virtual ~ZQPopoverControllerDelegate() = default;
    // May refuse a dismissal by touch; nothing (not answered) lets it go ahead.
    virtual std::optional<bool> popoverControllerShouldDismissPopover(ZQPopoverController&) { return std::nullopt; }
    // A dismissal by touch has ended.
    virtual void popoverControllerDidDismissPopover(ZQPopoverController&) {}
};

// Adopted by a presenting view that limits where popovers may go.
class ZQPopoverParentView {
public:
    virtual ~ZQPopoverParentView() = default;
    // In the view's own coordinates; nothing when not answered.
    virtual std::optional<CGRect> displayAreaForPopover() const { return std::nullopt; }
};

// Adopted by a content controller that wants to hear that the fade-in ended.
class ZQPopoverContentPresenting {
public:
    virtual ~ZQPopoverContentPresenting() = default;
    virtual void didPresented() = 0;
};

class ZQPopoverController : public ZQTouchableViewDelegate, public std::enable_shared_from_this<ZQPopoverController> {
public:
    ZQPopoverController();
    explicit ZQPopoverController(std::shared_ptr<UIViewController> contentViewController);
    ~ZQPopoverController() override;

    // The two appearance sets.
    static std::shared_ptr<ZQPopoverContainerViewProperties> defaultContainerViewProperties();
    static std::shared_ptr<ZQPopoverContainerViewProperties> improvedContainerViewProperties(
        const std::string& imageName, CGSize imageSize, CGFloat arrowXOffset);

    const std::shared_ptr<UIViewController>& contentViewController() const { return _contentViewController; }
    void setContentViewController(std::shared_ptr<UIViewController> controller);

    void presentPopoverFromRect(CGRect rect, const std::shared_ptr<UIView>& view, UIPopoverArrowDirection permitted,
                                bool animated);
    void presentPopoverFromBarButtonItem(UIBarButtonItem& item, UIPopoverArrowDirection permitted, bool animated);
    void repositionPopoverFromRect(CGRect rect, const std::shared_ptr<UIView>& view, UIPopoverArrowDirection permitted);
    void dismissPopoverAnimated(bool animated);

    // The stop message of both fades.
    void animationDidStop(const std::string& animationID, bool finished, const std::any& context);

    void viewWasTouched(ZQTouchableView& view) override;

    const std::shared_ptr<ZQPopoverContainerView>& view() const { return _view; }
    bool isPopoverVisible() const { return _popoverVisible; }
    UIPopoverArrowDirection popoverArrowDirection() const { return _popoverArrowDirection; }
    std::shared_ptr<ZQPopoverControllerDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<ZQPopoverControllerDelegate> d) { _delegate = std::move(d); }
    CGSize popoverContentSize() const { return _popoverContentSize; }
    void setPopoverContentSize(CGSize s) { _popoverContentSize = s; }
    const std::shared_ptr<ZQPopoverContainerViewProperties>& containerViewProperties() const {
        return _containerViewProperties;
    }
    void setContainerViewProperties(std::shared_ptr<ZQPopoverContainerViewProperties> p) {
        _containerViewProperties = std::move(p);
    }
    const std::any& context() const { return _context; }
    void setContext(std::any c) { _context = std::move(c); }
    const std::vector<std::shared_ptr<UIView>>& passthroughViews() const { return _passthroughViews; }
    void setPassthroughViews(std::vector<std::shared_ptr<UIView>> views);
    long long identifier() const { return _identifier; }
    void setIdentifier(long long i) { _identifier = i; }
    unsigned touchAutoresizingMask() const { return _touchAutoresizingMask; }
    void setTouchAutoresizingMask(unsigned m) { _touchAutoresizingMask = m; }

    void setPopoverBgImage(const std::string& imageName, CGSize size, CGFloat arrowXOffset);
    void resetAutoresizingMaskForTouchableView() { _touchAutoresizingMask = 0; }

    // The full-screen touch catcher while shown (tests look at it).
    const std::shared_ptr<ZQTouchableView>& backgroundView() const { return _backgroundView; }

private:
    void dismissPopoverAnimated(bool animated, bool userInitiated);
    static std::shared_ptr<UIView> keyView();
    static CGRect displayAreaForView(const std::shared_ptr<UIView>& view);
    void setView(std::shared_ptr<ZQPopoverContainerView> view) { _view = std::move(view); }
    void updateBackgroundPassthroughViews();
    void removeShownViews();
    void startFade(std::string_view name, CGFloat alpha, std::any context);

    std::shared_ptr<UIViewController> _contentViewController;
    std::shared_ptr<ZQPopoverContainerView> _view;
    std::shared_ptr<ZQTouchableView> _backgroundView;
    bool _popoverVisible = false;
    UIPopoverArrowDirection _popoverArrowDirection = UIPopoverArrowDirectionUnknown;
    std::weak_ptr<ZQPopoverControllerDelegate> _delegate;
    CGSize _popoverContentSize = CGSizeZero;
    std::shared_ptr<ZQPopoverContainerViewProperties> _containerViewProperties;
    std::any _context;
    std::vector<std::shared_ptr<UIView>> _passthroughViews;
    long long _identifier = 0;
    unsigned _touchAutoresizingMask = 0;
    // Bumped by every presentation, dismissal and fade: the end of a fade acts
    // only while nothing newer has happened since it started.
    unsigned long _fadeToken = 0;
};
