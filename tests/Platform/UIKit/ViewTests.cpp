/*
 * Tests of UIView geometry, the subview tree with its move notifications, tag search,
 * autoresizing, deferred layout, coordinate conversion, hit testing, touch delivery, gesture
 * recognisers and first-responder resignation. RecordingView writes each hook it receives into a
 * shared vector as "name:event", so a test can check the order of notifications across several
 * views. Each test builds its views fresh on the UIKitTest fixture, and tests that need a window
 * get one from makeWindow. Layout is checked across drainMainQueue, because a frame change only
 * schedules a layout for a later turn of the main queue.
 */
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "UIKit/UIEvent.h"
#include "UIKit/UIPanGestureRecognizer.h"
#include "UIKit/UISwipeGestureRecognizer.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UITouch.h"
#include "UIKitTest.h"

namespace {
// Records its hooks into the shared log and counts layoutSubviews calls, which lets a test see
// which notifications arrive and in what order.
class RecordingView : public UIView {
public:
    using UIView::UIView;
    // Null means nothing is recorded, so a test can add a view to a hierarchy before pointing log
    // at a vector and keep those move notifications out of it.
    std::vector<std::string>* log = nullptr;
    // Prefix of every log entry, so one vector can hold the events of several views.
    std::string name;
    int layouts = 0;
    void layoutSubviews() override { ++layouts; }
    // A null superview means removal, which is logged as "willMoveToNil" and not as "willMoveTo".
    void willMoveToSuperview(UIView* s) override { note(s ? "willMoveTo" : "willMoveToNil"); }
    void didMoveToSuperview() override { note("didMove"); }
    // Calls window() after the move, so the entry shows whether the view is now inside a window or
    // has left one.
    void didMoveToWindow() override { note(window() ? "didMoveToWindow" : "didLeaveWindow"); }
    // Each touch override logs and then calls the base class, so the touch keeps travelling up the
    // responder chain as it would without the override.
    void touchesBegan(const UITouchSet& t, UIEvent* e) override {
        note("began");
        UIView::touchesBegan(t, e);
    }
    void touchesEnded(const UITouchSet& t, UIEvent* e) override {
        note("ended");
        UIView::touchesEnded(t, e);
    }
    void touchesCancelled(const UITouchSet& t, UIEvent* e) override {
        note("cancelled");
        UIView::touchesCancelled(t, e);
    }
    void note(const std::string& s) {
        if (log) log->push_back(name + ":" + s);
    }
};

// Compares with a tolerance of 1e-6, because transforms and rotations give results that are not
// exact in floating point.
void expectPoint(CGPoint p, double x, double y) {
    EXPECT_NEAR(p.x, x, 1e-6);
    EXPECT_NEAR(p.y, y, 1e-6);
}
}  // namespace

class UIViewTest : public UIKitTest {};

// The frame (10, 20, 100, 50) has its centre at (10 + 50, 20 + 25) = (60, 45), and the bounds keep
// the size with a zero origin.
TEST_F(UIViewTest, FrameBoundsCenterAndAnchorStayConsistent) {
    auto v = std::make_shared<UIView>(CGRectMake(10, 20, 100, 50));
    EXPECT_EQ(v->bounds(), CGRectMake(0, 0, 100, 50));
    expectPoint(v->center(), 60, 45);
    // Setting the centre to (0, 0) puts the origin at (-50, -25).
    v->setCenter({0, 0});
    EXPECT_EQ(v->frame(), CGRectMake(-50, -25, 100, 50));
    // The bounds origin (5, 5) does not move the frame, and the new 40 x 40 size is centred on the
    // kept centre (0, 0), which gives the origin (-20, -20).
    v->setBounds(CGRectMake(5, 5, 40, 40));
    EXPECT_EQ(v->frame(), CGRectMake(-20, -20, 40, 40));  // centre kept
    // With the anchor at (0, 1) the position (0, 0) becomes the bottom-left corner, so the origin
    // is (0 - 0 * 40, 0 - 1 * 40) = (0, -40).
    v->layer()->setAnchorPoint({0, 1});                   // position kept: the frame moves
    EXPECT_EQ(v->frame(), CGRectMake(0, -40, 40, 40));
    // Accessors of the frame.
    auto w = std::make_shared<UIView>(CGRectMake(10, 20, 100, 50));
    // setBottom keeps the height and moves the origin, so y = 15 - 50 = -35.
    w->setBottom(15);
    EXPECT_EQ(w->frame(), CGRectMake(10, -35, 100, 50));
    // setRight keeps the width, so left = 300 - 100 = 200. setWidth then keeps the left edge, so
    // right = 200 + 20 = 220.
    w->setRight(300);
    EXPECT_EQ(w->left(), 200);
    w->setWidth(20);
    EXPECT_EQ(w->right(), 220);
    // setSize keeps the origin (200, -35).
    w->setSize({1, 2});
    EXPECT_EQ(w->frame(), CGRectMake(200, -35, 1, 2));
    // A rotated view's frame is the bounding box; its bounds do not change.
    auto r = std::make_shared<UIView>(CGRectMake(0, 0, 100, 50));
    // A quarter turn swaps the sides of the bounding box. The values are compared near, and not
    // equal, because cos(pi / 2) is not exactly zero.
    r->setTransform(CGAffineTransformMakeRotation(std::numbers::pi / 2));
    EXPECT_NEAR(r->frame().size.width, 50, 1e-9);
    EXPECT_NEAR(r->frame().size.height, 100, 1e-9);
    EXPECT_EQ(r->bounds().size, CGSizeMake(100, 50));
}

// Reordering inside the same superview sends no move notifications. The log checked at the end of
// this part holds only the three first insertions.
TEST_F(UIViewTest, SubviewOrderAndMoveNotifications) {
    std::vector<std::string> log;
    auto parent = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    auto a = std::make_shared<RecordingView>(), b = std::make_shared<RecordingView>(),
         c = std::make_shared<RecordingView>();
    a->name = "a", b->name = "b", c->name = "c";
    a->log = b->log = c->log = &log;
    parent->addSubview(a);
    parent->addSubview(b);
    // [a, b] plus c at index 0 gives [c, a, b]. Bringing c to the front gives [a, b, c], and
    // sending b to the back then gives [b, a, c].
    parent->insertSubviewAtIndex(c, 0);
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<UIView>>{c, a, b}));
    parent->bringSubviewToFront(c);
    parent->sendSubviewToBack(b);
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<UIView>>{b, a, c}));
    // The first argument is the view that moves: b goes just above a, which gives [a, b, c]. Then
    // c goes just below a, which gives [c, a, b].
    parent->insertSubviewAboveSubview(b, a);
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<UIView>>{a, b, c}));
    parent->insertSubviewBelowSubview(c, a);
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<UIView>>{c, a, b}));
    // The layers follow the subview order.
    ASSERT_EQ(parent->layer()->sublayers().size(), 3u);
    EXPECT_EQ(parent->layer()->sublayers()[0], c->layer());
    EXPECT_EQ(parent->layer()->sublayers()[2], b->layer());
    EXPECT_EQ(log, (std::vector<std::string>{"a:willMoveTo", "a:didMove", "b:willMoveTo", "b:didMove", "c:willMoveTo",
                                             "c:didMove"}));
    log.clear();
    // Moving to another superview notifies once; removal notifies with nil.
    auto other = std::make_shared<UIView>();
    // Adding a view to another superview takes it from its old one. a gets one willMoveTo/didMove
    // pair, with no separate removal, and parent is left with c and b.
    other->addSubview(a);
    EXPECT_EQ(a->superview(), other);
    EXPECT_EQ(parent->subviews().size(), 2u);
    a->removeFromSuperview();
    EXPECT_EQ(a->superview(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"a:willMoveTo", "a:didMove", "a:willMoveToNil", "a:didMove"}));
    // Windows.
    log.clear();
    // parent is a plain UIView and logs nothing. c and b report entering the window in subview
    // order, and a, already removed, reports nothing.
    auto window = makeWindow();
    window->addSubview(parent);
    EXPECT_EQ(b->window(), window);
    EXPECT_EQ(log, (std::vector<std::string>{"c:didMoveToWindow", "b:didMoveToWindow"}));
    parent->removeFromSuperview();
    EXPECT_EQ(b->window(), nullptr);
}

// root has a deep descendant and a direct child b that both carry tag 7. deep is found, so a's
// subtree is searched before the sibling b, and the receiver is checked before both.
TEST_F(UIViewTest, ViewWithTagSearchesDepthFirstFromTheReceiver) {
    auto root = std::make_shared<UIView>();
    auto a = std::make_shared<UIView>(), b = std::make_shared<UIView>(), deep = std::make_shared<UIView>();
    root->addSubview(a);
    root->addSubview(b);
    a->addSubview(deep);
    deep->setTag(7);
    b->setTag(7);
    EXPECT_EQ(root->viewWithTag(7), deep);
    EXPECT_EQ(root->viewWithTag(0), root);  // the receiver's own tag 0 comes first
    EXPECT_EQ(root->viewWithTag(99), nullptr);
}

// One autoresizing case: the mask bits, and the child frame expected after the superview resize.
struct MaskCase {
    unsigned mask;
    CGRect expected;  // after the superview grows from 200 x 100 to 300 x 160
};

class AutoresizingTest : public UIKitTest, public ::testing::WithParamInterface<MaskCase> {};

// The superview grows by 100 in width and 60 in height. Each flexible part takes a share of that
// growth in proportion to its size, and fixed parts take nothing.
TEST_P(AutoresizingTest, EachMaskBitTakesItsShareOfTheChange) {
    auto parent = std::make_shared<UIView>(CGRectMake(0, 0, 200, 100));
    auto child =
        std::make_shared<UIView>(CGRectMake(20, 10, 100, 40));  // margins: left 20, right 80, top 10, bottom 50
    child->setAutoresizingMask(GetParam().mask);
    parent->addSubview(child);
    parent->setFrame(CGRectMake(0, 0, 300, 160));
    CGRect f = child->frame();
    CGRect e = GetParam().expected;
    EXPECT_NEAR(f.origin.x, e.origin.x, 1e-9);
    EXPECT_NEAR(f.origin.y, e.origin.y, 1e-9);
    EXPECT_NEAR(f.size.width, e.size.width, 1e-9);
    EXPECT_NEAR(f.size.height, e.size.height, 1e-9);
}

// Margins are left 20, width 100, right 80 horizontally and top 10, height 40, bottom 50
// vertically. With the left and right margins flexible (20 : 80), the left margin gains 100 * 20 /
// 100 = 20, so x = 40. With left, width and right flexible (20 : 100 : 80, sum 200), x gains 10 to
// 30 and the width gains 50 to 150, while the flexible top alone takes all 60 of the height, so y
// = 70. Each case is named "mask" followed by its bit value.
INSTANTIATE_TEST_SUITE_P(
    Masks, AutoresizingTest,
    ::testing::Values(MaskCase{UIViewAutoresizingNone, CGRectMake(20, 10, 100, 40)},
                      MaskCase{UIViewAutoresizingFlexibleLeftMargin, CGRectMake(120, 10, 100, 40)},
                      MaskCase{UIViewAutoresizingFlexibleWidth, CGRectMake(20, 10, 200, 40)},
                      MaskCase{UIViewAutoresizingFlexibleRightMargin, CGRectMake(20, 10, 100, 40)},
                      MaskCase{UIViewAutoresizingFlexibleTopMargin, CGRectMake(20, 70, 100, 40)},
                      MaskCase{UIViewAutoresizingFlexibleHeight, CGRectMake(20, 10, 100, 100)},
                      MaskCase{UIViewAutoresizingFlexibleBottomMargin, CGRectMake(20, 10, 100, 40)},
                      // Several flexible parts share the change in proportion to their sizes.
                      MaskCase{UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin,
                               CGRectMake(40, 10, 100, 40)},
                      MaskCase{UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleWidth |
                                   UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleTopMargin,
                               CGRectMake(30, 70, 150, 40)},
                      MaskCase{UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight,
                               CGRectMake(20, 10, 200, 100)}),
    [](const ::testing::TestParamInfo<MaskCase>& info) { return "mask" + std::to_string(info.param.mask); });

TEST_F(UIViewTest, AutoresizingIsSkippedWhenTheSuperviewDoesNotAutoresize) {
    auto parent = std::make_shared<UIView>(CGRectMake(0, 0, 200, 100));
    auto child = std::make_shared<UIView>(CGRectMake(0, 0, 200, 100));
    child->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    parent->addSubview(child);
    // The flag is cleared after addSubview and before the resize, so only the flag explains why
    // the flexible width stays at 200.
    parent->setAutoresizesSubviews(false);
    parent->setFrame(CGRectMake(0, 0, 400, 100));
    EXPECT_EQ(child->frame().size.width, 200);
}

// A new view has a layout pending, so the first layoutIfNeeded runs one and the second finds
// nothing to do.
TEST_F(UIViewTest, LayoutRunsOnTheNextTurnOrWhenAsked) {
    auto v = std::make_shared<RecordingView>(CGRectMake(0, 0, 10, 10));
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, 1);
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, 1);  // nothing pending
    // A change of size schedules the layout and does not run it. It runs only when drainMainQueue
    // processes the main queue.
    v->setFrame(CGRectMake(0, 0, 20, 20));
    EXPECT_EQ(v->layouts, 1);
    drainMainQueue();
    EXPECT_EQ(v->layouts, 2);
    v->setCenter({50, 50});  // a move alone needs no layout
    drainMainQueue();
    EXPECT_EQ(v->layouts, 2);
    // Two requests before one drain give one layout, so requests are coalesced.
    v->setNeedsLayout();
    v->setNeedsLayout();
    drainMainQueue();
    EXPECT_EQ(v->layouts, 3);
}

// b at (10, 20) inside a at (100, 100) maps its origin to (110, 120) in the window. Passing
// nullptr gives the same point as passing the window.
TEST_F(UIViewTest, ConvertsPointsAndRectsThroughTransforms) {
    auto window = makeWindow();
    auto a = std::make_shared<UIView>(CGRectMake(100, 100, 200, 200));
    auto b = std::make_shared<UIView>(CGRectMake(10, 20, 50, 50));
    window->addSubview(a);
    a->addSubview(b);
    expectPoint(b->convertPointToView({0, 0}, nullptr), 110, 120);
    expectPoint(b->convertPointToView({0, 0}, window.get()), 110, 120);
    expectPoint(a->convertPointFromView({0, 0}, b.get()), 10, 20);
    EXPECT_EQ(b->convertRectToView(b->bounds(), a.get()), CGRectMake(10, 20, 50, 50));
    // Scrolling the superview (its bounds origin) shifts the children.
    a->setBounds(CGRectMake(0, 30, 200, 200));
    expectPoint(b->convertPointToView({0, 0}, nullptr), 110, 90);
    a->setBounds(CGRectMake(0, 0, 200, 200));
    // A 2x scale about the centre of a.
    a->setTransform(CGAffineTransformMakeScale(2, 2));
    expectPoint(a->convertPointToView({0, 0}, nullptr), 0, 0);
    expectPoint(a->convertPointToView({100, 100}, nullptr), 200, 200);
    // The window point (0, 0) is a's local (0, 0), minus b's origin (10, 20), which gives (-10,
    // -20).
    expectPoint(b->convertPointFromView({0, 0}, nullptr), -10, -20);
    // Between siblings, through a rotated one.
    auto c = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    window->addSubview(c);
    // A half turn about c's centre (50, 50) takes the window point (10, 10), which is (-40, -40)
    // from the centre, to (40, 40) from it, so (90, 90) in c.
    c->setTransform(CGAffineTransformMakeRotation(std::numbers::pi));
    expectPoint(c->convertPointFromView({10, 10}, nullptr), 90, 90);
    // A conversion between siblings that passes through a scaled view and a rotated one comes back
    // to the starting point.
    CGPoint there = b->convertPointToView({5, 5}, c.get());
    expectPoint(c->convertPointToView(there, b.get()), 5, 5);
    // A 3D transform with perspective round-trips.
    CATransform3D t = CATransform3DIdentity;
    // A non-zero m34 adds perspective, and the rotation about y then makes the mapping projective.
    // Its inverse still has to recover the point.
    t.m34 = -0.001;
    c->layer()->setTransform(CATransform3DRotate(t, 0.7, 0, 1, 0));
    CGPoint projected = c->convertPointToView({20, 30}, nullptr);
    expectPoint(c->convertPointFromView(projected, nullptr), 20, 30);
}

// top, added later, lies over base and wins the hit. Each change of top then lets the point fall
// through to base.
TEST_F(UIViewTest, HitTestSkipsHiddenTransparentAndInactiveViews) {
    auto window = makeWindow();
    auto base = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    auto top = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    window->addSubview(base);
    window->addSubview(top);
    EXPECT_EQ(window->hitTest({50, 50}, nullptr), top);
    top->setHidden(true);
    EXPECT_EQ(window->hitTest({50, 50}, nullptr), base);
    top->setHidden(false);
    // The cut-off lies between 0.009 and 0.01: a view at 0.009 is passed over and one at 0.01 is
    // hit.
    top->setAlpha(0.009);
    EXPECT_EQ(window->hitTest({50, 50}, nullptr), base);
    top->setAlpha(0.01);
    EXPECT_EQ(window->hitTest({50, 50}, nullptr), top);
    top->setUserInteractionEnabled(false);
    EXPECT_EQ(window->hitTest({50, 50}, nullptr), base);
    // A child outside its parent's bounds is not hit, clipping or not.
    auto outside = std::make_shared<UIView>(CGRectMake(150, 0, 20, 20));
    base->addSubview(outside);
    EXPECT_EQ(window->hitTest({155, 5}, nullptr), window);
    // A child under an inactive parent is not hit either.
    auto child = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    top->addSubview(child);
    EXPECT_EQ(window->hitTest({5, 5}, nullptr), base);
    // Transforms count: a view scaled to twice its size takes touches in its drawn area.
    auto small = std::make_shared<UIView>(CGRectMake(200, 200, 20, 20));
    window->addSubview(small);
    small->setTransform(CGAffineTransformMakeScale(3, 3));
    EXPECT_EQ(window->hitTest({235, 235}, nullptr), small);
}

TEST_F(UIViewTest, TouchesTravelUpTheResponderChain) {
    std::vector<std::string> log;
    auto window = makeWindow();
    auto outer = std::make_shared<RecordingView>(CGRectMake(0, 0, 200, 200));
    auto inner = std::make_shared<UIView>(CGRectMake(0, 0, 50, 50));  // plain: passes on
    outer->name = "outer";
    window->addSubview(outer);
    // The log is attached after outer joins the window, so only touch events are recorded. inner's
    // base handling forwards the touch to outer.
    outer->log = &log;
    outer->addSubview(inner);
    window->tap({10, 10});
    EXPECT_EQ(log, (std::vector<std::string>{"outer:began", "outer:ended"}));
}

TEST_F(UIViewTest, GestureRecognisersSeeTouchesFirstAndCancelTheView) {
    std::vector<std::string> log;
    auto window = makeWindow();
    auto v = std::make_shared<RecordingView>(CGRectMake(0, 0, 200, 200));
    v->name = "v";
    window->addSubview(v);
    v->log = &log;
    int taps = 0;
    // The tap recogniser is created with no target. Its action checks that it fires in the Ended
    // state.
    auto tap = std::make_shared<UITapGestureRecognizer>(nullptr, [&](UIGestureRecognizer& g) {
        EXPECT_EQ(g.state(), UIGestureRecognizerStateEnded);
        ++taps;
    });
    v->addGestureRecognizer(tap);
    window->tap({10, 10});
    EXPECT_EQ(taps, 1);
    // The view sees the touch begin, and when the tap is recognised its touch is cancelled instead
    // of ended.
    EXPECT_EQ(log, (std::vector<std::string>{"v:began", "v:cancelled"}));  // the recogniser took the touch
    log.clear();
    // A drag is no tap.
    window->drag({10, 10}, {100, 10});
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"v:began", "v:ended"}));
    // A refusing delegate stops it.
    tap->setEnabled(false);
    window->tap({10, 10});
    EXPECT_EQ(taps, 1);

    std::vector<UIGestureRecognizerState> panStates;
    CGPoint lastTranslation;
    // The action stores every state it sees and the last translation in v's coordinates. That
    // translation must equal the whole drag of (0, 100).
    auto pan = std::make_shared<UIPanGestureRecognizer>(nullptr, [&](UIGestureRecognizer& g) {
        panStates.push_back(g.state());
        lastTranslation = static_cast<UIPanGestureRecognizer&>(g).translationInView(v.get());
    });
    v->addGestureRecognizer(pan);
    window->drag({10, 10}, {10, 110}, 4);
    ASSERT_FALSE(panStates.empty());
    EXPECT_EQ(panStates.front(), UIGestureRecognizerStateBegan);
    EXPECT_EQ(panStates.back(), UIGestureRecognizerStateEnded);
    expectPoint(lastTranslation, 0, 100);

    int swipes = 0;
    auto swipe = std::make_shared<UISwipeGestureRecognizer>(nullptr, [&](UIGestureRecognizer&) { ++swipes; });
    swipe->setDirection(UISwipeGestureRecognizerDirectionLeft);
    v->addGestureRecognizer(swipe);
    // A drag of 130 points to the left with 5 points of drift counts as a left swipe. The reverse
    // drag does not.
    window->drag({150, 50}, {20, 55});
    EXPECT_EQ(swipes, 1);
    window->drag({20, 50}, {150, 55});  // the wrong way
    EXPECT_EQ(swipes, 1);
}

TEST_F(UIViewTest, EndEditingResignsTheFirstResponderInside) {
    // A view that accepts first-responder status, standing in for a text field.
    class Editable : public UIView {
    public:
        bool canBecomeFirstResponder() const override { return true; }
    };
    auto window = makeWindow();
    auto container = std::make_shared<UIView>();
    auto field = std::make_shared<Editable>();
    window->addSubview(container);
    container->addSubview(field);
    EXPECT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(field->isFirstResponder());
    auto elsewhere = std::make_shared<UIView>();
    // A view outside field's hierarchy still returns true, but it leaves field as first responder.
    // Only the window, which contains field, makes it resign.
    EXPECT_TRUE(elsewhere->endEditing(true));
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(window->endEditing(true));
    EXPECT_FALSE(field->isFirstResponder());
    // Leaving the window resigns too.
    field->becomeFirstResponder();
    // Taking the container out of the window makes field resign without a call to endEditing.
    container->removeFromSuperview();
    EXPECT_FALSE(field->isFirstResponder());
}
