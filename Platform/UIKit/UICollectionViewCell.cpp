/*
 * Cell behaviour. The content view follows the cell's bounds. The selected background is inserted
 * beneath the content view only while the cell is selected or highlighted. A touch highlights the
 * cell, and a touch that ends inside the cell is reported as a tap to enclosingList's
 * UICollectionView. setSelected, setHighlighted and setSelectedBackgroundView all funnel into
 * updateBackground, so the background follows the last values set.
 */
#include "UICollectionViewCell.h"

#include "CellSupport.h"
#include "UICollectionView.h"
#include "UITouch.h"

UICollectionViewCell::UICollectionViewCell(CGRect frame) : UICollectionReusableView(frame) {
    _contentView = std::make_shared<UIView>(bounds());
    // Flexible width and height keep the content view at the cell's size whenever the cell is
    // resized.
    _contentView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(_contentView);
}

void UICollectionViewCell::setBackgroundView(std::shared_ptr<UIView> v) {
    setFillingBackgroundView(*this, _backgroundView, std::move(v));
}

void UICollectionViewCell::setSelectedBackgroundView(std::shared_ptr<UIView> v) {
    // The old view is detached first; without this it would stay in the cell after being replaced.
    if (_selectedBackgroundView) _selectedBackgroundView->removeFromSuperview();
    _selectedBackgroundView = std::move(v);
    updateBackground();
}

void UICollectionViewCell::updateBackground() {
    if (!_selectedBackgroundView) return;
    bool show = _selected || _highlighted;
    // The view is inserted only when it is not already a subview, so a repeated setSelected(true)
    // does not reinsert it. Its frame is taken from the bounds at that moment.
    if (show && _selectedBackgroundView->superviewPtr() != this) {
        _selectedBackgroundView->setFrame(bounds());
        insertSubviewBelowSubview(_selectedBackgroundView, _contentView);
    } else if (!show && _selectedBackgroundView->superviewPtr() == this) {
        _selectedBackgroundView->removeFromSuperview();
    }
}

void UICollectionViewCell::setSelected(bool s) {
    _selected = s;
    updateBackground();
}

void UICollectionViewCell::setHighlighted(bool h) {
    _highlighted = h;
    updateBackground();
}

void UICollectionViewCell::touchesBegan(const UITouchSet&, UIEvent*) {
    // The cell highlights only when the list allows selection; with no enclosing UICollectionView,
    // nothing happens.
    if (auto* cv = enclosingList<UICollectionView>(*this); cv && cv->allowsSelection()) setHighlighted(true);
}

void UICollectionViewCell::touchesEnded(const UITouchSet& touches, UIEvent*) {
    setHighlighted(false);
    auto* cv = enclosingList<UICollectionView>(*this);
    if (!cv || touches.empty()) return;
    // A touch dragged out of the cell before ending clears the highlight but reports no tap. Only
    // the first touch of the set is checked.
    if (!CGRectContainsPoint(bounds(), touches.front()->locationInView(this))) return;
    cv->cellWasTapped(*this);
}

void UICollectionViewCell::touchesCancelled(const UITouchSet&, UIEvent*) { setHighlighted(false); }
