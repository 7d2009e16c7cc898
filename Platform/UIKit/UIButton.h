#pragma once
// A button: per-state title, title colour, title shadow colour, image and
// background image (a state without its own value shows the normal one),
// a title label and an image view laid out by the content alignments and the
// content, title and image edge insets.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "UIControl.h"
#include "UIImageView.h"
#include "UILabel.h"

enum UIButtonType : int {
    UIButtonTypeCustom = 0,
    UIButtonTypeSystem = 1,
    UIButtonTypeRoundedRect = 1,
    UIButtonTypeDetailDisclosure = 2,
    UIButtonTypeInfoLight = 3,
    UIButtonTypeInfoDark = 4,
    UIButtonTypeContactAdd = 5,
};

class UIButton : public UIControl {
public:
    explicit UIButton(CGRect frame = CGRectZero, UIButtonType type = UIButtonTypeCustom);
    ~UIButton() override;
    static std::shared_ptr<UIButton> buttonWithType(UIButtonType type);

    UIButtonType buttonType() const { return _type; }

    void setTitle(std::optional<std::string> title, unsigned state);
    std::optional<std::string> titleForState(unsigned state) const;
    void setTitleColor(std::optional<UIColor> color, unsigned state);
    std::optional<UIColor> titleColorForState(unsigned state) const;
    void setTitleShadowColor(std::optional<UIColor> color, unsigned state);
    std::optional<UIColor> titleShadowColorForState(unsigned state) const;
    void setImage(std::shared_ptr<UIImage> image, unsigned state);
    std::shared_ptr<UIImage> imageForState(unsigned state) const;
    void setBackgroundImage(std::shared_ptr<UIImage> image, unsigned state);
    std::shared_ptr<UIImage> backgroundImageForState(unsigned state) const;
    void setAttributedTitle(std::optional<NSAttributedString> title, unsigned state);
    std::optional<NSAttributedString> attributedTitleForState(unsigned state) const;

    std::optional<std::string> currentTitle() const { return titleForState(state()); }
    std::optional<UIColor> currentTitleColor() const { return titleColorForState(state()); }
    std::shared_ptr<UIImage> currentImage() const { return imageForState(state()); }
    std::shared_ptr<UIImage> currentBackgroundImage() const { return backgroundImageForState(state()); }

    const std::shared_ptr<UILabel>& titleLabel() const { return _titleLabel; }
    const std::shared_ptr<UIImageView>& imageView() const { return _imageView; }

    UIEdgeInsets contentEdgeInsets() const { return _contentInsets; }
    void setContentEdgeInsets(UIEdgeInsets i) {
        _contentInsets = i;
        setNeedsLayout();
    }
    UIEdgeInsets titleEdgeInsets() const { return _titleInsets; }
    void setTitleEdgeInsets(UIEdgeInsets i) {
        _titleInsets = i;
        setNeedsLayout();
    }
    UIEdgeInsets imageEdgeInsets() const { return _imageInsets; }
    void setImageEdgeInsets(UIEdgeInsets i) {
        _imageInsets = i;
        setNeedsLayout();
    }
    bool adjustsImageWhenHighlighted() const { return _adjustsImageWhenHighlighted; }
    void setAdjustsImageWhenHighlighted(bool a) { _adjustsImageWhenHighlighted = a; }
    bool adjustsImageWhenDisabled() const { return _adjustsImageWhenDisabled; }
    void setAdjustsImageWhenDisabled(bool a) { _adjustsImageWhenDisabled = a; }
    bool showsTouchWhenHighlighted() const { return _showsTouch; }
    void setShowsTouchWhenHighlighted(bool s) { _showsTouch = s; }
    bool reversesTitleShadowWhenHighlighted() const { return _reversesShadow; }
    void setReversesTitleShadowWhenHighlighted(bool r) { _reversesShadow = r; }

    CGRect contentRectForBounds(CGRect bounds) const;
    CGRect imageRectForContentRect(CGRect contentRect) const;
    CGRect titleRectForContentRect(CGRect contentRect) const;

    void layoutSubviews() override;
    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override { return sizeThatFits(CGSizeZero); }
    void tintColorDidChange() override { updateContent(); }
    // A tinted title takes the tint of the views it joins (a bar's back button).
    void didMoveToSuperview() override { updateContent(); }

    // The background image for the state under the title and image (which
    // are subviews; a custom button's image darkens while pressed and pales
    // while disabled).
    void drawRect(CGRect rect) override;
    // A pressed system button shows at a fifth of its opacity.
    CGFloat displayOpacity() const override;

protected:
    void stateDidChange() override;
    void updateContent();

private:
    template <typename T>
    static std::optional<T> lookup(const std::map<unsigned, T>& m, unsigned state);
    CGSize titleSize() const;
    CGSize imageSize() const;

    UIButtonType _type;
    std::map<unsigned, std::optional<std::string>> _titles;
    std::map<unsigned, std::optional<NSAttributedString>> _attributedTitles;
    std::map<unsigned, std::optional<UIColor>> _titleColors, _shadowColors;
    std::map<unsigned, std::shared_ptr<UIImage>> _images, _backgroundImages;
    std::shared_ptr<UILabel> _titleLabel;
    std::shared_ptr<UIImageView> _imageView;
    UIEdgeInsets _contentInsets, _titleInsets, _imageInsets;
    bool _adjustsImageWhenHighlighted = true, _adjustsImageWhenDisabled = true;
    bool _showsTouch = false, _reversesShadow = false;
};
