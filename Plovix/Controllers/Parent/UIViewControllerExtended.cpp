/*
 * Base for the app's screens. On load it sets the dark background and subscribes, through a weak
 * self, to the downloads-count and news-badge notifications, then calls setupAppearance. The badge
 * count is worked out again on every appearance and every such notification. The drawer sets the
 * badge's alpha through updateViewsWithPersentsVisible. On destruction the screen removes every
 * observation it registered.
 */
#include "Controllers/Parent/UIViewControllerExtended.h"

#include "Managers/DownloadVideoManager.h"
#include "Managers/NewsManager.h"
#include "Services/Drawer/MMDrawerController.h"
#include "UIKit/UIKeyboard.h"

// Reads the count from the shared download manager each time, so the badge always shows the
// current queue.
long activeDownloadsCount() { return DownloadVideoManager::shared()->activeDownloadsCount(); }

UIViewControllerExtended::UIViewControllerExtended() = default;

UIViewControllerExtended::UIViewControllerExtended(std::optional<std::string> nibName)
    : UIViewController(std::move(nibName)) {}

// Removes all of this screen's observations, keyboard ones included, so no notification reaches a
// destroyed screen.
UIViewControllerExtended::~UIViewControllerExtended() { NSNotificationCenter::defaultCenter().removeObserver(this); }

void UIViewControllerExtended::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::colorWithHexString("1D1D1D"));
    // A weak capture stops the notification center from keeping the screen alive; after release,
    // the lock fails and the update is skipped.
    auto weak = weakSelf<UIViewControllerExtended>();
    auto update = [weak](const NSNotification&) {
        if (auto self = weak.lock()) self->updateBageValue();
    };
    auto& center = NSNotificationCenter::defaultCenter();
    center.addObserver(this, std::string(kDownloadsCounterChanged), nullptr, update);
    center.addObserver(this, std::string(kUpdatesBadgeValueChanged), nullptr, update);
    setupAppearance();
}

void UIViewControllerExtended::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    updateBageValue();
}

void UIViewControllerExtended::updateBageValue() {
    // Screens without a menu button have no badge to update.
    if (!_menuButton) return;
    long news = static_cast<long>(NewsManager::shared()->storedUpdatesBadgeCounter());
    long downloads = activeDownloadsCount();
    long value = 0;
    // With 3 stored news updates and 2 downloads, NewsAndDownloads shows 5, NewsOnly 3 and
    // DownloadsOnly 2.
    switch (menuBadgeContent()) {
        case MenuBadgeContent::NewsOnly:
            value = news;
            break;
        case MenuBadgeContent::DownloadsOnly:
            value = downloads;
            break;
        case MenuBadgeContent::NewsAndDownloads:
            value = news + downloads;
            break;
    }
    _menuButton->updateBadgeValue(value);
}

void UIViewControllerExtended::updateViewsWithPersentsVisible(CGFloat alpha) {
    // Only the badge label fades; the button itself stays fully visible.
    if (_menuButton) _menuButton->badgeLabel()->setAlpha(alpha);
}

void UIViewControllerExtended::subscribeToKeyboardNotifications() {
    auto weak = weakSelf<UIViewControllerExtended>();
    auto& center = NSNotificationCenter::defaultCenter();
    // As with the badge observers, a weak self lets these end with the screen; the destructor
    // removes them.
    center.addObserver(this, std::string(UIKeyboardWillShowNotification), nullptr, [weak](const NSNotification& n) {
        if (auto self = weak.lock()) self->keyboardWillShow(n);
    });
    center.addObserver(this, std::string(UIKeyboardWillHideNotification), nullptr, [weak](const NSNotification& n) {
        if (auto self = weak.lock()) self->keyboardWillHide(n);
    });
}

void UIViewControllerExtended::leftDrawerButtonPressed() {
    // Walks up the parent chain to the nearest drawer and toggles its left side with animation. If
    // no ancestor is a drawer, nothing happens.
    for (auto* p = parentPtr(); p; p = p->parentPtr()) {
        if (auto* drawer = dynamic_cast<MMDrawerController*>(p)) {
            drawer->toggleDrawerSide(MMDrawerSideLeft, true, nullptr);
            return;
        }
    }
}
