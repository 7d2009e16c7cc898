/*
 * Runs the toast overlay. addNotification brings the view to the front of the presented or root
 * controller's view, prepends a timestamped JSON entry, inserts row 0 and schedules one removal
 * after kRemovalDelay. The table is turned half a turn, so row 0 sits at the bottom and older rows
 * rise above it; each removal drops the oldest entry, which is the last row. The view is its
 * table's delegate and data source through pointers aliasing _lifetime. Keyboard notifications
 * lift it or return it, and setFrame and setBounds resize the rotated table by hand to keep its
 * margins.
 */
#include "NotificationView.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "Categories/UIDevice+Additions.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSRunLoop.h"
#include "NotificationCell.h"
#include "UIKit/NSValue+UIGeometry.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

namespace {
// The description of a date: "2026-12-12 14:21:22 +0000".
std::string dateDescription(NSDate date) {
    // Whole seconds, rounded toward the past; gmtime_r gives UTC, so the suffix is always +0000,
    // and the 40-byte buffer holds the 25-character result.
    auto t = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970()));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[40];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return buffer;
}
}  // namespace

NotificationView::NotificationView() : NotificationView(CGRectMake(0, 0, kWidth, 0)) {}

NotificationView::NotificationView(CGRect frame) : UIView(frame) { setup(); }

NotificationView::~NotificationView() {
    // Both keyboard observers capture this, so they must go before the view does.
    NSNotificationCenter::defaultCenter().removeObserver(this);
    if (_tableView) {
        _tableView->setDelegate(std::weak_ptr<UITableViewDelegate>());
        _tableView->setDataSource(std::weak_ptr<UITableViewDataSource>());
    }
}

void NotificationView::setup() {
    // Must exist before setDelegate and setDataSource below, whose aliasing pointers share this
    // int's ownership while pointing at the view.
    _lifetime = std::make_shared<int>(0);
    auto& center = NSNotificationCenter::defaultCenter();
    center.addObserver(this, std::string(UIKeyboardWillShowNotification), nullptr,
                       [this](const NSNotification& n) { keyboardWillShow(n); });
    center.addObserver(this, std::string(UIKeyboardWillHideNotification), nullptr,
                       [this](const NSNotification& n) { keyboardWillHide(n); });

    setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                        UIViewAutoresizingFlexibleHeight);
    // Touches pass through to the views underneath.
    setUserInteractionEnabled(false);
    _notifications.clear();

    CGSize size = bounds().size;
    // Starts kTableOffset (20) above the view's top; setting the frame before the half turn works
    // because rotating by π about the centre leaves the bounding box unchanged.
    _tableView = std::make_shared<UITableView>(CGRectMake(0, -kTableOffset, size.width, size.height));
    _tableView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    _tableView->setBackgroundColor(UIColor::clearColor());
    _tableView->setSeparatorColor(UIColor::clearColor());
    _tableView->setBackgroundView(nullptr);
    _tableView->setDelegate(std::shared_ptr<UITableViewDelegate>(_lifetime, static_cast<UITableViewDelegate*>(this)));
    _tableView->setDataSource(
        std::shared_ptr<UITableViewDataSource>(_lifetime, static_cast<UITableViewDataSource*>(this)));
    // With the half turn, the first row appears at the table's bottom edge; NotificationCell turns
    // each row back upright.
    _tableView->setTransform(CGAffineTransformMakeRotation(M_PI));
    addSubview(_tableView);
}

void NotificationView::didMoveToSuperview() { updateLayout(); }

void NotificationView::setFrame(CGRect frame) {
    // Read before the base call so tableFollowsSize can measure the old margins against the old
    // size.
    CGRect table = _tableView ? _tableView->frame() : CGRectZero;
    CGSize before = bounds().size;
    UIView::setFrame(frame);
    tableFollowsSize(table, before);
}

void NotificationView::setBounds(CGRect b) {
    CGRect table = _tableView ? _tableView->frame() : CGRectZero;
    CGSize before = bounds().size;
    UIView::setBounds(b);
    tableFollowsSize(table, before);
}

// The table's flexible width and height with fixed margins, applied through
// its bounds and centre: it is turned upside down, so its frame is only a
// bounding box.
void NotificationView::tableFollowsSize(CGRect tableFrame, CGSize before) {
    // Example: before 310 by 500 with table frame 0, -20, 310, 500 gives top -20, bottom margin 20
    // and side margins 0; a new size of 310 by 600 yields w 310, h 600 and centre 155, 280. A
    // shrink past the margins clamps w or h at 0.
    CGSize now = bounds().size;
    if (!_tableView || now == before) return;
    CGFloat top = tableFrame.origin.y, bottomMargin = before.height - CGRectGetMaxY(tableFrame);
    CGFloat left = tableFrame.origin.x, rightMargin = before.width - CGRectGetMaxX(tableFrame);
    CGFloat w = std::max<CGFloat>(0, now.width - left - rightMargin);
    CGFloat h = std::max<CGFloat>(0, now.height - top - bottomMargin);
    CGRect b = _tableView->bounds();
    _tableView->setBounds(CGRectMake(b.origin.x, b.origin.y, w, h));
    _tableView->setCenter(CGPointMake(left + w / 2, top + h / 2));
}

void NotificationView::updateLayout() {
    auto super = superview();
    if (!super) return;
    setBackgroundColor(UIColor::clearColor());
    // Centres horizontally in the superview, floored to whole points: a superview 768 wide and a
    // view 310 wide give left 229.
    setLeft(std::floor(super->bounds().size.width / 2 - bounds().size.width / 2));
    setHeight(super->bounds().size.height);
    // With the keyboard up the bottom is raised by its height; a stored height of 0 falls back to
    // 352 on iPad and 216 otherwise.
    if (_keybaordVisible) {
        CGFloat keyboard = _keyboardHeigth > 0 ? _keyboardHeigth
                                               : (isIPad() ? kFallbackKeyboardHeightPad : kFallbackKeyboardHeightPhone);
        setBottom(height() - keyboard);
    } else {
        setTop(0);
    }
    // Flush with the overlay's own bottom (its bounds), wherever the
    // keyboard has lifted the overlay within its superview.
    if (!isIPad()) _tableView->setBottom(bounds().size.height);
}

// Sizes the view to its rows plus kTableOffset and pins it to the superview's bottom: 3 toasts
// give 3 × 35 + 20 = 125 points and a top of superHeight − 125. The animated form takes 0.5 s.
void NotificationView::adjustFramesAnimated(bool animated) {
    auto super = superview();
    if (!super) return;
    CGFloat superHeight = super->bounds().size.height;
    auto apply = [this, superHeight] {
        setHeight(static_cast<CGFloat>(_notifications.size()) * NotificationCell::cellHeight() + kTableOffset);
        setTop(superHeight - height());
    };
    if (animated)
        UIView::animateWithDuration(0.5, 0, 0, apply, nullptr);
    else
        apply();
}

void NotificationView::addNotification(const std::string& text) {
    std::shared_ptr<UIView> container;
    // Without a key window or root controller the view is not placed anywhere, yet the entry and
    // the row are still added below.
    auto window = UIApplication::sharedApplication()->keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    auto self = sharedView();
    if (root) {
        // On a presented controller addSubview runs every time; on the root view it runs only when
        // the overlay sits elsewhere. bringSubviewToFront lifts it above views added since.
        if (auto presented = root->presentedViewController()) {
            container = presented->view();
            container->addSubview(self);
        } else {
            container = root->view();
            if (superviewPtr() != container.get()) container->addSubview(self);
        }
        container->bringSubviewToFront(self);
    }

    nlohmann::json entry = {{"timestamp", dateDescription(NSDate::date())}, {"notification", text}};
    // Index 0 matches row 0, which the half turn shows at the bottom.
    _notifications.insert(_notifications.begin(), entry);

    // The entry is already in _notifications, so the row count the table reads back after the
    // insert includes it.
    _tableView->beginUpdates();
    _tableView->insertRowsAtIndexPaths({NSIndexPath::indexPathForRow(0, 0)}, UITableViewRowAnimationTop);
    _tableView->endUpdates();

    // The delayed call keeps the overlay, as a delayed perform keeps its target.
    NSRunLoop::mainRunLoop().scheduleAfter(
        kRemovalDelay, [self, entry] { std::static_pointer_cast<NotificationView>(self)->removeNotification(entry); });
}

void NotificationView::removeNotification(const nlohmann::json&) {
    if (_notifications.empty()) return;
    // The index after the pop equals the old last row: with 3 entries, the pop leaves 2 and row 2
    // is deleted.
    _notifications.pop_back();
    _tableView->beginUpdates();
    _tableView->deleteRowsAtIndexPaths({NSIndexPath::indexPathForRow(static_cast<long>(_notifications.size()), 0)},
                                       UITableViewRowAnimationFade);
    _tableView->endUpdates();
}

CGFloat NotificationView::keyboardHeightFrom(const NSNotification& note) const {
    // When userInfo is not an object or lacks the begin frame, an empty json value is converted
    // instead.
    CGRect frame =
        CGRectFromNSValue(note.userInfo.is_object() && note.userInfo.contains(UIKeyboardFrameBeginUserInfoKey)
                              ? note.userInfo[UIKeyboardFrameBeginUserInfoKey]
                              : nlohmann::json());
    // In portrait the keyboard's height is its frame height; otherwise its frame width is used.
    auto orientation = UIApplication::sharedApplication()->statusBarOrientation();
    return UIInterfaceOrientationIsPortrait(orientation) ? frame.size.height : frame.size.width;
}

void NotificationView::keyboardWillShow(const NSNotification& note) {
    _keyboardHeigth = keyboardHeightFrom(note);
    _keybaordVisible = true;
    // Moves at once, without animation, by the reported height; updateLayout applies the fallback
    // heights when this height is 0.
    setBottom(height() - _keyboardHeigth);
}

void NotificationView::keyboardWillHide(const NSNotification& note) {
    _keyboardHeigth = keyboardHeightFrom(note);
    _keybaordVisible = false;
    // The height from the hide notification is still stored, but with the keyboard hidden
    // updateLayout uses the top instead.
    setTop(0);
}

long NotificationView::tableViewNumberOfRowsInSection(UITableView&, long) {
    return static_cast<long>(_notifications.size());
}

std::optional<CGFloat> NotificationView::tableViewHeightForRowAtIndexPath(UITableView&, const NSIndexPath&) {
    return NotificationCell::cellHeight();
}

std::shared_ptr<UITableViewCell> NotificationView::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                  const NSIndexPath& ip) {
    // Reuses a queued cell when it comes back as a NotificationCell; otherwise it builds one with
    // the shared identifier.
    auto cell = std::dynamic_pointer_cast<NotificationCell>(
        table.dequeueReusableCellWithIdentifier(NotificationCell::reuseIdentifier()));
    if (!cell)
        cell = std::make_shared<NotificationCell>(UITableViewCellStyleDefault, NotificationCell::reuseIdentifier());
    auto row = static_cast<std::size_t>(ip.row);
    std::string text;
    // A row beyond the entries, or an entry without "notification", shows an empty string.
    if (row < _notifications.size()) text = _notifications[row].value("notification", std::string());
    // setNotification restarts the fade, so a reused cell fades in again each time it is shown.
    cell->setNotification(text);
    return cell;
}
