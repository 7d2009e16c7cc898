/*
 * Declares the cell view and the enums for its style, accessory, selection style and editing
 * style, each with explicit numeric values. Getters are inline, as are the setters that only store
 * a value; setters that add or remove subviews are defined in the implementation. setSelected,
 * setHighlighted, setEditing and prepareForReuse are virtual, so a subclass can extend these state
 * changes.
 */
#pragma once
// A table row: a content view (with the text label, detail label and image
// view of the standard styles, made on first use), background and selected
// background views, an accessory, the selected, highlighted and editing
// states, and a reuse identifier. A tap on it selects its row.
#include <memory>
#include <optional>
#include <string>

#include "UIImageView.h"
#include "UILabel.h"

enum UITableViewCellStyle : int {
    UITableViewCellStyleDefault = 0,
    UITableViewCellStyleValue1 = 1,
    UITableViewCellStyleValue2 = 2,
    UITableViewCellStyleSubtitle = 3,
};
enum UITableViewCellAccessoryType : int {
    UITableViewCellAccessoryNone = 0,
    UITableViewCellAccessoryDisclosureIndicator = 1,
    UITableViewCellAccessoryDetailDisclosureButton = 2,
    UITableViewCellAccessoryCheckmark = 3,
    UITableViewCellAccessoryDetailButton = 4,
};
enum UITableViewCellSelectionStyle : int {
    UITableViewCellSelectionStyleNone = 0,
    UITableViewCellSelectionStyleBlue = 1,
    UITableViewCellSelectionStyleGray = 2,
    UITableViewCellSelectionStyleDefault = 3,
};
enum UITableViewCellEditingStyle : int {
    UITableViewCellEditingStyleNone = 0,
    UITableViewCellEditingStyleDelete = 1,
    UITableViewCellEditingStyleInsert = 2,
};

class UITableViewCell : public UIView {
public:
    // A bare construction gives a Default-style cell with no reuse identifier; the frame always
    // starts at 320 by 44, whatever the style.
    explicit UITableViewCell(UITableViewCellStyle style = UITableViewCellStyleDefault,
                             std::optional<std::string> reuseIdentifier = std::nullopt);

    const std::optional<std::string>& reuseIdentifier() const { return _reuseIdentifier; }
    void setReuseIdentifier(std::optional<std::string> id) { _reuseIdentifier = std::move(id); }
    UITableViewCellStyle style() const { return _style; }

    const std::shared_ptr<UIView>& contentView() const { return _contentView; }
    std::shared_ptr<UILabel> textLabel();
    // Returns nullptr for the Default style and never creates a label in that case.
    std::shared_ptr<UILabel> detailTextLabel();
    std::shared_ptr<UIImageView> imageView();
    const std::shared_ptr<UIView>& backgroundView() const { return _backgroundView; }
    void setBackgroundView(std::shared_ptr<UIView> v);
    const std::shared_ptr<UIView>& selectedBackgroundView() const { return _selectedBackgroundView; }
    void setSelectedBackgroundView(std::shared_ptr<UIView> v);

    UITableViewCellAccessoryType accessoryType() const { return _accessoryType; }
    // Marks the cell for layout because a set accessory type reserves 33 points on the right.
    void setAccessoryType(UITableViewCellAccessoryType t) {
        _accessoryType = t;
        setNeedsLayout();
    }
    const std::shared_ptr<UIView>& accessoryView() const { return _accessoryView; }
    void setAccessoryView(std::shared_ptr<UIView> v);
    UITableViewCellSelectionStyle selectionStyle() const { return _selectionStyle; }
    // Only stores the style: what is shown changes at the next setSelected or setHighlighted call,
    // or at the next redraw.
    void setSelectionStyle(UITableViewCellSelectionStyle s) { _selectionStyle = s; }
    long indentationLevel() const { return _indentation; }
    // Also only stores the value: the new 10-points-per-level inset takes effect at the next
    // layout pass.
    void setIndentationLevel(long l) { _indentation = l; }

    bool isSelected() const { return _selected; }
    // The one-argument form passes animated as false, so an override of the virtual form covers
    // both calls.
    void setSelected(bool s) { setSelected(s, false); }
    virtual void setSelected(bool selected, bool animated);
    bool isHighlighted() const { return _highlighted; }
    virtual void setHighlighted(bool highlighted, bool animated);
    bool isEditing() const { return _editing; }
    virtual void setEditing(bool editing, bool animated);
    virtual void prepareForReuse() {}

    // The grey of a selected cell without a selected background view, and
    // the disclosure or checkmark accessory when it has no accessory view.
    void drawRect(CGRect rect) override;
    void layoutSubviews() override;
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

private:
    std::optional<std::string> _reuseIdentifier;
    UITableViewCellStyle _style;
    // The content view exists from construction; the other three stay null until they are set.
    std::shared_ptr<UIView> _contentView, _backgroundView, _selectedBackgroundView, _accessoryView;
    // Null until first requested; the detail label stays null in the Default style.
    std::shared_ptr<UILabel> _textLabel, _detailTextLabel;
    std::shared_ptr<UIImageView> _imageView;
    UITableViewCellAccessoryType _accessoryType = UITableViewCellAccessoryNone;
    UITableViewCellSelectionStyle _selectionStyle = UITableViewCellSelectionStyleDefault;
    long _indentation = 0;
    // Selection and highlight are kept apart, so ending a touch restores the selected look instead
    // of clearing it.
    bool _selected = false, _highlighted = false, _editing = false;
};
