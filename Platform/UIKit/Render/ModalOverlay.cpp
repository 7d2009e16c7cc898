/*
 * Draws the topmost visible alert or action sheet over a rendered screen and passes taps on to its
 * buttons. layout() picks that modal and computes its panel and button rectangles in screen
 * points, indexed by button index. drawInto paints a dimming wash, then the panel, text and
 * buttons from those rectangles, and click hit-tests the same rectangles. Nothing is cached: each
 * call recomputes the layout, so drawing and tapping agree only while the modal state and screen
 * size stay the same between them. renderScreen renders the window into a buffer, draws the
 * overlay on top and turns the result into an image.
 */
#include "ModalOverlay.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include <cairo.h>

#include "CairoDrawing.h"
#include "TextPainter.h"
#include "UIKit/UIActionSheet.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"
#include "ViewRenderer.h"

namespace {

// Sizes in points; alert text is kAlertWidth less both paddings, 270 - 32 = 238 wide.
constexpr CGFloat kAlertWidth = 270, kPadding = 16, kButtonHeight = 44, kSheetMargin = 8;

const UIFont kTitleFont = UIFont::boldSystemFontOfSize(17);
const UIFont kMessageFont = UIFont::systemFontOfSize(13);
const UIFont kButtonFont = UIFont::systemFontOfSize(17);

// At most one member is set; both are null when no modal is visible.
struct Top {
    std::shared_ptr<UIAlertView> alert;
    std::shared_ptr<UIActionSheet> sheet;
};

// Alerts are searched before sheets, each list from its end, so the last visible alert wins over
// any sheet; null or hidden entries are skipped.
Top topmost() {
    auto app = UIApplication::sharedApplication();
    Top t;
    for (auto it = app->visibleAlertViews().rbegin(); it != app->visibleAlertViews().rend(); ++it)
        if (*it && (*it)->isVisible()) return {*it, nullptr};
    for (auto it = app->visibleActionSheets().rbegin(); it != app->visibleActionSheets().rend(); ++it)
        if (*it && (*it)->isVisible()) return {nullptr, *it};
    return t;
}

// Absent or empty text yields no lines, so its height below is zero and it draws nothing.
std::vector<std::string> wrapped(const std::optional<std::string>& text, const UIFont& font, CGFloat width) {
    if (!text || text->empty()) return {};
    return TextLayout::lines(*text, font, width);
}

CGFloat textHeight(const std::vector<std::string>& lines, const UIFont& font) {
    return font.lineHeight() * static_cast<CGFloat>(lines.size());
}

// Text block height is padding + title lines + 4 + message lines + padding; buttons follow.
// Example: a one-line title, no message and three buttons give 36 + title line height, plus 132
// for buttons. The panel is centred with floor, so it sits on whole points. A value is always
// returned.
std::optional<ModalOverlay::Layout> alertLayout(const UIAlertView& alert, CGSize screen) {
    CGFloat textWidth = kAlertWidth - 2 * kPadding;
    CGFloat h = kPadding + textHeight(wrapped(alert.title(), kTitleFont, textWidth), kTitleFont) + 4 +
                textHeight(wrapped(alert.message(), kMessageFont, textWidth), kMessageFont) + kPadding;
    long n = alert.numberOfButtons();
    bool sideBySide = n == 2;
    CGFloat buttonsHeight = sideBySide ? kButtonHeight : kButtonHeight * static_cast<CGFloat>(n);
    CGFloat total = h + buttonsHeight;
    ModalOverlay::Layout l;
    l.panel = CGRectMake(std::floor((screen.width - kAlertWidth) / 2), std::floor((screen.height - total) / 2),
                         kAlertWidth, total);
    CGFloat top = l.panel.origin.y + h;
    l.buttons.resize(static_cast<std::size_t>(n));
    if (sideBySide) {
        // The cancel button on the left.
        long left = alert.cancelButtonIndex() == 1 ? 1 : 0;
        l.buttons[static_cast<std::size_t>(left)] = CGRectMake(l.panel.origin.x, top, kAlertWidth / 2, kButtonHeight);
        l.buttons[static_cast<std::size_t>(1 - left)] =
            CGRectMake(l.panel.origin.x + kAlertWidth / 2, top, kAlertWidth / 2, kButtonHeight);
    } else {
        // The others in their order, the cancel button at the bottom.
        CGFloat y = top;
        // Skipping the cancel index here and placing it after the loop puts it last; with no valid
        // cancel index every button keeps its order.
        for (long i = 0; i < n; ++i) {
            if (i == alert.cancelButtonIndex()) continue;
            l.buttons[static_cast<std::size_t>(i)] = CGRectMake(l.panel.origin.x, y, kAlertWidth, kButtonHeight);
            y += kButtonHeight;
        }
        if (alert.cancelButtonIndex() >= 0 && alert.cancelButtonIndex() < n)
            l.buttons[static_cast<std::size_t>(alert.cancelButtonIndex())] =
                CGRectMake(l.panel.origin.x, y, kAlertWidth, kButtonHeight);
    }
    return l;
}

// The sheet is at most 400 points wide with 8-point margins: on a 320-point screen it is 304 wide
// at x = 8. A valid cancel button gets its own panel at the bottom, and the main panel sits one
// margin above it with an optional title row of button height.
std::optional<ModalOverlay::Layout> sheetLayout(const UIActionSheet& sheet, CGSize screen) {
    CGFloat width = std::min<CGFloat>(screen.width - 2 * kSheetMargin, 400);
    CGFloat x = std::floor((screen.width - width) / 2);
    long n = sheet.numberOfButtons();
    bool hasCancel = sheet.cancelButtonIndex() >= 0 && sheet.cancelButtonIndex() < n;
    long rows = n - (hasCancel ? 1 : 0);
    CGFloat titleHeight = sheet.title() && !sheet.title()->empty() ? kButtonHeight : 0;
    CGFloat panelHeight = titleHeight + kButtonHeight * static_cast<CGFloat>(rows);
    CGFloat bottom = screen.height - kSheetMargin;
    ModalOverlay::Layout l;
    l.buttons.resize(static_cast<std::size_t>(n));
    if (hasCancel) {
        l.cancelPanel = CGRectMake(x, bottom - kButtonHeight, width, kButtonHeight);
        // The cancel button's hit rectangle is its whole panel.
        l.buttons[static_cast<std::size_t>(sheet.cancelButtonIndex())] = *l.cancelPanel;
        bottom -= kButtonHeight + kSheetMargin;
    }
    l.panel = CGRectMake(x, bottom - panelHeight, width, panelHeight);
    CGFloat y = l.panel.origin.y + titleHeight;
    for (long i = 0; i < n; ++i) {
        if (hasCancel && i == sheet.cancelButtonIndex()) continue;
        l.buttons[static_cast<std::size_t>(i)] = CGRectMake(x, y, width, kButtonHeight);
        y += kButtonHeight;
    }
    return l;
}

void panel(cairo_t* cr, CGRect r) {
    detail::roundedRectPath(cr, r, 12);
    cairo_set_source_rgba(cr, 0.97, 0.97, 0.97, 0.98);
    cairo_fill(cr);
}

void separator(cairo_t* cr, double x0, double y0, double x1, double y1) {
    cairo_set_source_rgba(cr, 0, 0, 0, 0.2);
    cairo_set_line_width(cr, 0.5);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
}

// Truncated to the rectangle less 4 points a side. Bold marks the cancel button.
void buttonTitle(cairo_t* cr, const std::string& title, CGRect r, bool bold, UIColor colour) {
    detail::TextStyle style;
    style.font = bold ? UIFont::boldSystemFontOfSize(17) : kButtonFont;
    style.color = colour;
    style.alignment = NSTextAlignmentCenter;
    detail::drawLines(cr, {detail::truncateLine(title, style.font, r.size.width - 8, NSLineBreakByTruncatingTail)}, r,
                      style);
}

}  // namespace

std::optional<ModalOverlay::Layout> ModalOverlay::layout(CGSize screen) {
    auto top = topmost();
    if (top.alert) return alertLayout(*top.alert, screen);
    if (top.sheet) return sheetLayout(*top.sheet, screen);
    return std::nullopt;
}

// The caller's buffer is drawn into in place; the scale lets all drawing below use points. The 40%
// black wash covers the whole buffer before the panel is painted.
void ModalOverlay::drawInto(unsigned char* data, int width, int height, int stride, CGFloat scale, CGSize screen) {
    auto top = topmost();
    auto l = layout(screen);
    if (!l) return;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, width, height, stride);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.4);
    cairo_paint(cr);
    const UIColor blue = UIColor::systemBlueColor();
    CGFloat textWidth = kAlertWidth - 2 * kPadding;
    if (top.alert) {
        const auto& a = *top.alert;
        panel(cr, l->panel);
        detail::TextStyle style;
        style.alignment = NSTextAlignmentCenter;
        style.centreVertically = false;
        style.font = kTitleFont;
        auto title = wrapped(a.title(), kTitleFont, textWidth);
        CGFloat y = l->panel.origin.y + kPadding;
        detail::drawLines(cr, title, CGRectMake(l->panel.origin.x + kPadding, y, textWidth, 0), style);
        y += textHeight(title, kTitleFont) + 4;
        style.font = kMessageFont;
        detail::drawLines(cr, wrapped(a.message(), kMessageFont, textWidth),
                          CGRectMake(l->panel.origin.x + kPadding, y, textWidth, 0), style);
        for (long i = 0; i < a.numberOfButtons(); ++i) {
            CGRect r = l->buttons[static_cast<std::size_t>(i)];
            // Each button gets a rule along its top; only the right-hand button of a two-button
            // row starts past the panel's left edge, so only it gets the vertical divider.
            separator(cr, r.origin.x, r.origin.y, CGRectGetMaxX(r), r.origin.y);
            if (r.origin.x > l->panel.origin.x) separator(cr, r.origin.x, r.origin.y, r.origin.x, CGRectGetMaxY(r));
            buttonTitle(cr, a.buttonTitleAtIndex(i).value_or(""), r, i == a.cancelButtonIndex(), blue);
        }
    } else if (top.sheet) {
        const auto& s = *top.sheet;
        panel(cr, l->panel);
        if (l->cancelPanel) panel(cr, *l->cancelPanel);
        if (s.title() && !s.title()->empty()) {
            detail::TextStyle style;
            style.alignment = NSTextAlignmentCenter;
            style.font = kMessageFont;
            style.color = UIColor::grayColor();
            detail::drawLines(cr, {*s.title()},
                              CGRectMake(l->panel.origin.x, l->panel.origin.y, l->panel.size.width, kButtonHeight),
                              style);
        }
        for (long i = 0; i < s.numberOfButtons(); ++i) {
            CGRect r = l->buttons[static_cast<std::size_t>(i)];
            // No rule for a row at the panel's top edge, which is the first row when there is no
            // title, nor for cancel, which has its own panel.
            if (r.origin.y > l->panel.origin.y && i != s.cancelButtonIndex())
                separator(cr, r.origin.x, r.origin.y, CGRectGetMaxX(r), r.origin.y);
            UIColor colour = i == s.destructiveButtonIndex() ? UIColor::redColor() : blue;
            buttonTitle(cr, s.buttonTitleAtIndex(i).value_or(""), r, i == s.cancelButtonIndex(), colour);
        }
    }
    // Flushing before the surface is released leaves every drawn pixel in the caller's buffer.
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}

// True whenever a modal is shown, even if the point misses every button, so the tap never reaches
// views beneath; only the first button containing the point is tapped.
bool ModalOverlay::click(CGPoint p, CGSize screen) {
    auto top = topmost();
    auto l = layout(screen);
    if (!l) return false;
    for (std::size_t i = 0; i < l->buttons.size(); ++i) {
        if (!CGRectContainsPoint(l->buttons[i], p)) continue;
        if (top.alert) top.alert->tapButtonAtIndex(static_cast<long>(i));
        if (top.sheet) top.sheet->tapButtonAtIndex(static_cast<long>(i));
        break;
    }
    return true;
}

// Pixel size rounds up, but the 1e-6 keeps a product like 640.0000001 from becoming 641. Null for
// an empty size or when the window fails to render.
CGImageRef ModalOverlay::renderScreen(UIView& window, CGSize screen, CGFloat scale) {
    int w = static_cast<int>(std::ceil(screen.width * scale - 1e-6));
    int h = static_cast<int>(std::ceil(screen.height * scale - 1e-6));
    if (w <= 0 || h <= 0) return nullptr;
    int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
    std::vector<unsigned char> buffer(static_cast<std::size_t>(stride) * static_cast<std::size_t>(h));
    CGRect rect{window.bounds().origin, screen};
    if (!ViewRenderer::renderViewInto(window, rect, scale, buffer.data(), w, h, stride)) return nullptr;
    drawInto(buffer.data(), w, h, stride, scale, screen);
    return ViewRenderer::imageFromARGB32(buffer.data(), w, h, stride);
}
