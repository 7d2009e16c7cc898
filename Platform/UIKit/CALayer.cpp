/*
 * Holds a layer's model values, its place in a tree of sublayers and its keyed animations. The
 * frame is derived from bounds, anchor point, position and transform, and setFrame works that
 * derivation backwards. Each parent owns its sublayers through shared_ptr, while each child keeps
 * only a raw pointer back to its parent; the insert and remove calls and the destructor keep both
 * sides in step. addAnimation stores a copy of the animation and schedules a main-run-loop timer
 * that ends it through stopAnimation. presentationLayer copies the model values and overlays each
 * property animation's value at the current clock time.
 */
#include "CALayer.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Clock.h"
#include "Foundation/NSRunLoop.h"

CALayer::CALayer() = default;

// Pending animation timers are left to fire: they hold the layer weakly and
// do nothing once it is gone (the run loop may already be gone at exit).
CALayer::~CALayer() {
    // Sublayers may outlive this layer if others still hold them, so their raw back pointers are
    // cleared before this layer is freed.
    for (auto& s : _sublayers) s->_superlayer = nullptr;
}

void CALayer::setBounds(CGRect b) {
    CGRect old = _bounds;
    _bounds = b;
    // geometryChanged receives the old bounds, and runs only when the value really differs.
    if (old != b) geometryChanged(old);
}

void CALayer::setPosition(CGPoint p) { _position = p; }
void CALayer::setAnchorPoint(CGPoint p) { _anchorPoint = p; }
void CALayer::setTransform(const CATransform3D& t) { _transform = t; }
void CALayer::setOpacity(float o) { _opacity = o; }
void CALayer::setBackgroundColor(std::optional<UIColor> c) { _backgroundColor = std::move(c); }

CGRect CALayer::frame() const {
    // This is the anchor in bounds units: bounds 100x50 with anchorPoint (0.5, 0.5) gives (50,
    // 25).
    CGPoint anchor{_bounds.size.width * _anchorPoint.x, _bounds.size.height * _anchorPoint.y};
    CGPoint corners[4] = {
        {0, 0}, {_bounds.size.width, 0}, {0, _bounds.size.height}, {_bounds.size.width, _bounds.size.height}};
    // The infinities make the first corner set all four extremes.
    CGFloat x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (auto c : corners) {
        // Corners are taken relative to the anchor, so the transform pivots about it. With the
        // identity transform and bounds 100x50, the corners span -50..50 by -25..25.
        CGPoint q = CATransform3DApplyToPoint(_transform, {c.x - anchor.x, c.y - anchor.y});
        x0 = std::min(x0, q.x);
        y0 = std::min(y0, q.y);
        x1 = std::max(x1, q.x);
        y1 = std::max(y1, q.y);
    }
    // Position is where the anchor lands in the superlayer, so the box is shifted by it: position
    // (200, 100) gives the frame (150, 75, 100, 50).
    return CGRectMake(_position.x + x0, _position.y + y0, x1 - x0, y1 - y0);
}

void CALayer::setFrame(CGRect f) {
    // Standardizing turns a negative width or height positive and moves the origin to match.
    f = CGRectStandardize(f);
    // With a non-identity transform the bounds are left alone and only the position moves.
    if (CATransform3DIsIdentity(_transform)) {
        CGRect b = _bounds;
        // Only the size comes from the frame; the bounds origin is kept.
        b.size = f.size;
        setBounds(b);
    }
    // The frame (10, 20, 100, 50) with anchor (0.5, 0.5) gives the position (60, 45).
    _position = {f.origin.x + f.size.width * _anchorPoint.x, f.origin.y + f.size.height * _anchorPoint.y};
}

void CALayer::setNeedsDisplayInRect(CGRect rect) {
    rect = CGRectStandardize(rect);
    // An empty rect marks nothing.
    if (CGRectIsEmpty(rect)) return;
    // The first mark records its rect, and later marks widen the union: (0,0,10,10) and then
    // (20,0,10,10) give (0,0,30,10). After setNeedsDisplay the part is empty while the flag is
    // set, so the mark stays whole.
    if (!_needsDisplay) {
        _needsDisplay = true;
        _needsDisplayPart = rect;
    } else if (_needsDisplayPart) {
        _needsDisplayPart = CGRectUnion(*_needsDisplayPart, rect);
    }
}

// This rebuilds an owning pointer from the raw one, so the parent must itself be held by a
// shared_ptr.
std::shared_ptr<CALayer> CALayer::superlayer() const { return _superlayer ? _superlayer->shared_from_this() : nullptr; }

void CALayer::addSublayer(std::shared_ptr<CALayer> layer) {
    insertSublayerAtIndex(std::move(layer), _sublayers.size());
}

void CALayer::insertSublayerAtIndex(std::shared_ptr<CALayer> layer, std::size_t index) {
    // A null layer, or this layer itself, is ignored.
    if (!layer || layer.get() == this) return;
    auto keep = layer;
    if (layer->_superlayer) {
        auto& sibs = layer->_superlayer->_sublayers;
        auto it = std::find(sibs.begin(), sibs.end(), layer);
        // When the layer moves forward within this same list, erasing it shifts later entries left
        // by one. For [A, B, C], moving A to index 2 lowers the index to 1, and erasing A leaves
        // [B, C], so the result is [B, A, C].
        if (layer->_superlayer == this && it != sibs.end() && static_cast<std::size_t>(it - sibs.begin()) < index)
            --index;
        if (it != sibs.end()) sibs.erase(it);
    }
    // An index past the end appends the layer.
    index = std::min(index, _sublayers.size());
    _sublayers.insert(_sublayers.begin() + static_cast<long>(index), layer);
    // The back pointer is raw; the vector entry above is the owner.
    layer->_superlayer = this;
}

void CALayer::insertSublayerAbove(std::shared_ptr<CALayer> layer, const CALayer* sibling) {
    auto it = std::find_if(_sublayers.begin(), _sublayers.end(), [&](auto& l) { return l.get() == sibling; });
    // If the sibling is not found, the layer goes on top.
    if (it == _sublayers.end()) return addSublayer(std::move(layer));
    // The +1 places the layer just after the sibling; insertSublayerAtIndex corrects the index if
    // the layer already sat earlier in this list.
    insertSublayerAtIndex(std::move(layer), static_cast<std::size_t>(it - _sublayers.begin()) + 1);
}

void CALayer::insertSublayerBelow(std::shared_ptr<CALayer> layer, const CALayer* sibling) {
    auto it = std::find_if(_sublayers.begin(), _sublayers.end(), [&](auto& l) { return l.get() == sibling; });
    // If the sibling is not found, the layer goes to the bottom.
    if (it == _sublayers.end()) return insertSublayerAtIndex(std::move(layer), 0);
    insertSublayerAtIndex(std::move(layer), static_cast<std::size_t>(it - _sublayers.begin()));
}

void CALayer::removeFromSuperlayer() {
    if (!_superlayer) return;
    // The parent's entry may be the last owner of this layer, so this reference keeps it alive
    // through the erase and the write below.
    auto keep = shared_from_this();
    auto& sibs = _superlayer->_sublayers;
    sibs.erase(std::remove_if(sibs.begin(), sibs.end(), [this](auto& l) { return l.get() == this; }), sibs.end());
    _superlayer = nullptr;
}

// ---- animations ------------------------------------------------------------

void CALayer::addAnimation(const std::shared_ptr<CAAnimation>& animation, const std::string& keyIn) {
    // A null animation is ignored.
    if (!animation) return;
    std::string key = keyIn;
    // The generated key uses the id this run is about to take: with _nextAnimationId at 3 the key
    // is "#anim3", and the run gets id 3.
    if (key.empty()) key = "#anim" + std::to_string(_nextAnimationId);
    // A run already under this key stops as unfinished, and its notice is posted before the new
    // run replaces it.
    if (_animations.count(key)) stopAnimation(key, false, true);
    Running r;
    r.animation = animation->copy();
    // The id tells this run apart from a later one under the same key, so a timer left from a
    // replaced run cannot stop its successor.
    r.id = _nextAnimationId++;
    double now = Clock::current().now();
    // A beginTime of zero or less starts the run now.
    r.begin = animation->beginTime > 0 ? animation->beginTime : now;
    double total = r.animation->activeDuration();
    // A non-finite duration gets no timer; the run stays until it is removed.
    if (std::isfinite(total)) {
        // The timer holds the layer weakly. If the layer is not owned by a shared_ptr, lock fails
        // and the callback does nothing.
        std::weak_ptr<CALayer> weak = weak_from_this();
        unsigned long long id = r.id;
        r.timer = NSRunLoop::mainRunLoop().schedule(NSDate(r.begin + total), [weak, key, id] {
            auto self = weak.lock();
            if (!self) return;
            auto it = self->_animations.find(key);
            if (it == self->_animations.end() || it->second.id != id) return;
            // The timer is zeroed so that stopAnimation does not cancel the timer that is firing
            // now.
            it->second.timer = 0;
            self->stopAnimation(key, true, false);
        });
    }
    // The map finds runs by key, and _animationOrder keeps the order in which they were added,
    // which presentationLayer follows.
    _animations[key] = r;
    _animationOrder.push_back(key);
    if (auto d = r.animation->delegate.lock()) {
        auto anim = r.animation;
        // The start notice is posted and arrives later on the run loop, not during this call.
        NSRunLoop::mainRunLoop().post([d, anim] { d->animationDidStart(*anim); });
    }
}

void CALayer::stopAnimation(const std::string& key, bool finished, bool post) {
    auto it = _animations.find(key);
    if (it == _animations.end()) return;
    // Running is copied because the erase below invalidates it.
    Running r = it->second;
    // A timer of 0 means none is pending.
    if (r.timer) NSRunLoop::mainRunLoop().cancel(r.timer);
    bool alreadyStopped = r.finished;
    // A stopped or removed-on-completion run is erased. A run that finished otherwise stays with
    // finished set, so presentationLayer can keep applying it with forward fill.
    if (!finished || r.animation->removedOnCompletion) {
        _animations.erase(it);
        _animationOrder.erase(std::remove(_animationOrder.begin(), _animationOrder.end(), key), _animationOrder.end());
    } else {
        it->second.finished = true;
        it->second.timer = 0;
    }
    // A frozen run that is later removed does not notify a second time.
    if (alreadyStopped) return;
    auto anim = r.animation;
    // The lambda holds the animation by shared_ptr, so delivery still works after the entry is
    // erased.
    auto deliver = [anim, finished] {
        if (auto d = anim->delegate.lock()) d->animationDidStop(*anim, finished);
        if (anim->didStop) anim->didStop(finished);
    };
    // The timer path passes post = false and delivers at once; the other paths defer delivery to
    // the main run loop.
    if (post)
        NSRunLoop::mainRunLoop().post(deliver);
    else
        deliver();
}

std::shared_ptr<CAAnimation> CALayer::animationForKey(const std::string& key) const {
    auto it = _animations.find(key);
    // This returns the stored copy, not the object passed to addAnimation.
    return it == _animations.end() ? nullptr : it->second.animation;
}

// The keys come in the order they were added.
std::vector<std::string> CALayer::animationKeys() const { return _animationOrder; }

void CALayer::removeAnimationForKey(const std::string& key) { stopAnimation(key, false, true); }

bool CALayer::hasRunningAnimations() const {
    // Finished runs that are kept for fill do not count.
    return std::any_of(_animations.begin(), _animations.end(), [](const auto& kv) { return !kv.second.finished; });
}

void CALayer::removeAllAnimations() {
    // The keys are copied first, because stopAnimation edits _animationOrder during the loop.
    auto keys = _animationOrder;
    for (const auto& k : keys) stopAnimation(k, false, true);
}

// ---- key paths -------------------------------------------------------------

std::optional<CAAnimationValue> CALayer::valueForKeyPath(const std::string& k) const {
    // Opacity is widened to double because setValueForKeyPath reads numbers only from the double
    // alternative.
    if (k == "opacity") return static_cast<double>(_opacity);
    if (k == "position") return _position;
    if (k == "position.x") return _position.x;
    if (k == "position.y") return _position.y;
    if (k == "bounds") return _bounds;
    if (k == "bounds.size") return _bounds.size;
    if (k == "bounds.origin") return _bounds.origin;
    if (k == "anchorPoint") return _anchorPoint;
    if (k == "zPosition") return _zPosition;
    if (k == "transform") return _transform;
    // A z rotation by θ puts cos θ in m11 and sin θ in m12: for 90°, m11 = 0 and m12 = 1, so atan2
    // gives π/2.
    if (k == "transform.rotation" || k == "transform.rotation.z") return std::atan2(_transform.m12, _transform.m11);
    // Scale is the length of the first row, which is unaffected by rotation.
    if (k == "transform.scale" || k == "transform.scale.x") return std::hypot(_transform.m11, _transform.m12);
    if (k == "transform.scale.y") return std::hypot(_transform.m21, _transform.m22);
    if (k == "transform.translation.x") return _transform.m41;
    if (k == "transform.translation.y") return _transform.m42;
    // A missing background reads as the clear color, so there is always a value.
    if (k == "backgroundColor") return _backgroundColor.value_or(UIColor::clearColor());
    if (k == "cornerRadius") return _cornerRadius;
    if (k == "borderWidth") return _borderWidth;
    if (k == "shadowOpacity") return static_cast<double>(_shadowOpacity);
    if (k == "shadowRadius") return _shadowRadius;
    if (k == "shadowOffset") return _shadowOffset;
    // Unknown key paths give nothing.
    return std::nullopt;
}

void CALayer::setValueForKeyPath(const CAAnimationValue& v, const std::string& k) {
    // Numeric keys read only the double alternative; any other alternative yields 0.0. The
    // composite keys check their type and ignore a mismatch.
    auto d = [&]() { return std::holds_alternative<double>(v) ? std::get<double>(v) : 0.0; };
    // Fields are written directly, so setting bounds skips geometryChanged. Rotation and scale
    // replace the whole transform, whereas the translation keys edit a single entry.
    if (k == "opacity")
        _opacity = static_cast<float>(d());
    else if (k == "position" && std::holds_alternative<CGPoint>(v))
        _position = std::get<CGPoint>(v);
    else if (k == "position.x")
        _position.x = d();
    else if (k == "position.y")
        _position.y = d();
    else if (k == "bounds" && std::holds_alternative<CGRect>(v))
        _bounds = std::get<CGRect>(v);
    else if (k == "bounds.size" && std::holds_alternative<CGSize>(v))
        _bounds.size = std::get<CGSize>(v);
    else if (k == "bounds.origin" && std::holds_alternative<CGPoint>(v))
        _bounds.origin = std::get<CGPoint>(v);
    else if (k == "anchorPoint" && std::holds_alternative<CGPoint>(v))
        _anchorPoint = std::get<CGPoint>(v);
    else if (k == "zPosition")
        _zPosition = d();
    else if (k == "transform" && std::holds_alternative<CATransform3D>(v))
        _transform = std::get<CATransform3D>(v);
    else if (k == "transform.rotation" || k == "transform.rotation.z")
        _transform = CATransform3DMakeRotation(d(), 0, 0, 1);
    else if (k == "transform.scale")
        _transform = CATransform3DMakeScale(d(), d(), 1);
    else if (k == "transform.translation.x")
        _transform.m41 = d();
    else if (k == "transform.translation.y")
        _transform.m42 = d();
    else if (k == "backgroundColor" && std::holds_alternative<UIColor>(v))
        _backgroundColor = std::get<UIColor>(v);
    else if (k == "cornerRadius")
        _cornerRadius = d();
    else if (k == "borderWidth")
        _borderWidth = d();
    else if (k == "shadowOpacity")
        _shadowOpacity = static_cast<float>(d());
    else if (k == "shadowRadius")
        _shadowRadius = d();
    else if (k == "shadowOffset" && std::holds_alternative<CGSize>(v))
        _shadowOffset = std::get<CGSize>(v);
}

// The geometry and look are copied, but not the sublayers, superlayer, mask, view, display marks
// or animations.
void CALayer::copyModelInto(CALayer& o) const {
    o._bounds = _bounds;
    o._position = _position;
    o._anchorPoint = _anchorPoint;
    o._zPosition = _zPosition;
    o._transform = _transform;
    o._opacity = _opacity;
    o._hidden = _hidden;
    o._masksToBounds = _masksToBounds;
    o._opaque = _opaque;
    o._backgroundColor = _backgroundColor;
    o._cornerRadius = _cornerRadius;
    o._borderWidth = _borderWidth;
    o._borderColor = _borderColor;
    o._shadowColor = _shadowColor;
    o._shadowOffset = _shadowOffset;
    o._shadowOpacity = _shadowOpacity;
    o._shadowRadius = _shadowRadius;
    o._shadowPath = _shadowPath;
    o._shouldRasterize = _shouldRasterize;
    o._rasterizationScale = _rasterizationScale;
    o._contentsScale = _contentsScale;
    o._contents = _contents;
    o._contentsGravity = _contentsGravity;
    o._backgroundFilters = _backgroundFilters;
    o._filters = _filters;
    o._name = _name;
}

std::shared_ptr<CALayer> CALayer::presentationLayer() const {
    // The result is a fresh layer with no parent.
    auto p = std::make_shared<CALayer>();
    copyModelInto(*p);
    double now = Clock::current().now();
    // Runs apply in the order they were added, so a later run on the same key path overwrites an
    // earlier one.
    for (const auto& key : _animationOrder) {
        const Running& r = _animations.at(key);
        // Only property animations carry a key path and a value; the others are skipped.
        auto* prop = dynamic_cast<CAPropertyAnimation*>(r.animation.get());
        if (!prop) continue;
        double elapsed = now - r.begin;
        bool fillsForward = r.animation->fillMode == kCAFillModeForwards || r.animation->fillMode == kCAFillModeBoth;
        bool fillsBackward = r.animation->fillMode == kCAFillModeBackwards || r.animation->fillMode == kCAFillModeBoth;
        // Before its begin time a run applies only with backward fill, and then elapsed is
        // negative.
        if (elapsed < 0 && !fillsBackward) continue;
        // A finished run applies only with forward fill.
        if (r.finished && !fillsForward) continue;
        double progress = r.animation->progressAt(elapsed);
        // The base value comes from this layer's model, not from what an earlier run wrote into p.
        auto v = prop->valueAt(progress, valueForKeyPath(prop->keyPath));
        // A run that yields no value leaves the model value in place.
        if (v) p->setValueForKeyPath(*v, prop->keyPath);
    }
    return p;
}
