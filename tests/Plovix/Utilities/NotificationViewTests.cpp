/*
 * Drives a NotificationView overlay and NotificationManager inside a test window whose clock
 * advance() moves, reading the displayed opacity through shownAlpha. launch() must run before
 * toasts are added: it builds the window, puts the overlay on the root view and registers it with
 * the manager. The manager adds each text as a row of the overlay's flipped table, newest at row 0
 * and lowest on screen. Each toast fades in over 0.3 s, holds until 1 s, fades out and is removed
 * with its row at 4 s. The tests also check where the overlay sits on each device, how it moves
 * with the keyboard and presented controllers, its styling, and how it releases its observers.
 */
#include <gtest/gtest.h>

#include "Foundation/NSNotificationCenter.h"
#include "Plovix/Views/KitTest.h"
#include "UIKit/CAAnimation.h"
#include "Utilities/NotificationCell.h"
#include "Utilities/NotificationManager.h"
#include "Utilities/NotificationView.h"

namespace {

void expectRectNear(CGRect a, CGRect b) {
    // Converted rectangles are floating-point results, so each field is compared within 1e-9
    // rather than exactly.
    EXPECT_NEAR(a.origin.x, b.origin.x, 1e-9);
    EXPECT_NEAR(a.origin.y, b.origin.y, 1e-9);
    EXPECT_NEAR(a.size.width, b.size.width, 1e-9);
    EXPECT_NEAR(a.size.height, b.size.height, 1e-9);
}

class NotificationViewTest : public KitTest {
protected:
    // The launch's part: create the overlay, put it on the root view, register it.
    void launch() {
        makeWindow();
        overlay = std::make_shared<NotificationView>();
        root->view()->addSubview(overlay);
        NotificationManager::setNotificationView(overlay);
    }

    std::shared_ptr<NotificationCell> cellAt(long row) {
        // Layout first makes the table create the row's cell; the cast gives null when the row is
        // absent or holds another cell type.
        overlay->tableView()->layoutIfNeeded();
        return std::dynamic_pointer_cast<NotificationCell>(
            overlay->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
    }

    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        // Each entry is a JSON object with a "notification" string; the order is the overlay's
        // own, newest first.
        for (const auto& e : overlay->notifications()) out.push_back(e["notification"].get<std::string>());
        return out;
    }

    CGRect barInWindow(long row) {
        auto cell = cellAt(row);
        if (!cell) return CGRectZero;
        // A null target view converts to window coordinates; a missing row gives CGRectZero.
        return cell->fadeView()->convertRectToView(cell->fadeView()->bounds(), nullptr);
    }

    std::shared_ptr<NotificationView> overlay;
};

TEST_F(NotificationViewTest, OverlayIsCentredFullHeightTouchThroughAndUpsideDown) {
    launch();
    // 5 + 310 + 5 fills the 320-point width, so the 310-point overlay is centred and spans the
    // full 568-point height.
    EXPECT_EQ(overlay->frame(), CGRectMake(5, 0, 310, 568));
    EXPECT_FALSE(overlay->isUserInteractionEnabled());
    EXPECT_EQ(overlay->autoresizingMask(), 21u);
    EXPECT_EQ(overlay->tableView()->autoresizingMask(), 18u);
    // The table is turned by π so row 0 sits at the bottom and later rows stack upwards.
    EXPECT_EQ(overlay->tableView()->transform(), CGAffineTransformMakeRotation(M_PI));
    // iPhone: flush with the overlay's bottom.
    EXPECT_NEAR(CGRectGetMaxY(overlay->tableView()->frame()), 568, 1e-9);
}

TEST_F(NotificationViewTest, OneToastFadesInHoldsFadesOutAndLeavesAtFourSeconds) {
    launch();
    NotificationManager::addNotification("Added to 'My library'");
    ASSERT_EQ(texts(), std::vector<std::string>{"Added to 'My library'"});
    EXPECT_EQ(overlay->tableView()->lastRowAnimation(), UITableViewRowAnimationTop);
    auto cell = cellAt(0);
    ASSERT_TRUE(cell);
    // Rows are 35 points and the bar 30, so in the window the bar spans y 533 to 563 and leaves 5
    // points below it.
    auto bar = cell->fadeView();
    EXPECT_EQ(bar->notificationLabel()->text(), "Added to 'My library'");

    // At the bottom centre of the screen, 5 points of the row left free.
    expectRectNear(barInWindow(0), CGRectMake(5, 533, 310, 30));

    EXPECT_NEAR(shownAlpha(*bar), 0, 1e-6);
    // Ends the 0.3 s fade-in.
    advance(0.3);
    EXPECT_NEAR(shownAlpha(*bar), 1, 1e-6);
    advance(0.7);  // t = 1.0: the fade-out begins now
    EXPECT_NEAR(shownAlpha(*bar), 1, 1e-6);
    // t = 2.5, halfway through the 3 s fade-out from 1 s to 4 s, so the alpha is well between 0
    // and 1.
    advance(1.5);
    EXPECT_GT(shownAlpha(*bar), 0.05);
    EXPECT_LT(shownAlpha(*bar), 0.95);
    // t = 3.99: the row is still listed, so removal happens exactly at 4 s and not earlier.
    advance(1.49);
    EXPECT_EQ(overlay->notifications().size(), 1u);
    advance(0.01);  // t = 4.0
    EXPECT_NEAR(shownAlpha(*bar), 0, 1e-6);
    EXPECT_TRUE(overlay->notifications().empty());
    EXPECT_EQ(overlay->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_EQ(overlay->tableView()->lastRowAnimation(), UITableViewRowAnimationFade);
}

TEST_F(NotificationViewTest, ToastsLeaveOldestFirstAndTheRestKeepTheirFades) {
    launch();
    NotificationManager::addNotification("first");
    // Toasts arrive at t = 0, 1 and 2, so they are due to leave at 4, 5 and 6.
    advance(1);
    NotificationManager::addNotification("second");
    advance(1);
    NotificationManager::addNotification("third");
    EXPECT_EQ(texts(), (std::vector<std::string>{"third", "second", "first"}));
    // Newest lowest.
    EXPECT_GT(barInWindow(0).origin.y, barInWindow(1).origin.y);
    EXPECT_GT(barInWindow(1).origin.y, barInWindow(2).origin.y);

    auto newest = cellAt(0);
    advance(2);  // t = 4
    EXPECT_EQ(texts(), (std::vector<std::string>{"third", "second"}));
    advance(0.5);  // the newest came at 2: 2.5 s into its life, fading out
    // The same cell object is still at row 0 after the older row left, so the removal did not
    // reload it or restart its fade.
    EXPECT_EQ(cellAt(0), newest);
    EXPECT_GT(shownAlpha(*newest->fadeView()), 0.05);
    EXPECT_LT(shownAlpha(*newest->fadeView()), 0.95);
    advance(0.5);  // t = 5
    EXPECT_EQ(texts(), std::vector<std::string>{"third"});
    advance(1);  // t = 6
    EXPECT_TRUE(texts().empty());
}

TEST_F(NotificationViewTest, EqualTextsAtOnceAreTwoRowsWithTwoRemovals) {
    launch();
    NotificationManager::addNotification("Video added to queue.");
    NotificationManager::addNotification("Video added to queue.");
    // Equal texts are not merged: each add gives a row and a timer of its own.
    EXPECT_EQ(overlay->tableView()->numberOfRowsInSection(0), 2);
    advance(4);
    // Both rows are gone at 4 s, so each timer removed one row.
    EXPECT_EQ(overlay->tableView()->numberOfRowsInSection(0), 0);
}

TEST_F(NotificationViewTest, ShowsAbovePresentedControllerAndReturnsToRootAfterwards) {
    launch();
    auto page = std::make_shared<UIViewController>();
    root->presentViewController(page, false);
    NotificationManager::addNotification("over the page");
    // Adding a toast moves the overlay onto the presented controller's view, as its topmost
    // subview.
    EXPECT_EQ(overlay->superview(), page->view());
    EXPECT_EQ(page->view()->subviews().back(), overlay);

    root->dismissViewControllerAnimated(false);
    NotificationManager::addNotification("back on the root");
    // The next add after dismissal moves it back, so the overlay's parent is chosen when a toast
    // is added.
    EXPECT_EQ(overlay->superview(), root->view());
    EXPECT_EQ(root->view()->subviews().back(), overlay);
}

TEST_F(NotificationViewTest, KeyboardLiftsTheOverlayAndHidingPutsItBack) {
    launch();
    UIKeyboard::show();
    EXPECT_TRUE(overlay->keybaordVisible());
    EXPECT_DOUBLE_EQ(overlay->keyboardHeigth(), 216);
    // The overlay is lifted by the whole keyboard height of 216 points.
    EXPECT_DOUBLE_EQ(overlay->frame().origin.y, -216);
    NotificationManager::addNotification("above the keyboard");
    // 568 − 216 − 5 = 347: the bar keeps its 5-point gap above the keyboard.
    EXPECT_NEAR(CGRectGetMaxY(barInWindow(0)), 568 - 216 - 5, 1e-9);

    UIKeyboard::hide();
    EXPECT_FALSE(overlay->keybaordVisible());
    EXPECT_DOUBLE_EQ(overlay->frame().origin.y, 0);
    EXPECT_DOUBLE_EQ(overlay->keyboardHeigth(), 216);  // the last value stays
}

// Placing the overlay anew with the keyboard up keeps the table flush with
// the overlay's own bottom, so the newest toast stays right above the keyboard.
TEST_F(NotificationViewTest, RelayoutWithKeyboardShownKeepsToastsRightAboveTheKeyboard) {
    launch();
    UIKeyboard::show();
    auto page = std::make_shared<UIViewController>();
    root->presentViewController(page, false);
    NotificationManager::addNotification("moved with the keyboard up");
    ASSERT_EQ(overlay->superview(), page->view());
    EXPECT_DOUBLE_EQ(overlay->frame().origin.y, -216);
    // Re-placing the overlay on the page keeps the table's bottom at the overlay's bottom, so the
    // bar still ends at 347.
    EXPECT_NEAR(CGRectGetMaxY(overlay->tableView()->frame()), overlay->bounds().size.height, 1e-9);
    EXPECT_NEAR(CGRectGetMaxY(barInWindow(0)), 568 - 216 - 5, 1e-9);
}

TEST_F(NotificationViewTest, LandscapeKeyboardOnIPadTakesTheFrameWidth) {
    useDevice(UIDeviceSettings::iPad());
    launch();
    // The orientation changes without rotating any views, so only the keyboard height read on the
    // next show is affected.
    UIApplication::sharedApplication()->setInterfaceOrientationWithoutRotation(UIInterfaceOrientationLandscapeLeft);
    UIKeyboard::show();
    EXPECT_DOUBLE_EQ(overlay->keyboardHeigth(), 352);
}

TEST_F(NotificationViewTest, IPadKeepsTheTwentyPointOffset) {
    useDevice(UIDeviceSettings::iPad());
    launch();
    // 229 centres 310 points on the 768-point width; the table ends at 1004, 20 points above the
    // bottom, unlike the flush iPhone case.
    EXPECT_EQ(overlay->frame(), CGRectMake(229, 0, 310, 1024));
    EXPECT_NEAR(CGRectGetMaxY(overlay->tableView()->frame()), 1024 - 20, 1e-9);
}

TEST_F(NotificationViewTest, TapsOnAToastReachTheScreenBeneath) {
    launch();
    NotificationManager::addNotification("tap through");
    CGRect bar = barInWindow(0);
    // The overlay takes no touches, so a hit at the bar's centre falls through to the root view.
    auto hit = window->hitTest(CGPointMake(CGRectGetMidX(bar), CGRectGetMidY(bar)), nullptr);
    EXPECT_EQ(hit, root->view());
}

TEST_F(NotificationViewTest, AToastIsADarkYellowRoundedBarWithOneCentredThinLine) {
    launch();
    NotificationManager::addNotification("look");
    auto bar = cellAt(0)->fadeView();
    auto background = bar->viewWithTag(NotificationCellFadeView::kBackgroundTag);
    ASSERT_TRUE(background);
    EXPECT_EQ(background->backgroundColor(), UIColor::colorWithHexString("efc000"));
    EXPECT_DOUBLE_EQ(background->layer()->cornerRadius(), 3);
    auto label = bar->notificationLabel();
    EXPECT_EQ(label->frame(), CGRectMake(0, 0, 310, 30));
    EXPECT_EQ(label->font(), UIFont::fontWithName("HelveticaNeue-Thin", 18));
    EXPECT_EQ(label->textAlignment(), NSTextAlignmentCenter);
    EXPECT_EQ(label->lineBreakMode(), NSLineBreakByTruncatingTail);
    EXPECT_EQ(label->numberOfLines(), 1);
    EXPECT_EQ(label->shadowColor(), UIColor::whiteColor());
    EXPECT_EQ(label->shadowOffset(), CGSizeMake(0, 1));
    EXPECT_EQ(NotificationCell::reuseIdentifier(), "NotificationCell");
    // The row height of 35 leaves 5 points around the 30-point bar.
    EXPECT_DOUBLE_EQ(overlay->tableViewHeightForRowAtIndexPath(*overlay->tableView(), {0, 0}).value(), 35);
}

// A row configured again mid-fade restarts from alpha 0; the earlier text's
// stopped fade-in must not start a fade-out on the new text.
TEST_F(NotificationViewTest, ReconfiguredRowRestartsItsFadeWithoutAStrayFadeOut) {
    launch();
    // The cell is built directly, outside any table, so only its own fade timing is under test.
    auto cell = std::make_shared<NotificationCell>(UITableViewCellStyleDefault, NotificationCell::reuseIdentifier());
    cell->setNotification("old");
    advance(0.1);
    // New text at t = 0.1, so its fade-in ends at 0.4, its fade-out starts at 1.1 and ends at 4.1.
    cell->setNotification("new");
    advance(0.05);  // the stopped fade-in has reported by now
    auto bar = cell->fadeView();
    auto running = std::dynamic_pointer_cast<CABasicAnimation>(bar->layer()->animationForKey("opacity"));
    ASSERT_TRUE(running);
    EXPECT_NEAR(running->duration, 0.3, 1e-6);
    // The model alpha is already 1 while the presentation layer animates from 0.
    EXPECT_DOUBLE_EQ(bar->alpha(), 1);
    advance(0.25);  // the new fade-in has ended: opaque, holding
    EXPECT_NEAR(shownAlpha(*bar), 1, 1e-6);
    // t = 1.09 is still before the new fade-out at 1.1; a fade-out left over from the old text
    // would already show here.
    advance(0.69);
    EXPECT_NEAR(shownAlpha(*bar), 1, 1e-6);
    // t = 4.11, just past the new fade-out's end at 4.1.
    advance(3.02);
    EXPECT_NEAR(shownAlpha(*bar), 0, 1e-6);
}

TEST_F(NotificationViewTest, ManagerDoesNothingWithoutTheOverlay) {
    makeWindow();
    // Without a registered overlay, adding a toast does nothing.
    NotificationManager::addNotification("nobody listens");
    auto view = std::make_shared<NotificationView>();
    NotificationManager::setNotificationView(view);
    view.reset();  // freed: the manager's link is weak
    NotificationManager::addNotification("still nobody");
    EXPECT_FALSE(NotificationManager::notificationView());
}

TEST_F(NotificationViewTest, FreeingTheOverlayEndsItsKeyboardObservation) {
    // A new overlay registers two observers, and freeing it must remove both.
    auto before = NSNotificationCenter::defaultCenter().observerCount();
    auto view = std::make_shared<NotificationView>();
    EXPECT_EQ(NSNotificationCenter::defaultCenter().observerCount(), before + 2);
    auto table = view->tableView();
    view.reset();
    EXPECT_EQ(NSNotificationCenter::defaultCenter().observerCount(), before);
    // Freeing the overlay also clears the table's delegate and data source, so the surviving table
    // points at nothing freed.
    EXPECT_FALSE(table->delegate());
    EXPECT_FALSE(table->dataSource());
    UIKeyboard::show();  // nothing left to call
}

TEST_F(NotificationViewTest, AdjustFramesFitsTheRowsToTheSuperviewBottom) {
    launch();
    NotificationManager::addNotification("a");
    NotificationManager::addNotification("b");
    // With two rows, the height is 2 × 35 + 20 = 90 and the bottom stays at 568, so y becomes 478.
    overlay->adjustFramesAnimated(false);
    EXPECT_DOUBLE_EQ(overlay->frame().size.height, 2 * 35 + 20);
    EXPECT_DOUBLE_EQ(CGRectGetMaxY(overlay->frame()), 568);
}

}  // namespace
