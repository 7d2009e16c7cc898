#pragma once
// A layer: the geometry (bounds, position, anchor point, 3D transform),
// the look (opacity, background, corner radius, border, shadow, filters,
// rasterisation) and the running animations of one view or of a free
// layer. A view's layer carries the view's geometry; the view forwards.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CAAnimation.h"
#include "CAFilter.h"
#include "CGGeometry.h"
#include "CGPath.h"

class UIView;
class UIImage;

class CALayer : public std::enable_shared_from_this<CALayer> {
public:
    CALayer();
    virtual ~CALayer();
    CALayer(const CALayer&) = delete;
    CALayer& operator=(const CALayer&) = delete;

    static std::shared_ptr<CALayer> layer() { return std::make_shared<CALayer>(); }

    // Geometry.
    CGRect bounds() const { return _bounds; }
    void setBounds(CGRect b);
    CGPoint position() const { return _position; }
    void setPosition(CGPoint p);
    CGPoint anchorPoint() const { return _anchorPoint; }
    // Keeps the position, so the frame moves, as Core Animation does.
    void setAnchorPoint(CGPoint p);
    CGFloat zPosition() const { return _zPosition; }
    void setZPosition(CGFloat z) { _zPosition = z; }
    const CATransform3D& transform() const { return _transform; }
    void setTransform(const CATransform3D& t);
    CGAffineTransform affineTransform() const { return CATransform3DGetAffineTransform(_transform); }
    void setAffineTransform(const CGAffineTransform& t) { setTransform(CATransform3DMakeAffineTransform(t)); }
    // The bounding box of the transformed bounds in the superlayer.
    CGRect frame() const;
    void setFrame(CGRect f);

    // Look.
    float opacity() const { return _opacity; }
    void setOpacity(float o);
    bool isHidden() const { return _hidden; }
    void setHidden(bool h) { _hidden = h; }
    bool masksToBounds() const { return _masksToBounds; }
    void setMasksToBounds(bool m) { _masksToBounds = m; }
    bool isOpaque() const { return _opaque; }
    void setOpaque(bool o) { _opaque = o; }
    const std::optional<UIColor>& backgroundColor() const { return _backgroundColor; }
    void setBackgroundColor(std::optional<UIColor> c);
    CGFloat cornerRadius() const { return _cornerRadius; }
    void setCornerRadius(CGFloat r) { _cornerRadius = r; }
    CGFloat borderWidth() const { return _borderWidth; }
    void setBorderWidth(CGFloat w) { _borderWidth = w; }
    UIColor borderColor() const { return _borderColor; }
    void setBorderColor(UIColor c) { _borderColor = c; }
    UIColor shadowColor() const { return _shadowColor; }
    void setShadowColor(UIColor c) { _shadowColor = c; }
    CGSize shadowOffset() const { return _shadowOffset; }
    void setShadowOffset(CGSize s) { _shadowOffset = s; }
    float shadowOpacity() const { return _shadowOpacity; }
    void setShadowOpacity(float o) { _shadowOpacity = o; }
    CGFloat shadowRadius() const { return _shadowRadius; }
    void setShadowRadius(CGFloat r) { _shadowRadius = r; }
    // The shadow's shape in the layer's coordinates instead of its bounds;
    // the renderer casts it from the path's bounding box.
    const CGPathRef& shadowPath() const { return _shadowPath; }
    void setShadowPath(CGPathRef p) { _shadowPath = std::move(p); }
    bool shouldRasterize() const { return _shouldRasterize; }
    void setShouldRasterize(bool r) { _shouldRasterize = r; }
    CGFloat rasterizationScale() const { return _rasterizationScale; }
    void setRasterizationScale(CGFloat s) { _rasterizationScale = s; }
    CGFloat contentsScale() const { return _contentsScale; }
    void setContentsScale(CGFloat s) { _contentsScale = s; }
    const std::shared_ptr<UIImage>& contents() const { return _contents; }
    void setContents(std::shared_ptr<UIImage> image) { _contents = std::move(image); }
    const std::string& contentsGravity() const { return _contentsGravity; }
    void setContentsGravity(std::string g) { _contentsGravity = std::move(g); }
    const std::vector<std::shared_ptr<CAFilter>>& backgroundFilters() const { return _backgroundFilters; }
    void setBackgroundFilters(std::vector<std::shared_ptr<CAFilter>> f) { _backgroundFilters = std::move(f); }
    const std::vector<std::shared_ptr<CAFilter>>& filters() const { return _filters; }
    void setFilters(std::vector<std::shared_ptr<CAFilter>> f) { _filters = std::move(f); }
    const std::string& name() const { return _name; }
    void setName(std::string n) { _name = std::move(n); }
    const std::shared_ptr<CALayer>& mask() const { return _mask; }
    void setMask(std::shared_ptr<CALayer> m) { _mask = std::move(m); }
    bool needsDisplay() const { return _needsDisplay; }
    void setNeedsDisplay() {
        _needsDisplay = true;
        _needsDisplayPart.reset();
    }
    // Marks only rect (bounds coordinates); marks add up until the next drawing.
    void setNeedsDisplayInRect(CGRect rect);
    // The part marked while only parts were; nothing when the whole layer is.
    const std::optional<CGRect>& needsDisplayPart() const { return _needsDisplayPart; }
    void displayIfNeeded() {
        _needsDisplay = false;
        _needsDisplayPart.reset();
    }

    // The layer tree.
    std::shared_ptr<CALayer> superlayer() const;
    const std::vector<std::shared_ptr<CALayer>>& sublayers() const { return _sublayers; }
    void addSublayer(std::shared_ptr<CALayer> layer);
    void insertSublayerAtIndex(std::shared_ptr<CALayer> layer, std::size_t index);
    void insertSublayerAbove(std::shared_ptr<CALayer> layer, const CALayer* sibling);
    void insertSublayerBelow(std::shared_ptr<CALayer> layer, const CALayer* sibling);
    void removeFromSuperlayer();

    // The view this layer backs, if any.
    UIView* delegate() const { return _view; }
    void setDelegate(UIView* view) { _view = view; }

    // Animations. addAnimation copies the animation; a key already in use
    // is replaced (its animation stops with finished = false). An empty
    // key makes a unique one.
    void addAnimation(const std::shared_ptr<CAAnimation>& animation, const std::string& key = "");
    std::shared_ptr<CAAnimation> animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    // Whether any animation is attached (a finished one may still hold its
    // value), and whether one still changes over time.
    bool hasAnimations() const { return !_animations.empty(); }
    bool hasRunningAnimations() const;

    // A copy with the animated values of this moment (on the clock).
    std::shared_ptr<CALayer> presentationLayer() const;
    // Values by key path ("opacity", "position", "transform.rotation"...).
    std::optional<CAAnimationValue> valueForKeyPath(const std::string& keyPath) const;
    void setValueForKeyPath(const CAAnimationValue& value, const std::string& keyPath);

protected:
    virtual void geometryChanged(CGRect /*oldBounds*/) {}

private:
    struct Running {
        std::shared_ptr<CAAnimation> animation;
        double begin = 0;
        unsigned long long timer = 0;
        unsigned long long id = 0;
        bool finished = false;
    };
    void stopAnimation(const std::string& key, bool finished, bool post);
    void copyModelInto(CALayer& other) const;

    CGRect _bounds;
    CGPoint _position;
    CGPoint _anchorPoint{0.5, 0.5};
    CGFloat _zPosition = 0;
    CATransform3D _transform;
    float _opacity = 1;
    bool _hidden = false, _masksToBounds = false, _opaque = false;
    std::optional<UIColor> _backgroundColor;
    CGFloat _cornerRadius = 0, _borderWidth = 0;
    UIColor _borderColor = UIColor::blackColor();
    UIColor _shadowColor = UIColor::blackColor();
    CGSize _shadowOffset{0, -3};
    float _shadowOpacity = 0;
    CGFloat _shadowRadius = 3;
    CGPathRef _shadowPath;
    bool _shouldRasterize = false;
    CGFloat _rasterizationScale = 1, _contentsScale = 1;
    std::shared_ptr<UIImage> _contents;
    std::string _contentsGravity = "resize";
    std::vector<std::shared_ptr<CAFilter>> _backgroundFilters, _filters;
    std::string _name;
    std::shared_ptr<CALayer> _mask;
    bool _needsDisplay = false;
    std::optional<CGRect> _needsDisplayPart;

    CALayer* _superlayer = nullptr;
    std::vector<std::shared_ptr<CALayer>> _sublayers;
    UIView* _view = nullptr;

    std::map<std::string, Running> _animations;
    std::vector<std::string> _animationOrder;
    unsigned long long _nextAnimationId = 1;
};
