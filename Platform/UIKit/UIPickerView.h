#pragma once
// A picker: components of rows from its data source, titles (plain or
// attributed) from its delegate, the selected row per component.
// pickRow selects as a person turning the wheel would (the delegate hears
// didSelectRow); selectRow is the silent form of code.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NSAttributedString.h"
#include "UIView.h"

class UIPickerView;

class UIPickerViewDataSource {
public:
    virtual ~UIPickerViewDataSource() = default;
    virtual long numberOfComponentsInPickerView(UIPickerView&) = 0;
    virtual long pickerViewNumberOfRowsInComponent(UIPickerView&, long component) = 0;
};

// Optional methods answer nothing when not implemented.
class UIPickerViewDelegate {
public:
    virtual ~UIPickerViewDelegate() = default;
    virtual std::optional<std::string> pickerViewTitleForRowForComponent(UIPickerView&, long, long) {
        return std::nullopt;
    }
    virtual std::optional<NSAttributedString> pickerViewAttributedTitleForRowForComponent(UIPickerView&, long, long) {
        return std::nullopt;
    }
    virtual std::shared_ptr<UIView> pickerViewViewForRowForComponentReusingView(UIPickerView&, long, long,
                                                                                std::shared_ptr<UIView>) {
        return nullptr;
    }
    virtual void pickerViewDidSelectRowInComponent(UIPickerView&, long /*row*/, long /*component*/) {}
    virtual std::optional<CGFloat> pickerViewRowHeightForComponent(UIPickerView&, long) { return std::nullopt; }
    virtual std::optional<CGFloat> pickerViewWidthForComponent(UIPickerView&, long) { return std::nullopt; }
};

class UIPickerView : public UIView {
public:
    explicit UIPickerView(CGRect frame = CGRectZero);

    std::shared_ptr<UIPickerViewDataSource> dataSource() const { return _dataSource.lock(); }
    void setDataSource(std::weak_ptr<UIPickerViewDataSource> d) { _dataSource = std::move(d); }
    std::shared_ptr<UIPickerViewDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<UIPickerViewDelegate> d) { _delegate = std::move(d); }
    bool showsSelectionIndicator() const { return _showsSelectionIndicator; }
    void setShowsSelectionIndicator(bool s) { _showsSelectionIndicator = s; }

    long numberOfComponents() const;
    long numberOfRowsInComponent(long component) const;
    void reloadAllComponents();
    void reloadComponent(long component);
    // -1 when nothing is selected.
    long selectedRowInComponent(long component) const;
    void selectRow(long row, long component, bool animated);
    // The row's title as shown: the attributed title's text, else the title.
    std::optional<std::string> titleForRow(long row, long component) const;
    std::optional<NSAttributedString> attributedTitleForRow(long row, long component) const;
    // A person's choice: selects and tells the delegate.
    void pickRow(long row, long component);

    CGSize sizeThatFits(CGSize size) const override { return {size.width > 0 ? size.width : 320, 216}; }

    // Rows shown as labels around the selected one, which sits in the middle
    // band; a tap on another row turns the wheel to it (pickRow). A vertical
    // drag turns the wheel with the finger; on release it settles on the row
    // nearest the band and picks it.
    static constexpr CGFloat kDefaultRowHeight = 32;
    // How far a finger moves before a press becomes a drag.
    static constexpr CGFloat kDragSlop = 6;
    CGFloat rowHeightForComponent(long component) const;
    void layoutSubviews() override;
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;
    // The component under a drag and how far the finger has turned it (0 when none).
    long draggedComponent() const { return _dragComponent; }
    CGFloat dragOffset() const { return _dragOffset; }

private:
    long componentAt(CGPoint p) const;
    // The row the wheel of the component would settle on now.
    long rowUnderBand(long component) const;
    void endDrag();

    std::weak_ptr<UIPickerViewDataSource> _dataSource;
    std::weak_ptr<UIPickerViewDelegate> _delegate;
    bool _showsSelectionIndicator = false;
    std::vector<long> _selected;
    std::vector<std::shared_ptr<UIView>> _rowViews;
    long _dragComponent = -1;
    CGFloat _dragStartY = 0, _dragOffset = 0;
    bool _dragging = false;
};
