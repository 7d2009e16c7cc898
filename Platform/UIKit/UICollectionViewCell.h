/*
 * The cell's setSelected and setHighlighted are virtual, but the base versions are what move the
 * selected background. An override that skips them leaves the background stale. The touch
 * overrides turn a touch ending inside the cell into a tap.
 */
#pragma once
// A collection cell: a content view, background and selected background
// views, selected and highlighted states. A tap on it selects its item.
#include <memory>

#include "UICollectionReusableView.h"

class UICollectionViewCell : public UICollectionReusableView {
public:
    explicit UICollectionViewCell(CGRect frame = CGRectZero);

    const std::shared_ptr<UIView>& contentView() const { return _contentView; }
    const std::shared_ptr<UIView>& backgroundView() const { return _backgroundView; }
    void setBackgroundView(std::shared_ptr<UIView> v);
    const std::shared_ptr<UIView>& selectedBackgroundView() const { return _selectedBackgroundView; }
    void setSelectedBackgroundView(std::shared_ptr<UIView> v);
    bool isSelected() const { return _selected; }
    virtual void setSelected(bool s);
    bool isHighlighted() const { return _highlighted; }
    virtual void setHighlighted(bool h);

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

private:
    void updateBackground();
    // The content view is made by the constructor and is not null afterwards. The two background
    // views stay null until they are set.
    std::shared_ptr<UIView> _contentView, _backgroundView, _selectedBackgroundView;
    // Both states start false, so a newly set selected background stays out of the view tree until
    // one of them turns true.
    bool _selected = false, _highlighted = false;
};
