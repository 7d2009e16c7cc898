// The desktop's pointer, wheel and keys reaching the view tree.
#include <vector>

#include "../UIKitTest.h"
#include "Foundation/NSRunLoop.h"
#include "UIKit/Render/ModalOverlay.h"
#include "UIKit/Render/WindowInput.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITextField.h"

class WindowInputTest : public UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        window = makeWindow();
        // The button lies in a moved, scaled container, so window points must be converted.
        container = std::make_shared<UIView>(CGRectMake(40, 100, 200, 100));
        container->setTransform(CGAffineTransformMakeScale(2, 2));  // now covers -60...340 x 50...250
        button = UIButton::buttonWithType(UIButtonTypeCustom);
        button->setFrame(CGRectMake(10, 10, 50, 20));  // in the window: -40...60 x 70...110
        button->addTarget(
            &target, [this](UIControl&) { ++pressed; }, UIControlEventTouchUpInside);
        container->addSubview(button);
        window->addSubview(container);
    }
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UIView> container;
    std::shared_ptr<UIButton> button;
    WindowInput input;
    int target = 0, pressed = 0;
};

TEST_F(WindowInputTest, ClickOnAButtonInWindowCoordinatesSendsItsAction) {
    input.pointerDown(*window, {30, 90});
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_TRUE(input.isPressed());
    input.pointerUp(*window, {30, 90});
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_FALSE(input.isPressed());
}

TEST_F(WindowInputTest, PressesThatMissOrLeaveTheButtonSendNothing) {
    // Beside the button, in its container.
    input.pointerDown(*window, {200, 200});
    input.pointerUp(*window, {200, 200});
    // Pressed on the button, dragged far away and released there.
    input.pointerDown(*window, {30, 90});
    input.pointerMove(*window, {300, 400});
    input.pointerUp(*window, {300, 450});
    EXPECT_EQ(pressed, 0);
    // A move or a release without a press is ignored.
    input.pointerMove(*window, {30, 90});
    input.pointerUp(*window, {30, 90});
    EXPECT_EQ(pressed, 0);
    // A cancelled press sends nothing either.
    input.pointerDown(*window, {30, 90});
    input.cancel(*window);
    EXPECT_EQ(pressed, 0);
    EXPECT_FALSE(button->isHighlighted());
}

TEST_F(WindowInputTest, WheelScrollsTheInnermostScrollViewThatCanMove) {
    auto outer = std::make_shared<UIScrollView>(CGRectMake(0, 300, 320, 200));
    outer->setContentSize({320, 1000});
    auto inner = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, 100));
    inner->setContentSize({320, 150});
    outer->addSubview(inner);
    window->addSubview(outer);

    EXPECT_TRUE(input.wheel(*window, {100, 350}, 0, -1));  // one notch down
    EXPECT_EQ(inner->contentOffset(), CGPointMake(0, 40));
    EXPECT_EQ(outer->contentOffset(), CGPointZero);
    EXPECT_TRUE(input.wheel(*window, {100, 350}, 0, -1));
    EXPECT_EQ(inner->contentOffset(), CGPointMake(0, 50));  // stops at its end
    EXPECT_TRUE(input.wheel(*window, {100, 350}, 0, -1));   // then the outer one moves
    EXPECT_EQ(outer->contentOffset(), CGPointMake(0, 40));
    EXPECT_TRUE(input.wheel(*window, {100, 450}, 0, 3));
    EXPECT_EQ(outer->contentOffset(), CGPointZero);
    // Nothing to scroll under the pointer.
    EXPECT_FALSE(input.wheel(*window, {30, 20}, 0, -1));
    outer->setScrollEnabled(false);
    inner->setScrollEnabled(false);
    EXPECT_FALSE(input.wheel(*window, {100, 350}, 0, -1));
}

TEST_F(WindowInputTest, TypedTextGoesToTheFirstResponder) {
    EXPECT_FALSE(input.text("x"));  // nobody takes text
    auto field = std::make_shared<UITextField>(CGRectMake(0, 300, 200, 30));
    window->addSubview(field);
    int changes = 0;
    field->addTarget(
        &target, [&changes](UIControl&) { ++changes; }, UIControlEventEditingChanged);
    int returns = 0;
    field->addTarget(
        &target, [&returns](UIControl&) { ++returns; }, UIControlEventEditingDidEndOnExit);
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(input.text("h\xC3\xA9"));
    EXPECT_TRUE(input.text("y"));
    EXPECT_TRUE(input.backspace());
    EXPECT_EQ(field->text(), "h\xC3\xA9");  // one character off, not one byte
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(input.returnKey());
    EXPECT_EQ(returns, 1);
    field->setText("");
    EXPECT_FALSE(input.backspace());
}

TEST_F(WindowInputTest, AlertOnTopTakesTheClicksAndIsDrawnOverTheWindow) {
    window->setBackgroundColor(UIColor::whiteColor());
    long tapped = -1;
    auto alert = UIAlertView::showWithTitle("Sorry", "Nothing to show", "Cancel", {"OK"},
                                            [&tapped](UIAlertView&, long index) { tapped = index; });
    auto layout = ModalOverlay::layout(window->bounds().size);
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->buttons.size(), 2u);
    EXPECT_LT(layout->buttons[0].origin.x, layout->buttons[1].origin.x);  // cancel on the left
    EXPECT_TRUE(CGRectContainsRect(layout->panel, layout->buttons[1]));

    auto screen = ModalOverlay::renderScreen(*window, window->bounds().size, 1);
    ASSERT_TRUE(screen);
    auto outside = screen->pixelAt(5, 5),
         inside = screen->pixelAt(std::size_t(CGRectGetMidX(layout->panel)), std::size_t(layout->panel.origin.y + 4));
    EXPECT_NEAR(outside.r, 153, 3);  // the window, dimmed
    EXPECT_GT(inside.r, 240);        // the alert's box

    // The window's button does not see clicks while the alert is up.
    input.pointerDown(*window, {30, 90});
    input.pointerUp(*window, {30, 90});
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(tapped, -1);
    CGPoint ok{CGRectGetMidX(layout->buttons[1]), CGRectGetMidY(layout->buttons[1])};
    input.pointerDown(*window, ok);
    input.pointerUp(*window, ok);
    drainMainQueue();
    EXPECT_EQ(tapped, 1);
    EXPECT_FALSE(alert->isVisible());
    EXPECT_FALSE(ModalOverlay::layout(window->bounds().size));
    input.pointerDown(*window, {30, 90});
    input.pointerUp(*window, {30, 90});
    EXPECT_EQ(pressed, 1);
}
