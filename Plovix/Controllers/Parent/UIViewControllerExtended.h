#pragma once
// The base of the screens: dark background, light status bar, the menu
// button with its badge kept up to date, and the setupAppearance hook.
#include <memory>
#include <optional>
#include <string>

#include "UIKit/UIViewController.h"
#include "Views/MenuBadgeButton.h"

struct NSNotification;

class UIViewControllerExtended : public UIViewController {
public:
    // What the menu button's badge counts on a screen.
    enum class MenuBadgeContent { NewsAndDownloads, NewsOnly, DownloadsOnly };

    UIViewControllerExtended();
    explicit UIViewControllerExtended(std::optional<std::string> nibName);
    ~UIViewControllerExtended() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    UIStatusBarStyle preferredStatusBarStyle() const override { return UIStatusBarStyleLightContent; }

    // Runs once per loaded view, after the badge observers are in place.
    virtual void setupAppearance() {}
    // The badge rule.
    virtual void updateBageValue();
    // The badge's alpha, following the drawer while the menu opens.
    virtual void updateViewsWithPersentsVisible(CGFloat alpha);

    // The menu button: the drawer holding the screen opens or closes its menu.
    void leftDrawerButtonPressed();

    void subscribeToKeyboardNotifications();
    virtual void keyboardWillShow(const NSNotification& /*note*/) {}
    virtual void keyboardWillHide(const NSNotification& /*note*/) {}

    const std::shared_ptr<MenuBadgeButton>& menuButton() const { return _menuButton; }
    void setMenuButton(std::shared_ptr<MenuBadgeButton> b) { _menuButton = std::move(b); }

    // The download-queue screen counts only news, the updates screens only
    // downloads; every other screen both.
    virtual MenuBadgeContent menuBadgeContent() const { return MenuBadgeContent::NewsAndDownloads; }

protected:
    template <typename T>
    std::weak_ptr<T> weakSelf() {
        return std::static_pointer_cast<T>(sharedController());
    }

private:
    std::shared_ptr<MenuBadgeButton> _menuButton;
};

// The number of items in the download queue, whatever their state.
long activeDownloadsCount();
