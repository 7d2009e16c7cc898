/*
 * Builds a cell as a white 320 by 44 view holding a full-size content view; the text label, detail
 * label and image view are added to it only when first requested, and each addition marks the cell
 * for layout. Selection and highlight both go through setSelected, which shows or hides the
 * selected background view and highlights the labels; setHighlighted only stores its flag and then
 * calls that same path. layoutSubviews reserves room for the accessory on the right, then places
 * the image and labels left to right from an inset set by the indentation level. While a touch is
 * down the cell is highlighted, and a touch that ends inside it is passed to the enclosing table.
 */
#include "UITableViewCell.h"

#include "CellSupport.h"
#include "Render/CairoDrawing.h"
#include "UITableView.h"
#include "UITouch.h"

UITableViewCell::UITableViewCell(UITableViewCellStyle style, std::optional<std::string> reuseIdentifier)
    : UIView(CGRectMake(0, 0, 320, 44)), _reuseIdentifier(std::move(reuseIdentifier)), _style(style) {
    // The content view starts at the cell's bounds and stretches with it, so it keeps filling the
    // cell until layoutSubviews narrows it for an accessory.
    _contentView = std::make_shared<UIView>(bounds());
    _contentView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(_contentView);
    setBackgroundColor(UIColor::whiteColor());
}

std::shared_ptr<UILabel> UITableViewCell::textLabel() {
    if (!_textLabel) {
        _textLabel = std::make_shared<UILabel>();
        _textLabel->setFont(UIFont::systemFontOfSize(18));
        _contentView->addSubview(_textLabel);
        setNeedsLayout();
    }
    return _textLabel;
}

std::shared_ptr<UILabel> UITableViewCell::detailTextLabel() {
    // The Default style has no detail label, so callers get nullptr and must check for it;
    // Subtitle uses a 12-point font under the title, and the other styles use 17 points.
    if (_style == UITableViewCellStyleDefault) return nullptr;
    if (!_detailTextLabel) {
        _detailTextLabel = std::make_shared<UILabel>();
        _detailTextLabel->setFont(UIFont::systemFontOfSize(_style == UITableViewCellStyleSubtitle ? 12 : 17));
        _contentView->addSubview(_detailTextLabel);
        setNeedsLayout();
    }
    return _detailTextLabel;
}

std::shared_ptr<UIImageView> UITableViewCell::imageView() {
    if (!_imageView) {
        _imageView = std::make_shared<UIImageView>();
        _contentView->addSubview(_imageView);
        setNeedsLayout();
    }
    return _imageView;
}

void UITableViewCell::setBackgroundView(std::shared_ptr<UIView> v) {
    setFillingBackgroundView(*this, _backgroundView, std::move(v));
}

void UITableViewCell::setSelectedBackgroundView(std::shared_ptr<UIView> v) {
    // The old view is removed at once, but the new one is inserted only if the cell is showing
    // selection or highlight, by running setSelected again with the current flag.
    if (_selectedBackgroundView) _selectedBackgroundView->removeFromSuperview();
    _selectedBackgroundView = std::move(v);
    if (_selected || _highlighted) setSelected(_selected, false);
}

void UITableViewCell::setAccessoryView(std::shared_ptr<UIView> v) {
    if (_accessoryView) _accessoryView->removeFromSuperview();
    _accessoryView = std::move(v);
    if (_accessoryView) addSubview(_accessoryView);
    setNeedsLayout();
}

void UITableViewCell::setSelected(bool selected, bool) {
    _selected = selected;
    // Highlight counts as selection for display: either flag shows the selected background, unless
    // the selection style is None.
    bool show = (_selected || _highlighted) && _selectionStyle != UITableViewCellSelectionStyleNone;
    if (_selectedBackgroundView) {
        // Checking the superview keeps repeated calls from inserting the view twice; it goes below
        // the content view so the labels stay on top.
        if (show && _selectedBackgroundView->superviewPtr() != this) {
            _selectedBackgroundView->setFrame(bounds());
            insertSubviewBelowSubview(_selectedBackgroundView, _contentView);
        } else if (!show && _selectedBackgroundView->superviewPtr() == this) {
            _selectedBackgroundView->removeFromSuperview();
        }
    }
    // Labels not yet created are null here and are skipped.
    for (auto* l : {_textLabel.get(), _detailTextLabel.get()})
        if (l) l->setHighlighted(show);
}

void UITableViewCell::setHighlighted(bool highlighted, bool animated) {
    _highlighted = highlighted;
    // Runs setSelected again with the stored selection, so one method decides what is shown.
    setSelected(_selected, animated);
}

void UITableViewCell::setEditing(bool editing, bool) {
    _editing = editing;
    setNeedsLayout();
}

void UITableViewCell::layoutSubviews() {
    CGRect b = bounds();
    CGFloat accessoryWidth = 0;
    if (_accessoryView) {
        CGRect f = _accessoryView->frame();
        // Example: a 24-wide accessory view in a 320-wide cell is placed at x = 281, and
        // accessoryWidth becomes 39, which leaves a 281-wide content view.
        accessoryWidth = f.size.width + 15;
        _accessoryView->setFrame(CGRectMake(b.size.width - f.size.width - 15, (b.size.height - f.size.height) / 2,
                                            f.size.width, f.size.height));
    } else if (_accessoryType != UITableViewCellAccessoryNone) {
        // Any accessory type without a view reserves a fixed 33 points; drawRect paints the
        // disclosure or checkmark types in that space.
        accessoryWidth = 33;
    }
    _contentView->setFrame(CGRectMake(0, 0, b.size.width - accessoryWidth, b.size.height));
    if (_backgroundView) _backgroundView->setFrame(b);
    if (_selectedBackgroundView) _selectedBackgroundView->setFrame(b);
    // Each indentation level adds 10 points to the 15-point inset, so level 2 starts the content
    // at x = 35; an image then moves the labels right by its width plus 15.
    CGFloat x = 15 + 10 * static_cast<CGFloat>(_indentation);
    CGRect c = _contentView->bounds();
    if (_imageView && _imageView->image()) {
        CGSize s = _imageView->image()->size();
        _imageView->setFrame(CGRectMake(x, (c.size.height - s.height) / 2, s.width, s.height));
        x += s.width + 15;
    }
    if (_textLabel) {
        // Only the Subtitle style with a detail label splits the height, with the title in the top
        // half; the max keeps label widths from going negative in narrow cells.
        CGFloat h = _detailTextLabel && _style == UITableViewCellStyleSubtitle ? c.size.height / 2 : c.size.height;
        _textLabel->setFrame(CGRectMake(x, 0, std::max(0.0, c.size.width - x - 15), h));
    }
    if (_detailTextLabel) {
        if (_style == UITableViewCellStyleSubtitle)
            _detailTextLabel->setFrame(
                CGRectMake(x, c.size.height / 2, std::max(0.0, c.size.width - x - 15), c.size.height / 2));
        else
            _detailTextLabel->setFrame(CGRectMake(c.size.width / 2, 0, c.size.width / 2 - 15, c.size.height));
    }
}

void UITableViewCell::touchesBegan(const UITouchSet&, UIEvent*) {
    // The cell is highlighted only inside a table that allows selection; a cell with no enclosing
    // table stays unhighlighted.
    if (auto* t = enclosingList<UITableView>(*this); t && t->allowsSelection()) setHighlighted(true, false);
}

void UITableViewCell::touchesEnded(const UITouchSet& touches, UIEvent*) {
    // The highlight is cleared whatever follows; the tap is forwarded only when the touch lifts
    // inside the cell's own bounds, so dragging off the cell drops it.
    setHighlighted(false, false);
    auto* t = enclosingList<UITableView>(*this);
    if (!t || touches.empty()) return;
    if (!CGRectContainsPoint(bounds(), touches.front()->locationInView(this))) return;
    t->cellWasTapped(*this);
}

void UITableViewCell::touchesCancelled(const UITouchSet&, UIEvent*) { setHighlighted(false, false); }

namespace {
// The grey fill marks selection only when there is no selected background view, since setSelected
// shows that view instead.
void drawCell(cairo_t* cr, UITableViewCell& cell) {
    CGRect b = cell.bounds();
    if ((cell.isSelected() || cell.isHighlighted()) && cell.selectionStyle() != UITableViewCellSelectionStyleNone &&
        !cell.selectedBackgroundView()) {
        cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
        cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, b.size.height);
        cairo_fill(cr);
    }
    // An accessory view takes the place of both drawn accessories, so nothing more is painted.
    if (cell.accessoryView()) return;
    double x = CGRectGetMaxX(b) - 15, y = CGRectGetMidY(b);
    switch (cell.accessoryType()) {
        case UITableViewCellAccessoryDisclosureIndicator:
            cairo_move_to(cr, x - 8, y - 6.5);
            cairo_line_to(cr, x - 1.5, y);
            cairo_line_to(cr, x - 8, y + 6.5);
            cairo_set_source_rgb(cr, 0.78, 0.78, 0.8);
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
            break;
        // The checkmark uses the cell's tint colour, while the chevron above uses a fixed grey;
        // both are 2-point strokes ending 15 points in from the right edge.
        case UITableViewCellAccessoryCheckmark:
            cairo_move_to(cr, x - 14, y);
            cairo_line_to(cr, x - 9, y + 5);
            cairo_line_to(cr, x, y - 6);
            detail::setCairoColor(cr, cell.tintColor());
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
            break;
        default:
            break;
    }
}
}  // namespace

void UITableViewCell::drawRect(CGRect) {
    detail::drawInCurrentContext([this](cairo_t* cr) { drawCell(cr, *this); });
}
