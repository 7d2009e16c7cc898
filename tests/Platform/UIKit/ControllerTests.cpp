/*
 * Tests for the view controller layer: appearance callbacks around windows, modal presentation and
 * navigation stacks, the interactive pop gesture, bar item layout, rotation, orientation masks,
 * iPad form sheets, quarter turns of device orientation and nib loading. Screen and NavDelegate
 * append each callback they receive to the shared gCalls vector, so a test checks a whole ordered
 * sequence with one comparison. The fixture clears that vector after base setup, and tests clear
 * it again just before the step whose sequence they check. Transitions and rotations that animate
 * finish only when the test calls advance with the matching duration.
 */
#include <string>
#include <vector>

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIGestureRecognizer.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UINib.h"
#include "UIKitTest.h"

namespace {
// Ordered log of "name.event" strings shared by every Screen and NavDelegate; tests compare it
// whole or check only its last entry.
std::vector<std::string> gCalls;

// Controller that records each appearance and rotation callback under its own name. Animated
// will-appear and will-disappear calls get an "(a)" suffix, so a test can tell an animated
// transition from a plain one. Rotation callbacks and unknown outlets are still passed on to the
// base class.
class Screen : public UIViewController {
public:
    // When nib is given, the view is built from the nib registered under that name, as the nib
    // test shows.
    explicit Screen(std::string name, std::optional<std::string> nib = std::nullopt)
        : UIViewController(std::move(nib)), _name(std::move(name)) {}
    // Held weakly, so only the view hierarchy keeps the button alive; readers must lock() it and
    // check for null.
    std::weak_ptr<UIButton> button;  // an outlet
    void viewDidLoad() override { gCalls.push_back(_name + ".viewDidLoad"); }
    void viewWillAppear(bool a) override { gCalls.push_back(_name + ".willAppear" + (a ? "(a)" : "")); }
    void viewDidAppear(bool) override { gCalls.push_back(_name + ".didAppear"); }
    void viewWillDisappear(bool a) override { gCalls.push_back(_name + ".willDisappear" + (a ? "(a)" : "")); }
    void viewDidDisappear(bool) override { gCalls.push_back(_name + ".didDisappear"); }
    void willRotateToInterfaceOrientation(UIInterfaceOrientation o, double d) override {
        // std::to_string prints a double with six decimals, so substr(0, 3) keeps e.g. "0.4" from
        // "0.400000", giving entries such as "child.willRotate 3 0.4".
        gCalls.push_back(_name + ".willRotate " + std::to_string(o) + " " + std::to_string(d).substr(0, 3));
        UIViewController::willRotateToInterfaceOrientation(o, d);
    }
    void willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation o, double d) override {
        gCalls.push_back(_name + ".willAnimateRotation");
        UIViewController::willAnimateRotationToInterfaceOrientation(o, d);
    }
    void didRotateFromInterfaceOrientation(UIInterfaceOrientation from) override {
        gCalls.push_back(_name + ".didRotate " + std::to_string(from));
        UIViewController::didRotateFromInterfaceOrientation(from);
    }
    // Claims the "button" outlet itself and returns true. dynamic_pointer_cast yields an empty
    // pointer if the object is not a UIButton. Any other name, "view" included, goes to the base
    // class.
    bool setOutlet(const std::string& name, const std::shared_ptr<UIResponder>& object) override {
        if (name == "button") {
            button = std::dynamic_pointer_cast<UIButton>(object);
            return true;
        }
        return UIViewController::setOutlet(name, object);
    }
    // Reports _mask, which tests set directly to restrict the orientations this controller allows.
    unsigned supportedInterfaceOrientations() const override { return _mask; }
    unsigned _mask = UIInterfaceOrientationMaskAll;

private:
    std::string _name;
};

// Logs only the will-show and did-show notifications, so they interleave with the Screen entries
// in gCalls.
class NavDelegate : public UINavigationControllerDelegate {
public:
    void navigationControllerWillShowViewController(UINavigationController&, UIViewController&, bool) override {
        gCalls.push_back("nav.willShow");
    }
    void navigationControllerDidShowViewController(UINavigationController&, UIViewController&, bool) override {
        gCalls.push_back("nav.didShow");
    }
};
}  // namespace

class UIViewControllerTest : public UIKitTest {
protected:
    // Base setup runs first, then the log is cleared so entries from an earlier test cannot leak
    // in.
    void SetUp() override {
        UIKitTest::SetUp();
        gCalls.clear();
    }
};

TEST_F(UIViewControllerTest, WindowRootAppearsWhenTheWindowIsShown) {
    auto root = std::make_shared<Screen>("root");
    auto window = std::make_shared<UIWindow>(UIScreen::mainScreen()->bounds());
    // Setting the root loads the view at once, but appearance waits until the window is shown.
    window->setRootViewController(root);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"root.viewDidLoad"}));
    window->makeKeyAndVisible();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"root.viewDidLoad", "root.willAppear", "root.didAppear"}));
    EXPECT_EQ(root->view()->frame(), window->bounds());
    EXPECT_EQ(UIApplication::sharedApplication()->keyWindow(), window);
    // The controller sits in the responder chain right after its root view.
    EXPECT_EQ(root->view()->nextResponder(), root.get());
}

TEST_F(UIViewControllerTest, PresentationAndDismissalCallAppearanceInOrder) {
    auto window = makeWindow();
    auto root = std::make_shared<Screen>("root");
    window->setRootViewController(root);
    // Cleared so the expected list holds only the presentation's own callbacks.
    gCalls.clear();
    auto modal = std::make_shared<Screen>("modal");
    bool presented = false;
    root->presentViewController(modal, true, [&] { presented = true; });
    // With animation, the new view loads and both will-callbacks fire at once; didAppear and the
    // completion wait for the transition time.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"modal.viewDidLoad", "root.willDisappear(a)", "modal.willAppear(a)"}));
    EXPECT_EQ(root->presentedViewController(), modal);
    EXPECT_EQ(modal->presentingViewController(), root);
    EXPECT_EQ(modal->view()->superview(), window);
    advance(UIViewController::kTransitionDuration);
    EXPECT_TRUE(presented);
    EXPECT_EQ(gCalls.back(), "modal.didAppear");
    // Presenting again while presenting does nothing.
    auto other = std::make_shared<Screen>("other");
    // A second presentation while one is already on screen is refused with a log line, and the
    // current modal stays.
    root->presentViewController(other, false);
    EXPECT_TRUE(log.contains("already presenting"));
    EXPECT_EQ(root->presentedViewController(), modal);
    gCalls.clear();
    bool dismissed = false;
    // Without animation, dismissal finishes inside the call, so the completion has already run.
    // The callbacks interleave: both will-calls, then both did-calls.
    modal->dismissViewControllerAnimated(false, [&] { dismissed = true; });
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"modal.willDisappear", "root.willAppear", "modal.didDisappear",
                                                "root.didAppear"}));
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_FALSE(modal->view()->superview());
    // A child presents through its top-most ancestor.
    auto nav = std::make_shared<UINavigationController>(std::make_shared<Screen>("child"));
    window->setRootViewController(nav);
    // The presentation is made from the navigation controller's child, yet the navigation
    // controller is what ends up as the presenter.
    nav->topViewController()->presentViewController(other, false);
    EXPECT_EQ(nav->presentedViewController(), other);
    EXPECT_EQ(other->presentingViewController(), nav);
}

TEST_F(UIViewControllerTest, NavigationPushAndPopCallAppearanceAndTheDelegate) {
    auto window = makeWindow();
    auto first = std::make_shared<Screen>("first");
    auto nav = std::make_shared<UINavigationController>(first);
    auto delegate = std::make_shared<NavDelegate>();
    nav->setDelegate(delegate);
    window->setRootViewController(nav);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"first.viewDidLoad", "first.willAppear", "first.didAppear"}));
    gCalls.clear();
    auto second = std::make_shared<Screen>("second");
    second->setTitle("Second");
    nav->pushViewController(second, true);
    // The delegate's willShow comes before the pushed screen even loads its view.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"nav.willShow", "second.viewDidLoad", "first.willDisappear(a)",
                                                "second.willAppear(a)"}));
    EXPECT_EQ(nav->topViewController(), second);
    EXPECT_EQ(second->navigationController(), nav);
    advance(UIViewController::kTransitionDuration);
    EXPECT_EQ(gCalls.back(), "nav.didShow");
    // Once the push finishes, the covered screen's view is taken out of the hierarchy.
    EXPECT_FALSE(first->view()->superview());
    EXPECT_EQ(nav->navigationBar()->topItem(), second->navigationItem());
    EXPECT_EQ(nav->navigationBar()->titleLabel()->text(), std::optional<std::string>("Second"));
    ASSERT_TRUE(nav->navigationBar()->backButton());
    // The back button's title takes the bar's tint.
    EXPECT_EQ(nav->navigationBar()->backButton()->titleLabel()->textColor(), nav->navigationBar()->tintColor());
    gCalls.clear();
    // A non-animated pop returns the popped controller, and the delegate's didShow is the last
    // entry.
    auto popped = nav->popViewControllerAnimated(false);
    EXPECT_EQ(popped, second);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"nav.willShow", "second.willDisappear", "first.willAppear",
                                                "second.didDisappear", "first.didAppear", "nav.didShow"}));
    EXPECT_FALSE(second->parentViewController());
    // Popping with only the root left returns null and keeps the root.
    EXPECT_FALSE(nav->popViewControllerAnimated(false));  // the root stays
    // setViewControllers replaces the stack.
    auto third = std::make_shared<Screen>("third");
    // Replacing the stack also detaches the controllers that were dropped.
    nav->setViewControllers({third});
    EXPECT_EQ(nav->viewControllers(), std::vector<std::shared_ptr<UIViewController>>{third});
    EXPECT_FALSE(first->parentViewController());
}

TEST_F(UIViewControllerTest, InteractivePopGestureFollowsItsEnabledFlag) {
    auto window = makeWindow();
    auto nav = std::make_shared<UINavigationController>(std::make_shared<Screen>("first"));
    window->setRootViewController(nav);
    nav->pushViewController(std::make_shared<Screen>("second"), false);
    nav->interactivePopGestureRecognizer()->setEnabled(false);
    // With the gesture disabled, a drag from x = 5, near the left edge, leaves both screens in
    // place.
    window->drag({5, 300}, {200, 300});
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    nav->interactivePopGestureRecognizer()->setEnabled(true);
    // Enabled, but starting at x = 100 is too far from the edge to count as a pop.
    window->drag({100, 300}, {250, 300});  // not from the edge
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    // Enabled and from the edge: the top screen is popped, leaving one.
    window->drag({5, 300}, {200, 300});
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(UIViewControllerTest, BarItemsAreLaidOutWithSpacesAndTapped) {
    auto window = makeWindow();
    auto screen = std::make_shared<Screen>("s");
    auto nav = std::make_shared<UINavigationController>(screen);
    window->setRootViewController(nav);
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, 30, 44));
    auto space = std::make_shared<UIBarButtonItem>(UIBarButtonSystemItemFixedSpace, nullptr, nullptr);
    // A negative fixed space: the later test of the view's x shows it moves the next item 12
    // points toward the bar's edge.
    space->setWidth(-12);
    screen->navigationItem()->setRightBarButtonItems({space, std::make_shared<UIBarButtonItem>(view)});
    auto bar = nav->navigationBar();
    EXPECT_EQ(view->superview(), bar);
    // 320 - 8 + 12 - 30 = 294: the right edge less an 8-point inset, moved 12 back by the -12
    // space, less the custom view's 30-point width.
    EXPECT_EQ(view->frame().origin.x, 320 - 8 + 12 - 30);
    int taps = 0;
    auto item = std::make_shared<UIBarButtonItem>("Edit", UIBarButtonItemStylePlain, nullptr,
                                                  [&](UIBarButtonItem&) { ++taps; });
    screen->navigationItem()->setLeftBarButtonItem(item);
    // The item's bar view exists only once the item has been placed on the bar.
    auto button = item->barView();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->superview(), bar);
    window->tapView(*button);
    EXPECT_EQ(taps, 1);
    item->setEnabled(false);
    // Once the item is disabled, sendAction does not reach the handler, so taps stays at 1.
    item->sendAction();
    EXPECT_EQ(taps, 1);
    auto titleView = std::make_shared<UIView>(CGRectMake(0, 0, 100, 30));
    screen->navigationItem()->setTitleView(titleView);
    // A 100-wide title view centred on the 320-wide bar: (320 - 100) / 2 = 110.
    EXPECT_EQ(titleView->frame().origin.x, 110);
}

TEST_F(UIViewControllerTest, RotationReachesTheControllersWithItsDuration) {
    // iPad settings, so portrait is 768 x 1024 and landscape 1024 x 768.
    UIDevice::configure(UIDeviceSettings::iPad());
    auto window = makeWindow();
    auto child = std::make_shared<Screen>("child");
    auto nav = std::make_shared<UINavigationController>(child);
    window->setRootViewController(nav);
    auto resized = std::make_shared<UIView>(CGRectMake(0, 0, 768, 90));
    resized->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    nav->view()->addSubview(resized);
    gCalls.clear();
    // Device landscape-left maps to interface landscape-right. The screen and window bounds swap,
    // and a flexible-width subview grows from 768 to 1024.
    UIDevice::currentDevice()->setOrientation(UIDeviceOrientationLandscapeLeft);
    EXPECT_EQ(UIApplication::sharedApplication()->statusBarOrientation(), UIInterfaceOrientationLandscapeRight);
    EXPECT_EQ(UIScreen::mainScreen()->bounds().size, CGSizeMake(1024, 768));
    EXPECT_EQ(window->bounds().size, CGSizeMake(1024, 768));
    EXPECT_EQ(resized->frame().size.width, 1024);
    // willRotate and willAnimateRotation arrive at once, the first with the new orientation and
    // the duration.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"child.willRotate 3 0.4", "child.willAnimateRotation"}));
    advance(UIApplication::kRotationDuration);
    // didRotate comes only after the rotation time and carries the orientation rotated from.
    EXPECT_EQ(gCalls.back(), "child.didRotate 1");
    // A controller that allows portrait only keeps its orientation.
    auto stiff = std::make_shared<Screen>("stiff");
    // Portrait only: the device turning sideways afterwards leaves the status bar in portrait.
    stiff->_mask = UIInterfaceOrientationMaskPortrait;
    window->setRootViewController(stiff);
    UIDevice::currentDevice()->setOrientation(UIDeviceOrientationPortrait);
    EXPECT_EQ(UIApplication::sharedApplication()->statusBarOrientation(), UIInterfaceOrientationPortrait);
    UIDevice::currentDevice()->setOrientation(UIDeviceOrientationLandscapeRight);
    EXPECT_EQ(UIApplication::sharedApplication()->statusBarOrientation(), UIInterfaceOrientationPortrait);
}

// A portrait-only phone shell under a player that turns every way: the
// interface takes the device's orientation when the player comes and goes
// back to portrait when it leaves.
TEST_F(UIViewControllerTest, APresentedScreenThatTurnsTakesTheWayTheDeviceIsHeld) {
    auto window = makeWindow();
    auto shell = std::make_shared<Screen>("shell");
    shell->_mask = UIInterfaceOrientationMaskPortrait;
    window->setRootViewController(shell);
    auto app = UIApplication::sharedApplication();
    UIDevice::currentDevice()->setOrientation(UIDeviceOrientationLandscapeLeft);
    // The portrait-only shell holds the interface in portrait while the device is sideways.
    EXPECT_EQ(app->statusBarOrientation(), UIInterfaceOrientationPortrait);

    auto player = std::make_shared<Screen>("player");
    player->_mask = UIInterfaceOrientationMaskAll;
    shell->presentViewController(player, true);
    // Right after an animated presentation the orientation is unchanged; it follows the device
    // only once the transition has run.
    EXPECT_EQ(app->statusBarOrientation(), UIInterfaceOrientationPortrait);
    advance(1);
    EXPECT_EQ(app->statusBarOrientation(), UIInterfaceOrientationLandscapeRight);
    // Phone landscape: the window and the player's view are both 568 x 320.
    EXPECT_EQ(window->bounds().size, CGSizeMake(568, 320));
    EXPECT_EQ(player->view()->frame().size, CGSizeMake(568, 320));
    UIDevice::currentDevice()->setOrientation(UIDeviceOrientationLandscapeRight);
    // While the player is up, further device turns still map across: device landscape-right gives
    // interface landscape-left.
    EXPECT_EQ(app->statusBarOrientation(), UIInterfaceOrientationLandscapeLeft);

    player->dismissViewControllerAnimated(true, nullptr);
    advance(1);
    // After the dismissal has run, the interface is back in portrait, 320 x 568, while the device
    // itself stays sideways.
    EXPECT_EQ(app->statusBarOrientation(), UIInterfaceOrientationPortrait);
    EXPECT_EQ(window->bounds().size, CGSizeMake(320, 568));
    // The device is still held sideways; the turns of the device are the rotate keys' own.
    EXPECT_EQ(UIDevice::currentDevice()->orientation(), UIDeviceOrientationLandscapeRight);
}

// An iPad form sheet lies over everything in the window (a banner the root
// shows at its bottom included), keeps its size centred through a turn, dims
// the window around it and takes that dimming away when it goes.
TEST_F(UIViewControllerTest, AnIPadFormSheetCoversTheWindowDimmedAndStaysCentredThroughTurns) {
    UIDevice::configure(UIDeviceSettings::iPad());
    auto window = makeWindow();
    auto root = std::make_shared<Screen>("root");
    window->setRootViewController(root);
    // Sits on the bottom of the 1024-high portrait window: y = 1024 - 90 = 934.
    auto banner = std::make_shared<UIView>(CGRectMake(20, 1024 - 90, 728, 90));
    banner->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleLeftMargin |
                                UIViewAutoresizingFlexibleRightMargin);
    root->view()->addSubview(banner);
    auto sheet = std::make_shared<Screen>("sheet");
    sheet->setModalPresentationStyle(UIModalPresentationFormSheet);
    // A view that would stretch with its window, as a composer's does.
    sheet->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->presentViewController(sheet, false);

    // The dimming view lies between the root's view and the sheet's view, in that order.
    ASSERT_EQ(window->subviews().size(), 3u);
    EXPECT_EQ(window->subviews()[0], root->view());
    auto dim = window->subviews()[1];
    EXPECT_EQ(window->subviews()[2], sheet->view());
    EXPECT_EQ(dim->frame(), window->bounds());
    ASSERT_TRUE(dim->backgroundColor());
    EXPECT_NEAR(dim->backgroundColor()->alpha(), 0.4, 1e-9);
    // 540 x 620 centred in 768 x 1024: x = (768 - 540) / 2 = 114, y = (1024 - 620) / 2 = 202. The
    // flexible mask does not stretch it.
    EXPECT_EQ(sheet->view()->frame(), CGRectMake(114, 202, 540, 620));
    // A touch beside the sheet, on the banner, lands on the dimming.
    EXPECT_EQ(window->hitTest(CGPointMake(40, 1000), nullptr), dim);

    UIDevice::currentDevice()->setOrientation(UIDeviceOrientationLandscapeLeft);
    advance(UIApplication::kRotationDuration);
    EXPECT_EQ(window->bounds().size, CGSizeMake(1024, 768));
    EXPECT_EQ(dim->frame(), window->bounds());
    // After the turn, the sheet is re-centred in 1024 x 768 at the same size: x = (1024 - 540) / 2
    // = 242, y = (768 - 620) / 2 = 74.
    EXPECT_EQ(sheet->view()->frame(), CGRectMake(242, 74, 540, 620));
    // x = 200 is left of the sheet, which starts at 242, so the dimming view is hit again.
    EXPECT_EQ(window->hitTest(CGPointMake(200, 740), nullptr), dim);

    sheet->dismissViewControllerAnimated(false);
    // Dismissal removes the dimming too, leaving only the root's view in the window.
    EXPECT_FALSE(dim->superview());
    EXPECT_EQ(window->subviews().size(), 1u);
    // With the flexible top margin, the banner has moved to y 678 to 768 of the landscape window,
    // so the same point now reaches it.
    EXPECT_EQ(window->hitTest(CGPointMake(200, 740), nullptr), banner);

    // A full-screen presentation needs no dimming.
    auto full = std::make_shared<Screen>("full");
    root->presentViewController(full, false);
    // A full-screen presentation adds only its own view: two subviews, with no dimming.
    EXPECT_EQ(window->subviews().size(), 2u);
    full->dismissViewControllerAnimated(false);
}

TEST(UIDeviceOrientationTurnedTest, QuarterTurnsGoRoundBothWays) {
    // Listed in the order a false turn steps through them; a true turn steps backwards through the
    // same ring.
    const UIDeviceOrientation left[] = {UIDeviceOrientationPortrait, UIDeviceOrientationLandscapeLeft,
                                        UIDeviceOrientationPortraitUpsideDown, UIDeviceOrientationLandscapeRight};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(UIDeviceOrientationTurned(left[i], false), left[(i + 1) % 4]);
        EXPECT_EQ(UIDeviceOrientationTurned(left[(i + 1) % 4], true), left[i]);
    }
    // Face-up is turned as if it were portrait.
    EXPECT_EQ(UIDeviceOrientationTurned(UIDeviceOrientationFaceUp, false), UIDeviceOrientationLandscapeLeft);
}

TEST_F(UIViewControllerTest, NibsBuildTheViewAndConnectOutlets) {
    int awoken = 0;
    // counter must point somewhere before the nib's objects are awoken, since awakeFromNib
    // dereferences it.
    class Awake : public UIButton {
    public:
        int* counter = nullptr;
        void awakeFromNib() override { ++*counter; }
    };
    // The factory runs each time the nib is loaded. It builds a fresh hierarchy and names the
    // objects each outlet receives.
    UINib::registerNib("ScreenNib", [&](const std::shared_ptr<UIResponder>&) {
        auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
        auto button = std::make_shared<Awake>();
        button->counter = &awoken;
        root->addSubview(button);
        UINib::Contents c;
        c.topLevelObjects = {root};
        c.outlets = {{"view", root}, {"button", button}};
        return c;
    });
    auto screen = std::make_shared<Screen>("nib", "ScreenNib");
    auto view = screen->view();
    // The controller's view is the nib's root, with the nib's own frame.
    EXPECT_EQ(view->frame().size, CGSizeMake(320, 480));
    auto button = screen->button.lock();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->superview(), view);
    // Each object the nib builds is awoken once.
    EXPECT_EQ(awoken, 1);
    // A missing nib gives a plain view and a log line, never a crash.
    auto missing = std::make_shared<Screen>("missing", "NoSuchNib");
    EXPECT_TRUE(missing->view());
    EXPECT_TRUE(UINib::loadNibNamed("NoSuchNib", nullptr).empty());
    EXPECT_TRUE(log.contains("NoSuchNib"));
    // Registration is global, so it is removed here before other tests run.
    UINib::unregisterNib("ScreenNib");
}
