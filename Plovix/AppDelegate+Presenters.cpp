// AppDelegate(Presenters): what the managers show goes through these narrow
// seams, set once the shell stands, so no manager reaches for a screen.
#include <memory>
#include <string>

#include "AppDelegate.h"
#include "Categories/UIDevice+Additions.h"
#include "Controllers/Common/AdsPopup/AdsPopupVC.h"
#include "Controllers/Common/AdvTargetingControllers/AdvTargetingPopupVC.h"
#include "Controllers/Common/AdvTargetingControllers/AgesListViewController.h"
#include "Controllers/Common/MenuViewController.h"
#include "Controllers/Parent/DrawerControllerExtended.h"
#include "Controllers/Parent/UINavigationControllerExtended.h"
#include "Controllers/iPad/PopupViewControllers/WebViewPopupVC_iPad.h"
#include "Controllers/iPhone/WebViewController/WebViewController_iPhone.h"
#include "Helpers/PresentingScreen.h"
#include "Managers/AdsManager.h"
#include "Managers/AdvTargetingManager.h"
#include "Managers/NotificationsManager.h"
#include "Managers/SettingsManager.h"
#include "Managers/UpdatesManager.h"
#include "Utilities/NotificationManager.h"
#include "Utilities/NotificationView.h"
#include "Views/AdsPlaceholderView.h"
#include "Views/SyncView.h"

namespace {

// The menu's sync view as the catalogue import sees it.
class MenuSyncView final : public UpdatesSyncView {
public:
    explicit MenuSyncView(std::shared_ptr<SyncView> view) : _view(std::move(view)) {}
    void reset() override { _view->reset(); }
    void show(bool show, bool animated) override { _view->show(show, animated); }
    // The import reports progress as a float, while the menu view takes a CGFloat.
    void updatedProgress(float fraction) override { _view->updatedProgress(static_cast<CGFloat>(fraction)); }

private:
    std::shared_ptr<SyncView> _view;
};

// The ads in the shell: the two bottom holders, the promotion page and the
// click-for-no-ads popup over the drawer.
class ShellAdsPresenter final : public AdsPresenter {
public:
    // The app is held weakly, so the presenter never keeps it alive; once it is gone each method
    // does nothing or answers null or false.
    explicit ShellAdsPresenter(std::weak_ptr<AppDelegate> app) : _app(std::move(app)) {}

    std::shared_ptr<UIView> bannerHolder(bool inneractive) override {
        auto app = _app.lock();
        if (!app) return nullptr;
        // The flag picks one of the two bottom holders made when the drawer was set up.
        return inneractive ? app->inneractivePlaceholderView() : app->adsPlaceholderView();
    }

    void clearBannerHolder(bool inneractive) override {
        // Only an AdsPlaceholderView is cleared; a null holder or one of any other type is left as
        // it is.
        if (auto holder = std::dynamic_pointer_cast<AdsPlaceholderView>(bannerHolder(inneractive))) holder->clenup();
    }

    bool presentsOtherThanPromotion() override {
        auto drawer = this->drawer();
        auto presented = drawer ? drawer->presentedViewController() : nullptr;
        if (!presented) return false;
        // True only when the drawer presents something that is not the iPhone promotion page.
        return !iPhonePromotionPage(presented);
    }

    void showPromotionPage(const std::string& url) override {
        auto drawer = this->drawer();
        if (!drawer) return;
        if (isIPad()) {
            auto popup = WebViewPopupVC_iPad::presentedViewController();
            // An iPad popup already in promotion mode is reloaded rather than shown twice.
            // Otherwise a new popup is opened with an empty first argument and marked as a
            // promotion.
            if (popup && popup->promotionMode()) {
                popup->reloadWebView();
            } else {
                popup = WebViewPopupVC_iPad::showOnViewController(*drawer, "", url);
                if (popup) popup->setPromotionMode(true);
            }
            // Raising the popup's view keeps it above any sibling added after it, such as toasts.
            if (popup && popup->view()->superview()) popup->view()->superview()->bringSubviewToFront(popup->view());
            return;
        }
        auto presented = drawer->presentedViewController();
        // An iPhone promotion page already up is reloaded, not presented again.
        if (auto page = iPhonePromotionPage(presented)) {
            page->reloadWebView();
            return;
        }
        if (presented) return;  // never dismissed for a promotion
        auto page = WebViewController_iPhone::webViewControllerWithURL(url);
        page->setPromotionMode(true);
        // The page is wrapped in the navigation controller type that iPhonePromotionPage checks
        // for, so a later call finds it and reloads it.
        drawer->presentViewController(std::make_shared<UINavigationControllerExtended>(page), true);
    }

    void showClickForNoAdsPopup() override { AdsPopupVC::show(); }
    void hideClickForNoAdsPopup() override { AdsPopupVC::hide(); }

private:
    std::shared_ptr<DrawerControllerExtended> drawer() const {
        auto app = _app.lock();
        return app ? app->drawerController() : nullptr;
    }

    // The iPhone's promotion page when it is what the drawer presents.
    static std::shared_ptr<WebViewController_iPhone> iPhonePromotionPage(
        const std::shared_ptr<UIViewController>& presented) {
        // A page counts only if the presented controller is a UINavigationControllerExtended whose
        // top is a WebViewController_iPhone in promotion mode.
        auto nav = std::dynamic_pointer_cast<UINavigationControllerExtended>(presented);
        auto page = nav ? std::dynamic_pointer_cast<WebViewController_iPhone>(nav->topViewController()) : nullptr;
        return page && page->promotionMode() ? page : nullptr;
    }

    std::weak_ptr<AppDelegate> _app;
};

// The targeting question: its popup over the window's root.
class ShellTargetingPresenter final : public AdvTargetingPresenter {
public:
    // Answers exist when the stored ages list is non-empty.
    bool hasAnswers() override { return !AgesListViewController::loadAgesList().empty(); }
    bool isAsking() override { return AdvTargetingPopupVC::isPresented(); }
    void ask() override {
        // With no presenting screen yet, the question is not asked.
        if (auto root = presentingScreen()) AdvTargetingPopupVC::showOnViewController(*root);
    }
    void endAsking() override { AdvTargetingPopupVC::hide(); }
};

}  // namespace

void AppDelegate::setupPresenters() {
    // shared_from_this requires the delegate to be owned by a shared_ptr. Each provider below
    // holds it weakly and yields null or does nothing once it is gone.
    std::weak_ptr<AppDelegate> weak = std::static_pointer_cast<AppDelegate>(shared_from_this());
    // Whatever asks for a presenting screen gets the drawer controller, or null before the drawer
    // exists.
    setPresentingScreenProvider([weak]() -> std::shared_ptr<UIViewController> {
        auto self = weak.lock();
        return self ? self->_drawerController : nullptr;
    });
    // The catalogue import shows its progress in the menu's sync view.
    UpdatesManager::setSyncViewProvider([weak]() -> std::shared_ptr<UpdatesSyncView> {
        auto self = weak.lock();
        // The sync view comes through the menu, the drawer's left controller; without a menu the
        // import gets no view.
        auto view = self && self->menuViewController() ? self->menuViewController()->syncView() : nullptr;
        return view ? std::make_shared<MenuSyncView>(std::move(view)) : nullptr;
    });
    // The settings step has the menu's alerts manager fetch the alerts.
    SettingsManager::setNotificationsSyncHandler([weak] {
        auto self = weak.lock();
        auto alerts = self && self->menuViewController() ? self->menuViewController()->notificationsManager() : nullptr;
        if (alerts) alerts->syncNotifications();
    });
    // Toasts go to the overlay the launch creates over the window's root.
    NotificationManager::setNotificationViewProvider([weak]() -> std::shared_ptr<NotificationView> {
        auto self = weak.lock();
        // The overlay is read on each call, so providers work even though it is made after this
        // setup, and toasts before then get null.
        return self ? self->_notificationView : nullptr;
    });
    AdsManager::setPresenter(std::make_shared<ShellAdsPresenter>(weak));
    AdvTargetingManager::setPresenter(std::make_shared<ShellTargetingPresenter>());
    // The cast yields null if the holder is not an AdsPlaceholderView.
    _drawerController->setInneractivePlaceholderView(
        std::dynamic_pointer_cast<AdsPlaceholderView>(_inneractivePlaceholderView));
}
