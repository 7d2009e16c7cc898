#pragma once
// 4x4 layer transforms as Core Animation defines them: row vectors, so a
// point (x, y, z, 1) maps to p * M; m34 holds the perspective entry.
// CATransform3DConcat(a, b) applies a first, then b.
#include <optional>

#include "CGAffineTransform.h"

struct CATransform3D {
    CGFloat m11 = 1, m12 = 0, m13 = 0, m14 = 0;
    CGFloat m21 = 0, m22 = 1, m23 = 0, m24 = 0;
    CGFloat m31 = 0, m32 = 0, m33 = 1, m34 = 0;
    CGFloat m41 = 0, m42 = 0, m43 = 0, m44 = 1;
    bool operator==(const CATransform3D&) const = default;
};

inline constexpr CATransform3D CATransform3DIdentity{};

bool CATransform3DIsIdentity(const CATransform3D& t);
bool CATransform3DEqualToTransform(const CATransform3D& a, const CATransform3D& b);
CATransform3D CATransform3DMakeTranslation(CGFloat tx, CGFloat ty, CGFloat tz);
CATransform3D CATransform3DMakeScale(CGFloat sx, CGFloat sy, CGFloat sz);
// Rotation by angle radians about the axis (x, y, z); identity for a zero axis.
CATransform3D CATransform3DMakeRotation(CGFloat angle, CGFloat x, CGFloat y, CGFloat z);
CATransform3D CATransform3DConcat(const CATransform3D& a, const CATransform3D& b);
// The operation is applied before t, as Core Animation does.
CATransform3D CATransform3DTranslate(const CATransform3D& t, CGFloat tx, CGFloat ty, CGFloat tz);
CATransform3D CATransform3DScale(const CATransform3D& t, CGFloat sx, CGFloat sy, CGFloat sz);
CATransform3D CATransform3DRotate(const CATransform3D& t, CGFloat angle, CGFloat x, CGFloat y, CGFloat z);
CATransform3D CATransform3DInvert(const CATransform3D& t);  // t itself when singular

bool CATransform3DIsAffine(const CATransform3D& t);
CATransform3D CATransform3DMakeAffineTransform(const CGAffineTransform& t);
CGAffineTransform CATransform3DGetAffineTransform(const CATransform3D& t);

// Projects a point of the z = 0 plane (perspective divide included).
CGPoint CATransform3DApplyToPoint(const CATransform3D& t, CGPoint p);
// The point of the z = 0 plane that projects onto p; nothing when the
// plane is seen edge-on.
std::optional<CGPoint> CATransform3DUnprojectPoint(const CATransform3D& t, CGPoint p);
