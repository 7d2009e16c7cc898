/*
 * Tests controls and text input. Touches come through window helpers that tap, press, move,
 * release, cancel or drag at window points, so each control is reached by hit testing, as a finger
 * would reach it. sendActionsForControlEvents, pickRow and typeText exercise the same paths
 * without touches. Targets and delegates record what they receive in vectors, and notification
 * observers keep keyboard note names in posting order. The keyboard and its accessory and input
 * views are reached through UIKeyboard's static members, not through a field, and the hardware
 * keyboard switch is global.
 */
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/NSNotificationCenter.h"
#include "UIKit/NSValue+UIGeometry.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIPickerView.h"
#include "UIKit/UISlider.h"
#include "UIKit/UITextField.h"
#include "UIKitTest.h"

// Adds nothing to UIKitTest; it only gives the control tests their own name.
class UIControlTest : public UIKitTest {};

// The constants are bit flags: 1, 1<<6, 1<<7, 1<<8, 1<<12 and 1<<17. They can therefore be OR'd
// into the masks passed to addTarget and sendActionsForControlEvents. The three states likewise OR
// to 1 | 2 | 4 = 7.
TEST_F(UIControlTest, EventValuesAreThoseOfTheSystem) {
    EXPECT_EQ(UIControlEventTouchDown, 1u);
    EXPECT_EQ(UIControlEventTouchUpInside, 64u);
    EXPECT_EQ(UIControlEventTouchUpOutside, 128u);
    EXPECT_EQ(UIControlEventTouchCancel, 256u);
    EXPECT_EQ(UIControlEventValueChanged, 4096u);
    EXPECT_EQ(UIControlEventEditingChanged, 1u << 17);
    EXPECT_EQ(UIControlStateHighlighted | UIControlStateDisabled | UIControlStateSelected, 7u);
}

TEST_F(UIControlTest, TouchesSendTheirEventsToTheTargets) {
    auto window = makeWindow();
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(10, 10, 100, 40));
    window->addSubview(button);
    std::vector<unsigned> events;
    // Only the address of target is used, as the key that removeTarget and actionCountForTarget
    // match against.
    int target = 0;
    // One action per event, each pushing its own event, so the vector shows which events fired and
    // in which order.
    for (unsigned e : {UIControlEventTouchDown, UIControlEventTouchUpInside, UIControlEventTouchUpOutside,
                       UIControlEventTouchDragOutside, UIControlEventTouchCancel})
        button->addTarget(
            &target, [&events, e](UIControl&) { events.push_back(e); }, e);
    // A tap inside the frame (10,10 to 110,50) sends touch down and then touch up inside, and
    // nothing else.
    window->tap({20, 20});
    EXPECT_EQ(events, (std::vector<unsigned>{UIControlEventTouchDown, UIControlEventTouchUpInside}));
    events.clear();
    // Released far outside (beyond the slop) is touch up outside.
    auto t = window->touchDown({20, 20});
    EXPECT_TRUE(button->isHighlighted());
    window->touchMove(t, {300, 300});
    EXPECT_FALSE(button->isHighlighted());
    window->touchUp(t);
    EXPECT_EQ(events, (std::vector<unsigned>{UIControlEventTouchDown, UIControlEventTouchDragOutside,
                                             UIControlEventTouchUpOutside}));
    events.clear();
    // Disabled: no events at all.
    button->setEnabled(false);
    window->tap({20, 20});
    EXPECT_TRUE(events.empty());
    button->setEnabled(true);
    // Removing the target stops them; sendActionsForControlEvents reaches only matching targets.
    button->removeTarget(&target, UIControlEventTouchDown);
    // Neither bit in the mask has an action left, since touch down was removed and value changed
    // was never added, so nothing runs.
    button->sendActionsForControlEvents(UIControlEventTouchDown | UIControlEventValueChanged);
    EXPECT_TRUE(events.empty());
    // Sending an event directly runs its actions without any touch.
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(events, (std::vector<unsigned>{UIControlEventTouchUpInside}));
    EXPECT_EQ(button->actionCountForTarget(&target, UIControlEventAllEvents), 4u);
}

// The target is a shared object with a member function, and the button keeps only a weak hold on
// it. Once the last owner is gone, the action is skipped.
TEST_F(UIControlTest, MemberFunctionTargetsAreHeldWeakly) {
    struct Screen {
        int pressed = 0;
        void buttonPressed(UIControl&) { ++pressed; }
    };
    auto button = UIButton::buttonWithType(UIButtonTypeSystem);
    auto screen = std::make_shared<Screen>();
    button->addTarget(screen, &Screen::buttonPressed, UIControlEventTouchUpInside);
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(screen->pressed, 1);
    screen.reset();
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);  // nothing to call, no crash
}

TEST_F(UIControlTest, ButtonStatesFallBackToNormal) {
    auto b = UIButton::buttonWithType(UIButtonTypeCustom);
    b->setTitle("Play", UIControlStateNormal);
    b->setTitle("Pressed", UIControlStateHighlighted);
    b->setTitleColor(UIColor::redColor(), UIControlStateNormal);
    auto image = UIImage::imageWithCGImage(
        std::make_shared<CGImage>(2, 2, 32, 8, kCGImageAlphaPremultipliedLast, std::vector<std::uint8_t>(16, 255)));
    b->setImage(image, UIControlStateSelected);
    // A state without its own title falls back to the normal title; title colour falls back the
    // same way for the highlighted state.
    EXPECT_EQ(b->titleForState(UIControlStateDisabled), std::optional<std::string>("Play"));
    EXPECT_EQ(b->titleColorForState(UIControlStateHighlighted), std::optional<UIColor>(UIColor::redColor()));
    EXPECT_EQ(b->currentTitle(), std::optional<std::string>("Play"));
    // Highlighting switches the shown title to the highlighted one, and clearing the highlight
    // switches it back.
    b->setHighlighted(true);
    EXPECT_EQ(b->titleLabel()->text(), std::optional<std::string>("Pressed"));
    b->setHighlighted(false);
    EXPECT_EQ(b->titleLabel()->text(), std::optional<std::string>("Play"));
    // The image was set only for selected, and normal has none, so there is no current image until
    // the button is selected.
    EXPECT_FALSE(b->currentImage());
    b->setSelected(true);
    EXPECT_EQ(b->imageView()->image(), image);
    // A system button takes the tint for its title.
    auto sys = UIButton::buttonWithType(UIButtonTypeSystem);
    // A system button with no title colour of its own answers with its tint.
    sys->setTintColor(UIColor::greenColor());
    EXPECT_EQ(sys->titleColorForState(UIControlStateNormal), std::optional<UIColor>(UIColor::greenColor()));
}

TEST_F(UIControlTest, SliderTracksTouchesAndClampsValues) {
    auto window = makeWindow();
    auto slider = std::make_shared<UISlider>(CGRectMake(0, 100, 200, 30));
    window->addSubview(slider);
    slider->setMaximumValue(10);
    std::vector<float> values;
    slider->addTarget(
        nullptr, [&](UIControl& c) { values.push_back(static_cast<UISlider&>(c).value()); },
        UIControlEventValueChanged);
    // Dragging from the left edge to x = 100, half of the 200-point track, ends at 5, half of the
    // range 0 to 10.
    window->drag({0, 110}, {100, 110}, 2);
    ASSERT_FALSE(values.empty());
    EXPECT_FLOAT_EQ(values.back(), 5);
    // Tracking ends with the touch.
    EXPECT_FALSE(slider->isTracking());
    // Values are clamped: 42 falls to the maximum of 10, and raising the minimum to 20 pulls the
    // value up to it.
    slider->setValue(42);
    EXPECT_FLOAT_EQ(slider->value(), 10);
    slider->setMinimumValue(20);
    EXPECT_FLOAT_EQ(slider->value(), 20);
    // Not continuous: one event at the end.
    values.clear();
    slider->setMinimumValue(0);
    slider->setContinuous(false);
    window->drag({0, 110}, {200, 110}, 4);
    // With continuous off, the four moves send no events and the release sends one.
    EXPECT_EQ(values.size(), 1u);
    auto thumb = UIImage::imageWithCGImage(
        std::make_shared<CGImage>(1, 1, 32, 4, kCGImageAlphaPremultipliedLast, std::vector<std::uint8_t>(4, 0)));
    // A thumb set only for normal is also answered for highlighted, by falling back to normal.
    slider->setThumbImage(thumb, UIControlStateNormal);
    EXPECT_EQ(slider->thumbImageForState(UIControlStateHighlighted), thumb);
}

// A player's clock sets the slider and its labels many times a second: each
// marks itself when what it shows changes, and only then.
TEST_F(UIControlTest, SliderAndLabelMarkThemselvesOnlyWhenTheirPictureChanges) {
    // The cases run in order on the same slider and label, so each case sees the state that the
    // previous ones left.
    auto slider = std::make_shared<UISlider>(CGRectMake(0, 0, 200, 30));
    auto label = std::make_shared<UILabel>(CGRectMake(0, 40, 200, 20));
    // Drawing both layers clears their marks, so each case is judged only on what its own change
    // marks.
    auto settle = [&] {
        slider->layer()->displayIfNeeded();
        label->layer()->displayIfNeeded();
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        bool sliderMarked, labelMarked;
    };
    const Case cases[] = {
        {"a new value", [&] { slider->setValue(0.5f); }, true, false},
        {"the same value", [&] { slider->setValue(0.5f); }, false, false},
        {"a value clamped to the same",
         [&] {
             // Both 7 and 8 clamp to the same value. Drawing after the first leaves only the
             // second set to be judged, and that set changes nothing visible.
             slider->setValue(7);
             slider->layer()->displayIfNeeded();
             slider->setValue(8);
         },
         false, false},
        {"a new maximum", [&] { slider->setMaximumValue(20); }, true, false},
        {"a new text", [&] { label->setText("00:01"); }, false, true},
        {"the same text", [&] { label->setText("00:01"); }, false, false},
        {"no text", [&] { label->setText(std::nullopt); }, false, true},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE names the case in any failure message.
        SCOPED_TRACE(c.name);
        settle();
        c.change();
        // The slider marks itself for a new value or range, but not for a repeated value or one
        // clamped to the same place; the label marks itself only for new or removed text.
        EXPECT_EQ(slider->needsDisplay(), c.sliderMarked);
        EXPECT_EQ(label->needsDisplay(), c.labelMarked);
    }
}

TEST_F(UIControlTest, ActivityIndicatorHidesWhenStopped) {
    // A new spinner is stopped, hidden, and 20 by 20 in the gray style.
    UIActivityIndicatorView spinner(UIActivityIndicatorViewStyleGray);
    EXPECT_TRUE(spinner.isHidden());
    EXPECT_EQ(spinner.frame().size, CGSizeMake(20, 20));
    spinner.startAnimating();
    EXPECT_TRUE(spinner.isAnimating());
    EXPECT_FALSE(spinner.isHidden());
    spinner.stopAnimating();
    EXPECT_TRUE(spinner.isHidden());
    // Turning hidesWhenStopped off while stopped shows the spinner at once.
    spinner.setHidesWhenStopped(false);
    EXPECT_FALSE(spinner.isHidden());
}

namespace {
// One wheel of titles, drawn in white, that records each row the user picks.
class Wheel : public UIPickerViewDataSource, public UIPickerViewDelegate {
public:
    std::vector<std::string> rows{"SEASON 3", "SEASON 2", "SEASON 1"};
    std::vector<long> picked;
    long numberOfComponentsInPickerView(UIPickerView&) override { return 1; }
    long pickerViewNumberOfRowsInComponent(UIPickerView&, long) override { return static_cast<long>(rows.size()); }
    std::optional<NSAttributedString> pickerViewAttributedTitleForRowForComponent(UIPickerView&, long row,
                                                                                  long) override {
        NSAttributes a;
        a.foregroundColor = UIColor::whiteColor();
        return NSAttributedString(rows[static_cast<std::size_t>(row)], a);
    }
    void pickerViewDidSelectRowInComponent(UIPickerView&, long row, long) override { picked.push_back(row); }
};
}  // namespace

TEST_F(UIControlTest, PickerAsksItsDataSourceAndTellsItsDelegate) {
    auto wheel = std::make_shared<Wheel>();
    UIPickerView picker;
    picker.setDataSource(wheel);
    picker.setDelegate(wheel);
    picker.reloadAllComponents();
    EXPECT_EQ(picker.numberOfRowsInComponent(0), 3);
    // The selection starts at row 0 after a reload.
    EXPECT_EQ(picker.selectedRowInComponent(0), 0);
    picker.selectRow(2, 0, false);
    EXPECT_EQ(picker.selectedRowInComponent(0), 2);
    EXPECT_TRUE(wheel->picked.empty());  // code selects silently
    // pickRow acts as a user's pick: it selects the row and tells the delegate.
    picker.pickRow(1, 0);
    EXPECT_EQ(wheel->picked, std::vector<long>{1});
    EXPECT_EQ(picker.titleForRow(1, 0), std::optional<std::string>("SEASON 2"));
    EXPECT_EQ(picker.attributedTitleForRow(0, 0)->attributes().foregroundColor, UIColor::whiteColor());
    picker.selectRow(7, 0, false);  // out of range: ignored
    // A negative pick is ignored as well, so the selection stays at 1.
    picker.pickRow(-1, 0);
    EXPECT_EQ(picker.selectedRowInComponent(0), 1);
    wheel->rows.clear();
    picker.reloadAllComponents();
    // With no rows, the selection becomes -1.
    EXPECT_EQ(picker.selectedRowInComponent(0), -1);
}

// A finger turns the wheel: rows follow it while it moves, and on release the
// wheel settles on the row nearest the band and tells the delegate; it turns
// no further than its first and last rows; a press that hardly moves is a tap.
TEST_F(UIControlTest, PickerWheelFollowsADragAndSettlesOnARow) {
    auto window = makeWindow();
    auto wheel = std::make_shared<Wheel>();
    wheel->rows = {"SEASON 6", "SEASON 5", "SEASON 4", "SEASON 3", "SEASON 2", "SEASON 1"};
    auto picker = std::make_shared<UIPickerView>(CGRectMake(0, 300, 320, 216));
    picker->setDataSource(wheel);
    picker->setDelegate(wheel);
    window->addSubview(picker);
    picker->reloadAllComponents();
    // The top of the selection band in window coordinates: the picker starts at 300, and the band
    // sits in the middle of its 216-point height, rounded down.
    const CGFloat band = 300 + std::floor((216 - UIPickerView::kDefaultRowHeight) / 2);
    // Reads the title of the fully opaque label whose top lies within 16 points of the band.
    // Labels are subviews of the picker, so 300 is added to take their frames into window
    // coordinates.
    auto rowAtBand = [&] {
        picker->layoutIfNeeded();
        std::string shown;
        for (auto& v : picker->subviews())
            if (auto label = std::dynamic_pointer_cast<UILabel>(v);
                label && label->alpha() == 1.0 && std::fabs(label->frame().origin.y + 300 - band) < 16)
                shown = label->textOrEmpty();
        return shown;
    };
    EXPECT_EQ(rowAtBand(), "SEASON 6");

    // Up by a little over two rows: the rows move with the finger.
    auto touch = window->touchDown({160, 400});
    // Moving from 400 to 330 gives a drag offset of 330 - 400 = -70, enough to bring row 2 into
    // the band before release.
    window->touchMove(touch, {160, 380});
    window->touchMove(touch, {160, 330});
    EXPECT_EQ(picker->dragOffset(), -70);
    EXPECT_EQ(rowAtBand(), "SEASON 4");
    // Nothing is picked while the finger is down.
    EXPECT_TRUE(wheel->picked.empty());
    // Release settles on row 2, tells the delegate once, and clears the offset.
    window->touchUp(touch);
    EXPECT_EQ(wheel->picked, std::vector<long>{2});
    EXPECT_EQ(picker->selectedRowInComponent(0), 2);
    EXPECT_EQ(picker->dragOffset(), 0);
    EXPECT_EQ(rowAtBand(), "SEASON 4");

    // Far past the end: the last row; and back down by a row and a quarter.
    window->drag({160, 500}, {160, 0}, 8);
    // Moving up 500 points overshoots, but the wheel stops at the last row, 5.
    EXPECT_EQ(picker->selectedRowInComponent(0), 5);
    window->drag({160, 350}, {160, 390}, 4);
    EXPECT_EQ(picker->selectedRowInComponent(0), 4);
    // Each settle is reported, so the delegate now holds 2, 5 and 4.
    EXPECT_EQ(wheel->picked, (std::vector<long>{2, 5, 4}));

    // A press that moves less than the slop is a tap on the row below the band.
    window->drag({160, band + 40}, {160, band + 43}, 2);
    // From row 4 the tap moves one row on, to 5, and is reported as the fourth pick.
    EXPECT_EQ(picker->selectedRowInComponent(0), 5);
    // A cancelled drag leaves the wheel where it was.
    touch = window->touchDown({160, 400});
    window->touchMove(touch, {160, 300});
    window->touchCancel(touch);
    EXPECT_EQ(picker->selectedRowInComponent(0), 5);
    EXPECT_EQ(picker->dragOffset(), 0);
    // Still four picks: the cancelled drag told the delegate nothing.
    EXPECT_EQ(wheel->picked.size(), 4u);
}

namespace {
// Answers each question with an optional bool and logs the questions about beginning, ending and
// returning. Typing is refused only for the exact string "x". Return makes the field resign itself
// and answers false.
class FieldDelegate : public UITextFieldDelegate {
public:
    std::vector<std::string> calls;
    bool allowEnd = true;
    std::optional<bool> textFieldShouldBeginEditing(UITextField&) override {
        calls.push_back("shouldBegin");
        return true;
    }
    void textFieldDidBeginEditing(UITextField&) override { calls.push_back("didBegin"); }
    std::optional<bool> textFieldShouldEndEditing(UITextField&) override {
        calls.push_back("shouldEnd");
        return allowEnd;
    }
    void textFieldDidEndEditing(UITextField&) override { calls.push_back("didEnd"); }
    std::optional<bool> textFieldShouldChangeCharactersInRange(UITextField&, NSRange, const std::string& s) override {
        return s != "x";
    }
    std::optional<bool> textFieldShouldReturn(UITextField& f) override {
        calls.push_back("return");
        f.resignFirstResponder();
        return false;
    }
};
}  // namespace

TEST_F(UIControlTest, TextFieldEditingShowsTheKeyboardAndAsksItsDelegate) {
    auto window = makeWindow();
    auto field = std::make_shared<UITextField>(CGRectMake(0, 0, 200, 30));
    window->addSubview(field);
    auto delegate = std::make_shared<FieldDelegate>();
    field->setDelegate(delegate);
    std::vector<std::string> notes;
    // A catch-all registration again, keeping names that contain "Keyboard".
    NSNotificationCenter::defaultCenter().addObserverForName("", nullptr, nullptr, [&](const NSNotification& n) {
        if (n.name.find("Keyboard") != std::string::npos) notes.push_back(n.name);
    });
    unsigned events = 0;
    // One action for all editing events, counted.
    field->addTarget(
        nullptr, [&](UIControl&) { ++events; }, UIControlEventAllEditingEvents);
    // Tapping the field makes it first responder: it asks shouldBegin, reports didBegin, and shows
    // the keyboard.
    window->tap({10, 10});
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(field->isEditing());
    EXPECT_TRUE(UIKeyboard::isVisible());
    EXPECT_TRUE(field->typeText("ab"));
    // The delegate refuses "x", so the text stays "ab" and no change event is sent.
    EXPECT_FALSE(field->typeText("x"));
    EXPECT_EQ(field->text(), "ab");
    // With ending refused, resigning fails and the field keeps focus, but shouldEnd is still
    // logged.
    delegate->allowEnd = false;
    EXPECT_FALSE(field->resignFirstResponder());
    EXPECT_TRUE(field->isFirstResponder());
    delegate->allowEnd = true;
    // Return asks the delegate, and the delegate's own resign is allowed this time, giving
    // shouldEnd and didEnd after "return".
    field->pressReturn();
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(UIKeyboard::isVisible());
    EXPECT_EQ(delegate->calls,
              (std::vector<std::string>{"shouldBegin", "didBegin", "shouldEnd", "return", "shouldEnd", "didEnd"}));
    EXPECT_EQ(events, 3u);  // did begin, changed, did end
    // Advancing the clock lets the did-show and did-hide notes arrive. The will notes were posted
    // at once, so all four of them come first.
    advance(1);
    EXPECT_EQ(notes,
              (std::vector<std::string>{"UIKeyboardWillChangeFrameNotification", "UIKeyboardWillShowNotification",
                                        "UIKeyboardWillChangeFrameNotification", "UIKeyboardWillHideNotification",
                                        "UIKeyboardDidShowNotification", "UIKeyboardDidHideNotification"}));
}

TEST_F(UIControlTest, KeyboardCarriesTheAccessoryAndStaysUpWhileFocusMovesBetweenFields) {
    auto window = makeWindow();
    auto first = std::make_shared<UITextField>(CGRectMake(0, 0, 100, 30));
    auto bar = std::make_shared<UIView>(CGRectMake(0, 0, 100, 44));
    auto inBar = std::make_shared<UITextField>(CGRectMake(0, 0, 80, 30));
    auto other = std::make_shared<UITextField>(CGRectMake(0, 40, 100, 30));
    bar->addSubview(inBar);
    // The bar is first's accessory and also holds inBar, a field of its own.
    first->setInputAccessoryView(bar);
    window->addSubview(first);
    window->addSubview(other);
    std::vector<std::string> notes;
    NSNotificationCenter::defaultCenter().addObserverForName("", nullptr, nullptr, [&](const NSNotification& n) {
        // Only will notifications are kept.
        if (n.name.find("KeyboardWill") != std::string::npos) notes.push_back(n.name);
    });

    ASSERT_TRUE(first->becomeFirstResponder());
    auto keyboard = UIKeyboard::keyboardView();
    ASSERT_TRUE(keyboard);
    // Drawn over the window's bottom, the accessory docked on its top edge.
    EXPECT_EQ(keyboard->superview(), window);
    // The keyboard fills the bottom 216 points of the 568-point window, starting at y = 352.
    EXPECT_EQ(keyboard->frame(), CGRectMake(0, 568 - 216, 320, 216));
    EXPECT_EQ(UIKeyboard::accessoryView(), bar);
    // The bar is stretched to the window's width, sits right above the keys at 352 - 44 = 308, and
    // is the window's top subview.
    EXPECT_EQ(bar->frame(), CGRectMake(0, 568 - 216 - 44, 320, 44));
    EXPECT_EQ(window->subviews().back(), bar);

    // A field inside the docked bar takes the typing and keeps the bar.
    ASSERT_TRUE(inBar->becomeFirstResponder());
    EXPECT_FALSE(first->isFirstResponder());
    EXPECT_TRUE(UIKeyboard::isVisible());
    EXPECT_EQ(UIKeyboard::accessoryView(), bar);
    EXPECT_EQ(bar->superview(), window);
    // A field of its own, without an accessory: the bar goes, the keyboard stays.
    ASSERT_TRUE(other->becomeFirstResponder());
    EXPECT_TRUE(UIKeyboard::isVisible());
    EXPECT_FALSE(UIKeyboard::accessoryView());
    EXPECT_FALSE(bar->superview());
    // Moving focus between fields posts no hide and no second show, so only the two notes of the
    // first showing are here.
    EXPECT_EQ(notes,
              (std::vector<std::string>{"UIKeyboardWillChangeFrameNotification", "UIKeyboardWillShowNotification"}));

    // Resigning the last field hides the keyboard, removes its view, and posts the hide note.
    other->resignFirstResponder();
    EXPECT_FALSE(UIKeyboard::isVisible());
    EXPECT_FALSE(keyboard->superview());
    EXPECT_FALSE(UIKeyboard::keyboardView());
    EXPECT_EQ(notes.back(), "UIKeyboardWillHideNotification");
}

// The desktop types with its own keyboard: no keys are drawn or take touches,
// the accessory docks on the window's bottom, an input view still rises, and
// the frames told are those of what shows.
TEST_F(UIControlTest, AHardwareKeyboardDrawsNoKeysButRaisesInputViewsAndDocksAccessories) {
    // The hardware keyboard is a global switch; this test turns it off again near its end.
    UIKeyboard::setHardwareKeyboard(true);
    auto window = makeWindow();
    auto field = std::make_shared<UITextField>(CGRectMake(0, 0, 100, 30));
    auto bar = std::make_shared<UIView>(CGRectMake(0, 0, 100, 44));
    field->setInputAccessoryView(bar);
    auto wheel = std::make_shared<UITextField>(CGRectMake(0, 40, 100, 30));
    // An input view of 320 by 180 takes the place of the keys for the second field.
    auto picker = std::make_shared<UIView>(CGRectMake(0, 0, 320, 180));
    wheel->setInputView(picker);
    window->addSubview(field);
    window->addSubview(wheel);
    std::vector<CGRect> frames;
    NSNotificationCenter::defaultCenter().addObserverForName(
        std::string(UIKeyboardWillShowNotification), nullptr, nullptr, [&](const NSNotification& n) {
            // Records the end frame of each will-show note.
            frames.push_back(CGRectFromNSValue(n.userInfo[UIKeyboardFrameEndUserInfoKey]));
        });

    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(UIKeyboard::isVisible());
    // No keys are drawn, yet the keyboard counts as visible.
    EXPECT_FALSE(UIKeyboard::keyboardView());
    // The accessory docks on the window's bottom edge, at 568 - 44 = 524.
    EXPECT_EQ(bar->frame(), CGRectMake(0, 568 - 44, 320, 44));
    EXPECT_EQ(window->subviews().back(), bar);
    // A touch where the keys would be reaches the window's own views.
    EXPECT_EQ(window->hitTest(CGPointMake(160, 400), nullptr), window);
    field->resignFirstResponder();
    // Resigning removes the accessory.
    EXPECT_FALSE(bar->superview());

    ASSERT_TRUE(wheel->becomeFirstResponder());
    EXPECT_EQ(picker->superview(), window);
    // The input view rises into the bottom 180 points, at 568 - 180 = 388.
    EXPECT_EQ(picker->frame(), CGRectMake(0, 568 - 180, 320, 180));
    wheel->resignFirstResponder();
    EXPECT_FALSE(picker->superview());

    ASSERT_EQ(frames.size(), 2u);
    // The frame told for the accessory alone has zero height at the bottom edge, y 568. The input
    // view's frame is the one it shows at.
    EXPECT_EQ(frames[0], CGRectMake(0, 568, 320, 0));
    EXPECT_EQ(frames[1], CGRectMake(0, 568 - 180, 320, 180));

    // Taken away: the keys show again.
    UIKeyboard::setHardwareKeyboard(false);
    ASSERT_TRUE(field->becomeFirstResponder());
    ASSERT_TRUE(UIKeyboard::keyboardView());
    // With keys drawn again, the bar returns to above them, at 568 - 216 - 44 = 308.
    EXPECT_EQ(bar->frame(), CGRectMake(0, 568 - 216 - 44, 320, 44));
    field->resignFirstResponder();
}

TEST_F(UIControlTest, KeyboardFramesAreInPortraitScreenCoordinates) {
    std::vector<CGRect> begin;
    NSNotificationCenter::defaultCenter().addObserverForName(
        std::string(UIKeyboardWillShowNotification), nullptr, nullptr, [&](const NSNotification& n) {
            begin.push_back(CGRectFromNSValue(n.userInfo[UIKeyboardFrameEndUserInfoKey]));
        });
    // The keyboard is shown and hidden with no field involved, first on the default phone and then
    // on a landscape pad.
    UIKeyboard::show();
    UIKeyboard::hide();
    UIDeviceSettings pad = UIDeviceSettings::iPad();
    pad.orientation = UIDeviceOrientationLandscapeLeft;
    // The pad's screen coordinates stay those of the portrait screen, so the keyboard's long side
    // runs along the 1024-point height.
    UIDevice::configure(pad);
    UIKeyboard::show();
    ASSERT_EQ(begin.size(), 2u);
    // On the phone, the keyboard takes the bottom 216 of 568 points, at y 352.
    EXPECT_EQ(begin[0], CGRectMake(0, 352, 320, 216));
    EXPECT_EQ(begin[1].size, CGSizeMake(352, 1024));  // landscape: its height is the frame's width
}
