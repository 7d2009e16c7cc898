/*
 * Declares a scrollable text view that holds a string, font, colour, alignment, editable and
 * selectable flags, and a text container inset. Only an editable view can become first responder.
 * Its drawing and sizing use these fields, and the view scrolls through the bounds' origin it gets
 * from its scroll view base.
 */
#pragma once
// A text view: scrollable, optionally editable text.
#include <optional>
#include <string>

#include "UIFont.h"
#include "UIScrollView.h"

class UITextView : public UIScrollView {
public:
    explicit UITextView(CGRect frame = CGRectZero);
    const std::string& text() const { return _text; }
    void setText(std::string t) { _text = std::move(t); }
    const UIFont& font() const { return _font; }
    void setFont(UIFont f) { _font = std::move(f); }
    UIColor textColor() const { return _textColor; }
    void setTextColor(UIColor c) { _textColor = c; }
    int textAlignment() const { return _alignment; }
    void setTextAlignment(int a) { _alignment = a; }
    // The default is true, which also makes a new view eligible for focus.
    bool isEditable() const { return _editable; }
    void setEditable(bool e) { _editable = e; }
    bool isSelectable() const { return _selectable; }
    void setSelectable(bool s) { _selectable = s; }
    UIEdgeInsets textContainerInset() const { return _inset; }
    void setTextContainerInset(UIEdgeInsets i) { _inset = i; }
    bool canBecomeFirstResponder() const override { return _editable; }
    // The wrapped text inside the container inset, scrolling with the bounds.
    void drawRect(CGRect rect) override;
    // Returns the proposed width and the height that the wrapped text needs at that width.
    CGSize sizeThatFits(CGSize size) const override;

private:
    std::string _text;
    // The default font is the system font at 12 points.
    UIFont _font = UIFont::systemFontOfSize(12);
    UIColor _textColor = UIColor::blackColor();
    int _alignment = 0;
    bool _editable = true, _selectable = true;
    UIEdgeInsets _inset{8, 0, 8, 0};
};
