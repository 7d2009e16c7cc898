#pragma once
// The toast overlay: a transparent, touch-through strip 310 points wide and as
// tall as its superview, centred, with an upside-down table that stacks the
// live toasts from the bottom up (newest lowest). It follows the keyboard.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/NSDate.h"
#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UITableView.h"

class NotificationView : public UIView, public UITableViewDataSource, public UITableViewDelegate {
public:
    static constexpr CGFloat kWidth = 310;
    static constexpr CGFloat kTableOffset = 20;
    static constexpr double kRemovalDelay = 4.0;
    static constexpr CGFloat kFallbackKeyboardHeightPad = 352;
    static constexpr CGFloat kFallbackKeyboardHeightPhone = 216;

    // init: the frame 0, 0, 310, 0.
    NotificationView();
    explicit NotificationView(CGRect frame);
    ~NotificationView() override;

    void addNotification(const std::string& text);
    // Removes the oldest toast; the argument is not consulted.
    void removeNotification(const nlohmann::json& entry);
    void updateLayout();
    void adjustFramesAnimated(bool animated);
    void keyboardWillShow(const NSNotification& note);
    void keyboardWillHide(const NSNotification& note);

    bool keybaordVisible() const { return _keybaordVisible; }
    void setKeybaordVisible(bool v) { _keybaordVisible = v; }
    CGFloat keyboardHeigth() const { return _keyboardHeigth; }
    // Entries {"timestamp", "notification"}, newest first.
    const std::vector<nlohmann::json>& notifications() const { return _notifications; }
    const std::optional<NSDate>& lastAddedDate() const { return _lastAddedDate; }
    void setLastAddedDate(std::optional<NSDate> d) { _lastAddedDate = d; }
    const std::shared_ptr<UITableView>& tableView() const { return _tableView; }

    void didMoveToSuperview() override;
    void setFrame(CGRect frame) override;
    void setBounds(CGRect bounds) override;

    // Table data source and delegate.
    long tableViewNumberOfRowsInSection(UITableView&, long section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&, const NSIndexPath&) override;
    long numberOfSectionsInTableView(UITableView&) override { return 1; }
    std::optional<CGFloat> tableViewHeightForRowAtIndexPath(UITableView&, const NSIndexPath&) override;

private:
    void setup();
    CGFloat keyboardHeightFrom(const NSNotification& note) const;
    void tableFollowsSize(CGRect tableFrameBefore, CGSize sizeBefore);

    bool _keybaordVisible = false;
    CGFloat _keyboardHeigth = 0;
    std::vector<nlohmann::json> _notifications;
    std::optional<NSDate> _lastAddedDate;
    std::shared_ptr<UITableView> _tableView;
    // Lives exactly as long as the view: the table's weak links to its
    // delegate and data source expire with it.
    std::shared_ptr<int> _lifetime;
};
