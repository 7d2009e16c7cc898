/*
 * Lays out and draws a popover bubble. The constructor and updatePositionWithAnchorRect run
 * determineGeometryForSize, which picks the arrow direction, the bubble offset, the background
 * rectangle and the arrow rectangle. Both then run initFrame, which sets the view's frame and
 * shifts both rectangles into the view's own coordinates. contentRect derives the content view's
 * place from the shifted background rectangle. drawRect paints the background and then the arrow.
 * pointInside limits touches to the content rectangle.
 */
#include "External/Popover/ZQPopoverContainerView.h"

#include <algorithm>

#include "UIKit/CGContext.h"

ZQPopoverContainerView::ZQPopoverContainerView(CGSize size, CGRect anchorRect, CGRect displayArea,
                                               UIPopoverArrowDirection permitted,
                                               std::shared_ptr<ZQPopoverContainerViewProperties> properties)
    : UIView(CGRectZero) {
    // Properties must be in place first, since the geometry reads margins and image names from
    // them.
    setProperties(properties ? std::move(properties) : std::make_shared<ZQPopoverContainerViewProperties>());
    // The given size is kept unchanged, so repositioning lays out the same size again.
    _correctedSize = size;
    determineGeometryForSize(_correctedSize, anchorRect, displayArea, permitted);
    initFrame();
    setBackgroundColor(UIColor::clearColor());
    // When the background image is not found, _bgImage stays empty and drawRect draws only the
    // arrow.
    if (auto image = UIImage::imageNamed(_properties->bgImageName()))
        _bgImage = image->stretchableImageWithLeftCapWidth(static_cast<long>(_properties->leftBgCapSize()),
                                                           static_cast<long>(_properties->topBgCapSize()));
    setClipsToBounds(true);
    setUserInteractionEnabled(true);
}

void ZQPopoverContainerView::updatePositionWithAnchorRect(CGRect anchorRect, CGRect displayArea,
                                                          UIPopoverArrowDirection permitted) {
    determineGeometryForSize(_correctedSize, anchorRect, displayArea, permitted);
    initFrame();
}

void ZQPopoverContainerView::setContentView(std::shared_ptr<UIView> view) {
    if (view == _contentView) return;
    _contentView = std::move(view);
    if (!_contentView) return;
    // The content view is placed inside the bubble's margins as computed by the geometry above.
    _contentView->setFrame(contentRect());
    addSubview(_contentView);
}

// Background size minus the background and content margins, placed past the arrow offset. For a
// 200 x 100 bubble with every background margin 10 and every content margin 5, the origin is (15,
// 15) plus the arrow offset, and the size is 170 x 70.
CGRect ZQPopoverContainerView::contentRect() const {
    const auto& p = *_properties;
    return CGRectMake(
        p.leftBgMargin() + p.leftContentMargin() + _arrowOffset.x,
        p.topBgMargin() + p.topContentMargin() + _arrowOffset.y,
        _bgRect.size.width - p.leftBgMargin() - p.rightBgMargin() - p.leftContentMargin() - p.rightContentMargin(),
        _bgRect.size.height - p.topBgMargin() - p.bottomBgMargin() - p.topContentMargin() - p.bottomContentMargin());
}

void ZQPopoverContainerView::drawRect(CGRect) {
    if (_bgImage) _bgImage->drawInRect(_bgRect, kCGBlendModeNormal, 1);
    if (_arrowImage) _arrowImage->drawInRect(_arrowRect, kCGBlendModeNormal, 1);
}

bool ZQPopoverContainerView::pointInside(CGPoint p, UIEvent*) const { return CGRectContainsPoint(contentRect(), p); }

// Every permitted direction is tried in the order up, down, left, right. Margins are clamped to
// zero below, so the first permitted candidate always passes the test against the zero starting
// bests. A later one replaces it only when neither its visible area nor its smallest margin is
// lower. With equal scores, the later direction wins.
void ZQPopoverContainerView::determineGeometryForSize(CGSize size, CGRect anchor, CGRect area,
                                                      UIPopoverArrowDirection permitted) {
    const auto& p = *_properties;
    _offset = CGPointZero;
    _bgRect = CGRectZero;
    _arrowRect = CGRectZero;
    _arrowDirection = UIPopoverArrowDirectionUnknown;
    CGFloat bestArea = 0, bestMargin = 0;

    // An empty name skips the lookup. Each image is loaded once per call, not once per direction
    // tried.
    auto load = [](const std::string& name) { return name.empty() ? nullptr : UIImage::imageNamed(name); };
    auto upImage = load(p.upArrowImageName()), downImage = load(p.downArrowImageName());
    auto leftImage = load(p.leftArrowImageName()), rightImage = load(p.rightArrowImageName());
    auto imageFor = [&](UIPopoverArrowDirection d) {
        switch (d) {
            case UIPopoverArrowDirectionUp:
                return upImage;
            case UIPopoverArrowDirectionDown:
                return downImage;
            case UIPopoverArrowDirectionLeft:
                return leftImage;
            case UIPopoverArrowDirectionRight:
                return rightImage;
            default:
                return std::shared_ptr<UIImage>();
        }
    };

    const CGFloat W = size.width, H = size.height;
    for (UIPopoverArrowDirection d : {UIPopoverArrowDirectionUp, UIPopoverArrowDirectionDown,
                                      UIPopoverArrowDirectionLeft, UIPopoverArrowDirectionRight}) {
        if (!(permitted & d)) continue;
        auto image = imageFor(d);
        const CGSize imageSize = image ? image->size() : CGSizeZero;
        const CGFloat iw = imageSize.width, ih = imageSize.height;

        CGPoint point{}, o{};
        CGFloat ax = 0, ay = 0;
        switch (d) {
            case UIPopoverArrowDirectionUp:
                // The arrow sits at the bubble's horizontal middle, above its top margin. The
                // offset puts the arrow's centre on the anchor's bottom-middle point. For an
                // anchor (100, 50, 40, 20), W = 200 and iw = 20, the point is (120, 70), ax is 90
                // and o.x is 120 - 90 - 10 = 20.
                point = {CGRectGetMidX(anchor), CGRectGetMaxY(anchor)};
                ax = W / 2 - iw / 2;
                ay = p.topBgMargin() - ih + p.arrowTopOffset();
                o = {point.x - ax - iw / 2, point.y - ay};
                break;
            case UIPopoverArrowDirectionDown:
                point = {CGRectGetMidX(anchor), CGRectGetMinY(anchor)};
                ax = W / 2 - iw / 2;
                ay = H - p.bottomBgMargin() - p.arrowBottomOffset();
                // Subtracting ih makes the arrow's lower edge touch the anchor's top.
                o = {point.x - ax - iw / 2, point.y - ay - ih};
                break;
            case UIPopoverArrowDirectionLeft:
                point = {CGRectGetMaxX(anchor), CGRectGetMidY(anchor)};
                ax = p.leftBgMargin() - iw;
                ay = H / 2 - ih / 2;
                o = {point.x - ax, point.y - ay - ih / 2};
                break;
            default:
                point = {CGRectGetMinX(anchor), CGRectGetMidY(anchor)};
                ax = W - p.rightBgMargin();
                ay = H / 2 - iw / 2;
                o = {point.x - ax - iw, point.y - ay - ih / 2};
                break;
        }
        CGRect b = CGRectMake(0, 0, W, H);
        CGRect arrow;

        // Slide the bubble inside the display area's edges, keeping the arrow on the anchor.
        if (d == UIPopoverArrowDirectionUp || d == UIPopoverArrowDirectionDown) {
            // Moving the bubble changes the arrow's offset within it by the same amount, so the
            // arrow stays over the anchor. For o.x = -30 with the area starting at 0, o.x becomes
            // 0 and ax drops by 30.
            if (o.x < CGRectGetMinX(area)) {
                ax += o.x - CGRectGetMinX(area);
                o.x = CGRectGetMinX(area);
            } else if (o.x + W > CGRectGetMaxX(area)) {
                ax += o.x + W - CGRectGetMaxX(area);
                o.x = CGRectGetMaxX(area) - W;
            }
            // The arrow is then kept between the bubble's margins plus arrowMargin. When this
            // clamp bites, the arrow no longer lines up with the anchor point.
            ax = std::max(ax, p.leftBgMargin() + p.arrowMargin());
            ax = std::min(ax, W - p.rightBgMargin() - p.arrowMargin() - iw);
            arrow = CGRectMake(d == UIPopoverArrowDirectionUp ? ax + p.arrowXOffset() : ax, ay, iw, ih);
        } else {
            if (o.y < CGRectGetMinY(area)) {
                ay += o.y - CGRectGetMinY(area);
                o.y = CGRectGetMinY(area);
            } else if (o.y + H > CGRectGetMaxY(area)) {
                ay += o.y + H - CGRectGetMaxY(area);
                o.y = CGRectGetMaxY(area) - H;
            }
            ay = std::max(ay, p.topBgMargin() + p.arrowMargin());
            ay = std::min(ay, H - p.bottomBgMargin() - p.arrowMargin() - ih);
            arrow = CGRectMake(ax, ay, iw, ih);
        }

        // Cut back whatever still sticks out of the display area.
        CGRect f = CGRectOffset(b, o.x, o.y);
        CGFloat leftMargin = CGRectGetMinX(f) - CGRectGetMinX(area);
        CGFloat rightMargin = CGRectGetMaxX(area) - CGRectGetMaxX(f);
        CGFloat topMargin = CGRectGetMinY(f) - CGRectGetMinY(area);
        CGFloat bottomMargin = CGRectGetMaxY(area) - CGRectGetMaxY(f);
        // Only a cut on the left or top moves the origin. After any cut, the arrow on that edge is
        // re-placed against the new edge of b.
        if (leftMargin < 0) {
            o.x -= leftMargin;
            b.size.width += leftMargin;
            leftMargin = 0;
            if (d == UIPopoverArrowDirectionRight) arrow.origin.x = CGRectGetMaxX(b) - p.rightBgMargin();
        }
        if (rightMargin < 0) {
            b.size.width += rightMargin;
            rightMargin = 0;
            if (d == UIPopoverArrowDirectionLeft) arrow.origin.x = CGRectGetMinX(b) - iw + p.leftBgMargin();
        }
        if (topMargin < 0) {
            o.y -= topMargin;
            b.size.height += topMargin;
            topMargin = 0;
            if (d == UIPopoverArrowDirectionDown) arrow.origin.y = CGRectGetMaxY(b) - p.bottomBgMargin();
        }
        if (bottomMargin < 0) {
            b.size.height += bottomMargin;
            bottomMargin = 0;
            if (d == UIPopoverArrowDirectionUp) arrow.origin.y = CGRectGetMinY(b) - ih + p.topBgMargin();
        }

        // A bubble cut back to nothing (or less) covers no area.
        CGFloat visible = 0;
        // A width or height of zero or less counts as no visible area, whatever the intersection
        // gives.
        if (b.size.width > 0 && b.size.height > 0) {
            CGRect shown = CGRectIntersection(area, CGRectOffset(b, o.x, o.y));
            if (!CGRectIsNull(shown)) visible = shown.size.width * shown.size.height;
        }
        // This is the smallest gap left between the bubble and the area's edges, never negative
        // after the cuts above.
        CGFloat margin = std::min({leftMargin, rightMargin, topMargin, bottomMargin});
        if (visible >= bestArea && margin >= bestMargin) {
            bestArea = visible;
            bestMargin = margin;
            _offset = o;
            _bgRect = b;
            _arrowRect = arrow;
            _arrowDirection = d;
        }
    }
    _arrowImage = _arrowDirection == UIPopoverArrowDirectionUnknown ? nullptr : imageFor(_arrowDirection);
}

// An arrow above or left of the bubble has a negative origin. _arrowOffset shifts both rectangles
// so that nothing lies at a negative coordinate, and the frame takes the union's origin. For an up
// arrow at y = -10, the background moves to y = 10 and the arrow to y = 0. Call this exactly once
// after each determineGeometryForSize: a second call would find no negative origin, reset
// _arrowOffset to zero and leave contentRect without the shift.
void ZQPopoverContainerView::initFrame() {
    CGRect frame = CGRectOffset(CGRectUnion(_bgRect, _arrowRect), _offset.x, _offset.y);
    _arrowOffset = CGPointMake(std::max<CGFloat>(0, -_arrowRect.origin.x), std::max<CGFloat>(0, -_arrowRect.origin.y));
    _bgRect = CGRectOffset(_bgRect, _arrowOffset.x, _arrowOffset.y);
    _arrowRect = CGRectOffset(_arrowRect, _arrowOffset.x, _arrowOffset.y);
    setFrame(frame);
}
