#pragma once
// The visible popover: a stretchable background bubble, an arrow pointing at
// an anchor rectangle, and the content view inside the bubble. The arrow
// direction and the bubble's place are chosen so that as much of the bubble
// as possible lies inside the display area; what sticks out is cut back.
#include <memory>
#include <string>

#include "UIKit/CGGeometry.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIPopoverArrowDirection.h"
#include "UIKit/UIView.h"

// The image names, margins, caps and arrow offsets that shape a container.
class ZQPopoverContainerViewProperties {
public:
    const std::string& bgImageName() const { return _bgImageName; }
    void setBgImageName(std::string v) { _bgImageName = std::move(v); }
    const std::string& upArrowImageName() const { return _upArrowImageName; }
    void setUpArrowImageName(std::string v) { _upArrowImageName = std::move(v); }
    const std::string& downArrowImageName() const { return _downArrowImageName; }
    void setDownArrowImageName(std::string v) { _downArrowImageName = std::move(v); }
    const std::string& leftArrowImageName() const { return _leftArrowImageName; }
    void setLeftArrowImageName(std::string v) { _leftArrowImageName = std::move(v); }
    const std::string& rightArrowImageName() const { return _rightArrowImageName; }
    void setRightArrowImageName(std::string v) { _rightArrowImageName = std::move(v); }

    CGFloat leftBgMargin() const { return _leftBgMargin; }
    void setLeftBgMargin(CGFloat v) { _leftBgMargin = v; }
    CGFloat rightBgMargin() const { return _rightBgMargin; }
    void setRightBgMargin(CGFloat v) { _rightBgMargin = v; }
    CGFloat topBgMargin() const { return _topBgMargin; }
    void setTopBgMargin(CGFloat v) { _topBgMargin = v; }
    CGFloat bottomBgMargin() const { return _bottomBgMargin; }
    void setBottomBgMargin(CGFloat v) { _bottomBgMargin = v; }
    CGFloat leftContentMargin() const { return _leftContentMargin; }
    void setLeftContentMargin(CGFloat v) { _leftContentMargin = v; }
    CGFloat rightContentMargin() const { return _rightContentMargin; }
    void setRightContentMargin(CGFloat v) { _rightContentMargin = v; }
    CGFloat topContentMargin() const { return _topContentMargin; }
    void setTopContentMargin(CGFloat v) { _topContentMargin = v; }
    CGFloat bottomContentMargin() const { return _bottomContentMargin; }
    void setBottomContentMargin(CGFloat v) { _bottomContentMargin = v; }
    long long topBgCapSize() const { return _topBgCapSize; }
    void setTopBgCapSize(long long v) { _topBgCapSize = v; }
    long long leftBgCapSize() const { return _leftBgCapSize; }
    void setLeftBgCapSize(long long v) { _leftBgCapSize = v; }
    CGFloat arrowMargin() const { return _arrowMargin; }
    void setArrowMargin(CGFloat v) { _arrowMargin = v; }
    CGFloat arrowTopOffset() const { return _arrowTopOffset; }
    void setArrowTopOffset(CGFloat v) { _arrowTopOffset = v; }
    CGFloat arrowBottomOffset() const { return _arrowBottomOffset; }
    void setArrowBottomOffset(CGFloat v) { _arrowBottomOffset = v; }
    CGFloat arrowXOffset() const { return _arrowXOffset; }
    void setArrowXOffset(CGFloat v) { _arrowXOffset = v; }

private:
    std::string _bgImageName, _upArrowImageName, _downArrowImageName, _leftArrowImageName, _rightArrowImageName;
    CGFloat _leftBgMargin = 0, _rightBgMargin = 0, _topBgMargin = 0, _bottomBgMargin = 0;
    CGFloat _leftContentMargin = 0, _rightContentMargin = 0, _topContentMargin = 0, _bottomContentMargin = 0;
    long long _topBgCapSize = 0, _leftBgCapSize = 0;
    CGFloat _arrowMargin = 0, _arrowTopOffset = 0, _arrowBottomOffset = 0, _arrowXOffset = 0;
};

class ZQPopoverContainerView : public UIView {
public:
    // Content size; anchor rectangle and display area in the presenting
    // view's coordinates; permitted-direction mask; appearance.
    ZQPopoverContainerView(CGSize size, CGRect anchorRect, CGRect displayArea, UIPopoverArrowDirection permitted,
                           std::shared_ptr<ZQPopoverContainerViewProperties> properties);

    void updatePositionWithAnchorRect(CGRect anchorRect, CGRect displayArea, UIPopoverArrowDirection permitted);

    const std::shared_ptr<UIView>& contentView() const { return _contentView; }
    void setContentView(std::shared_ptr<UIView> view);
    // UIPopoverArrowDirectionUnknown when no direction was permitted.
    UIPopoverArrowDirection arrowDirection() const { return _arrowDirection; }

    // Draws the bubble and then the arrow into the current graphics context.
    void drawRect(CGRect rect) override;
    // Only the content rectangle takes touches; the arrow and the bubble's
    // margins let them through to the view behind.
    bool pointInside(CGPoint p, UIEvent* event) const override;
    void touchesBegan(const UITouchSet&, UIEvent*) override {}
    void touchesMoved(const UITouchSet&, UIEvent*) override {}
    void touchesEnded(const UITouchSet&, UIEvent*) override {}
    void touchesCancelled(const UITouchSet&, UIEvent*) override {}

    static std::shared_ptr<UIImage> imageWithShadowForImage(std::shared_ptr<UIImage> image) { return image; }

    // The geometry, readable for drawing and tests.
    CGRect contentRect() const;
    CGSize contentSize() const { return contentRect().size; }
    CGRect arrowRect() const { return _arrowRect; }
    CGRect bgRect() const { return _bgRect; }
    CGPoint offset() const { return _offset; }
    CGPoint arrowOffset() const { return _arrowOffset; }
    CGSize correctedSize() const { return _correctedSize; }
    const std::shared_ptr<UIImage>& bgImage() const { return _bgImage; }
    const std::shared_ptr<UIImage>& arrowImage() const { return _arrowImage; }
    const std::shared_ptr<ZQPopoverContainerViewProperties>& properties() const { return _properties; }

private:
    void setProperties(std::shared_ptr<ZQPopoverContainerViewProperties> p) { _properties = std::move(p); }
    void determineGeometryForSize(CGSize size, CGRect anchorRect, CGRect displayArea,
                                  UIPopoverArrowDirection permitted);
    void initFrame();

    std::shared_ptr<UIImage> _bgImage;
    std::shared_ptr<UIImage> _arrowImage;
    std::shared_ptr<ZQPopoverContainerViewProperties> _properties;
    UIPopoverArrowDirection _arrowDirection = UIPopoverArrowDirectionUnknown;
    CGRect _arrowRect = CGRectZero;
    CGRect _bgRect = CGRectZero;
    CGPoint _offset = CGPointZero;
    CGPoint _arrowOffset = CGPointZero;
    CGSize _correctedSize = CGSizeZero;
    std::shared_ptr<UIView> _contentView;
};
