/*
 * Implements the text field's editing flow and its drawing. Becoming first responder asks the
 * delegate, changes focus under a keyboard hand-over, marks the field as editing, then sends the
 * begin control event, posts the notification and tells the delegate before showing the keyboard.
 * Resigning runs the same steps in mirror order and hides the keyboard. typeText, pressReturn and
 * clear each let the delegate veto before acting. Drawing goes through a Cairo helper that paints
 * the border, the text or placeholder clipped to an inset box, and the caret while editing.
 */
#include "UITextField.h"

#include "Foundation/NSNotificationCenter.h"
#include "Render/CairoDrawing.h"
#include "Render/TextPainter.h"
#include "UIKeyboard.h"

namespace {
// The notification carries the field's address as its object and no user info.
void post(std::string_view name, const void* object) {
    NSNotificationCenter::defaultCenter().postNotificationName(std::string(name), object);
}
}  // namespace

UITextField::UITextField(CGRect frame) : UIControl(frame) {}

bool UITextField::becomeFirstResponder() {
    // A field that already has focus succeeds at once, without asking the delegate again or
    // showing the keyboard a second time.
    if (isFirstResponder()) return true;
    // Holds a strong reference, when one exists, so a delegate or action target that drops the
    // field cannot free it partway through this method.
    auto keep = weak_from_this().lock();
    if (!canBecomeFirstResponder()) return false;
    // Only an explicit false from the delegate vetoes; nullopt (no opinion) and true both let
    // editing begin.
    if (auto d = delegate())
        if (auto ok = d->textFieldShouldBeginEditing(*this); ok && !*ok) return false;
    // The keyboard stays up while focus passes from another field.
    auto docked = UIKeyboard::accessoryView();
    {
        // The hand-over is scoped to the base class's focus change alone; it also ends when that
        // change fails and the method returns false.
        UIKeyboard::HandOver handOver;
        if (!UIControl::becomeFirstResponder()) return false;
    }
    // _editing is set only after focus has really moved, so observers of the begin event already
    // see isEditing() as true.
    _editing = true;
    sendActionsForControlEvents(UIControlEventEditingDidBegin);
    post(UITextFieldTextDidBeginEditingNotification, this);
    if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
    // A field inside the docked accessory keeps it docked (a search bar above the keyboard).
    auto accessory = _accessoryView;
    // The field has no accessory of its own, but the keyboard is up and the field sits inside the
    // docked accessory, so it reuses that accessory instead of passing null and dropping it.
    if (!accessory && UIKeyboard::isVisible() && docked && isDescendantOfView(docked.get())) accessory = docked;
    UIKeyboard::show(accessory, _inputView);
    return true;
}

bool UITextField::canResignFirstResponder() const {
    // _forceResign skips the delegate, so resigning cannot be vetoed while it is set.
    if (_forceResign) return true;
    if (auto d = delegate())
        if (auto ok = d->textFieldShouldEndEditing(const_cast<UITextField&>(*this)); ok && !*ok) return false;
    return true;
}

bool UITextField::resignFirstResponder() {
    // A field without focus has nothing to end, so the delegate is not asked.
    if (!isFirstResponder()) return true;
    auto keep = weak_from_this().lock();
    // The base call consults canResignFirstResponder, so a delegate veto stops the method here
    // with _editing still true.
    if (!UIControl::resignFirstResponder()) return false;
    _editing = false;
    sendActionsForControlEvents(UIControlEventEditingDidEnd);
    post(UITextFieldTextDidEndEditingNotification, this);
    if (auto d = delegate()) d->textFieldDidEndEditing(*this);
    // The keyboard is hidden last, after every end-of-editing callback has run.
    UIKeyboard::hide();
    return true;
}

bool UITextField::typeText(const std::string& text) {
    auto keep = weak_from_this().lock();
    if (auto d = delegate())
        if (auto ok = d->textFieldShouldChangeCharactersInRange(*this, {_text.size(), 0}, text); ok && !*ok)
            return false;
    // Appends only; the caret is never placed elsewhere, and editing does not have to be active.
    _text += text;
    sendActionsForControlEvents(UIControlEventEditingChanged);
    post(UITextFieldTextDidChangeNotification, this);
    return true;
}

void UITextField::pressReturn() {
    auto keep = weak_from_this().lock();
    if (auto d = delegate())
        if (auto ok = d->textFieldShouldReturn(*this); ok && !*ok) return;
    // Only sends the control event; the field keeps focus unless a target resigns it.
    sendActionsForControlEvents(UIControlEventEditingDidEndOnExit);
}

void UITextField::clear() {
    // A veto leaves the text as it is and sends no event.
    if (auto d = delegate())
        if (auto ok = d->textFieldShouldClear(*this); ok && !*ok) return;
    _text.clear();
    // Sends the changed event but posts no text-did-change notification, unlike typeText.
    sendActionsForControlEvents(UIControlEventEditingChanged);
}

void UITextField::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    UIControl::touchesEnded(touches, event);
    // Focus is taken only when the touch ends inside an enabled field, after the base control has
    // processed the touch.
    if (isEnabled() && isTouchInside()) becomeFirstResponder();
}

namespace {
// Paints into the field's bounds with the given Cairo context. Secure text and placeholders
// replace the string that is drawn, while the caret position is still worked out from that drawn
// string.
void drawTextField(cairo_t* cr, UITextField& field) {
    CGRect b = field.bounds();
    switch (field.borderStyle()) {
        case UITextBorderStyleRoundedRect:
            // The white fill is drawn only when no visible background colour is set, so a custom
            // background shows through the rounded border.
            if (!detail::visibleColor(field.backgroundColor())) {
                detail::roundedRectPath(cr, b, 5);
                cairo_set_source_rgb(cr, 1, 1, 1);
                cairo_fill(cr);
            }
            // Insetting by 0.25 keeps the 0.5-point stroke fully inside the bounds.
            detail::roundedRectPath(cr, CGRectInset(b, 0.25, 0.25), 5);
            cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
            cairo_set_line_width(cr, 0.5);
            cairo_stroke(cr);
            break;
        case UITextBorderStyleLine:
        case UITextBorderStyleBezel:
            // The half-point offset centres the 1-point line on pixel rows, and the width minus 1
            // keeps it inside the bounds.
            cairo_rectangle(cr, b.origin.x + 0.5, b.origin.y + 0.5, b.size.width - 1, b.size.height - 1);
            if (field.borderStyle() == UITextBorderStyleLine)
                cairo_set_source_rgb(cr, 0, 0, 0);
            else
                cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            break;
        default:
            break;
    }
    // Bordered styles leave 7 points on each side for the text; a borderless field uses its full
    // width.
    double inset = field.borderStyle() == UITextBorderStyleNone ? 0 : 7;
    CGRect box = CGRectInset(b, inset, 0);
    // A field narrower than 14 points with a border leaves no box, so neither text nor caret is
    // drawn.
    if (box.size.width <= 0) return;
    detail::TextStyle style;
    style.font = field.font();
    style.alignment = static_cast<NSTextAlignment>(field.textAlignment());
    std::string text = field.text();
    if (field.isSecureTextEntry()) {
        std::string dots;
        // One bullet sequence per decoded character, so a multi-byte UTF-8 character still shows
        // as a single dot.
        for (std::size_t i = 0, n = TextLayout::decodeUTF8(text).size(); i < n; ++i) dots += "\xE2\x80\xA2";
        text = dots;
    }
    style.color = field.textColor();
    // The placeholder appears only when the string to draw is empty. The attributed placeholder
    // wins over the plain one, and its own colour and font override the defaults when present.
    if (text.empty()) {
        if (field.attributedPlaceholder()) {
            text = field.attributedPlaceholder()->string();
            const auto& a = field.attributedPlaceholder()->attributes();
            style.color = a.foregroundColor.value_or(UIColor::colorWithWhite(0.7, 1));
            if (a.font) style.font = *a.font;
        } else if (field.placeholder()) {
            text = *field.placeholder();
            style.color = UIColor::colorWithWhite(0.7, 1);
        }
    }
    cairo_save(cr);
    cairo_rectangle(cr, box.origin.x, box.origin.y, box.size.width, box.size.height);
    cairo_clip(cr);
    if (!text.empty()) {
        // While editing, overflow is clipped so the end being typed stays in view; otherwise the
        // tail is truncated.
        NSLineBreakMode mode = field.isEditing() ? NSLineBreakByClipping : NSLineBreakByTruncatingTail;
        detail::drawLines(cr, {detail::truncateLine(text, style.font, box.size.width, mode)}, box, style);
    }
    if (field.isEditing()) {
        // The caret after the typed text.
        double w = field.text().empty() ? 0 : TextLayout::widthOfLine(text, style.font);
        // Clamped so that the 2-point caret stays inside the box.
        double x = box.origin.x + std::min(w, box.size.width - 2);
        // Centred text ends at (width + w) / 2; for a box 100 wide and text 40 wide, the caret
        // sits 70 points in.
        if (style.alignment == NSTextAlignmentCenter) x = box.origin.x + (box.size.width + w) / 2;
        // Right-aligned text ends at the box's right edge, so the caret sits 2 points inside it.
        if (style.alignment == NSTextAlignmentRight) x = CGRectGetMaxX(box) - 2;
        double h = style.font.lineHeight();
        detail::setCairoColor(cr, field.tintColor());
        // The caret is one line high and centred vertically in the full bounds rather than the
        // inset box.
        cairo_rectangle(cr, x, b.origin.y + (b.size.height - h) / 2, 2, h);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}
}  // namespace

void UITextField::drawRect(CGRect) {
    detail::drawInCurrentContext([this](cairo_t* cr) { drawTextField(cr, *this); });
}
