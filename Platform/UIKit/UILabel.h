#pragma once
// A label: text (nil and empty differ), font, colours, alignment, line
// breaking, number of lines, shadow. It measures itself through the
// font-metrics service: sizeThatFits wraps within the given width when more
// than one line is allowed, and its lines are kept for a renderer.
#include <optional>
#include <string>
#include <vector>

#include "NSAttributedString.h"
#include "TextLayout.h"
#include "UIView.h"

enum NSTextAlignment : int {
    NSTextAlignmentLeft = 0,
    NSTextAlignmentCenter = 1,
    NSTextAlignmentRight = 2,
    NSTextAlignmentJustified = 3,
    NSTextAlignmentNatural = 4,
};

class UILabel : public UIView {
public:
    explicit UILabel(CGRect frame = CGRectZero);

    const std::optional<std::string>& text() const { return _text; }
    virtual void setText(std::optional<std::string> text);
    // The text, or "" when nil.
    std::string textOrEmpty() const { return _text.value_or(""); }
    const std::optional<NSAttributedString>& attributedText() const { return _attributedText; }
    void setAttributedText(std::optional<NSAttributedString> text);
    const UIFont& font() const { return _font; }
    void setFont(const UIFont& f);
    UIColor textColor() const { return _textColor; }
    void setTextColor(UIColor c) { _textColor = c; }
    std::optional<UIColor> highlightedTextColor() const { return _highlightedTextColor; }
    void setHighlightedTextColor(std::optional<UIColor> c) { _highlightedTextColor = c; }
    bool isHighlighted() const { return _highlighted; }
    void setHighlighted(bool h) { _highlighted = h; }
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool e) { _enabled = e; }
    NSTextAlignment textAlignment() const { return _alignment; }
    void setTextAlignment(NSTextAlignment a) { _alignment = a; }
    NSLineBreakMode lineBreakMode() const { return _lineBreakMode; }
    void setLineBreakMode(NSLineBreakMode m) { _lineBreakMode = m; }
    long numberOfLines() const { return _numberOfLines; }
    void setNumberOfLines(long n) { _numberOfLines = n; }
    std::optional<UIColor> shadowColor() const { return _shadowColor; }
    void setShadowColor(std::optional<UIColor> c) { _shadowColor = c; }
    CGSize shadowOffset() const { return _shadowOffset; }
    void setShadowOffset(CGSize s) { _shadowOffset = s; }
    bool adjustsFontSizeToFitWidth() const { return _adjustsFontSize; }
    void setAdjustsFontSizeToFitWidth(bool a) { _adjustsFontSize = a; }
    CGFloat minimumScaleFactor() const { return _minimumScaleFactor; }
    void setMinimumScaleFactor(CGFloat f) { _minimumScaleFactor = f; }
    CGFloat preferredMaxLayoutWidth() const { return _preferredMaxLayoutWidth; }
    void setPreferredMaxLayoutWidth(CGFloat w) { _preferredMaxLayoutWidth = w; }

    // The colour the text is drawn in now (highlighted colour while highlighted).
    UIColor currentTextColor() const;
    // The lines as they fit the current bounds (a renderer draws these).
    std::vector<std::string> displayedLines() const;

    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;

    // Draws the text in the bounds through drawTextInRect.
    void drawRect(CGRect rect) override;
    // The text's lines in rect: wrapped and truncated by the label's settings,
    // the block centred vertically, each line placed by the alignment; pale
    // while disabled. Glyphs reaching past rect (an accent over a capital)
    // are drawn whole.
    virtual void drawTextInRect(CGRect rect);
    bool clipsOwnDrawing() const override { return false; }

private:
    std::optional<std::string> _text;
    std::optional<NSAttributedString> _attributedText;
    UIFont _font = UIFont::systemFontOfSize(17);
    UIColor _textColor = UIColor::blackColor();
    std::optional<UIColor> _highlightedTextColor;
    bool _highlighted = false, _enabled = true;
    NSTextAlignment _alignment = NSTextAlignmentLeft;
    NSLineBreakMode _lineBreakMode = NSLineBreakByTruncatingTail;
    long _numberOfLines = 1;
    std::optional<UIColor> _shadowColor;
    CGSize _shadowOffset{0, -1};
    bool _adjustsFontSize = false;
    CGFloat _minimumScaleFactor = 0;
    CGFloat _preferredMaxLayoutWidth = 0;
};
