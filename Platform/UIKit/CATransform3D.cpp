/*
 * Builds, multiplies, inverts and converts 4x4 transforms in row-vector form, and projects and
 * unprojects points of the z = 0 plane. Concat and Invert copy the fields into a plain 4x4 array
 * and back through toArray and fromArray, whose row-major order matches m11..m44.
 */
#include "CATransform3D.h"

#include <cmath>

namespace {
using M = CGFloat[4][4];
// The layout is row-major: v[13] is m42 and lands in m[3][1].
void toArray(const CATransform3D& t, M m) {
    const CGFloat v[16] = {t.m11, t.m12, t.m13, t.m14, t.m21, t.m22, t.m23, t.m24,
                           t.m31, t.m32, t.m33, t.m34, t.m41, t.m42, t.m43, t.m44};
    for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = v[i];
}
CATransform3D fromArray(const M m) {
    return {m[0][0], m[0][1], m[0][2], m[0][3], m[1][0], m[1][1], m[1][2], m[1][3],
            m[2][0], m[2][1], m[2][2], m[2][3], m[3][0], m[3][1], m[3][2], m[3][3]};
}
}  // namespace

bool CATransform3DIsIdentity(const CATransform3D& t) { return t == CATransform3DIdentity; }
bool CATransform3DEqualToTransform(const CATransform3D& a, const CATransform3D& b) { return a == b; }

// With row vectors, the translation sits in the bottom row: (x, y, z, 1) * M adds (tx, ty, tz).
CATransform3D CATransform3DMakeTranslation(CGFloat tx, CGFloat ty, CGFloat tz) {
    CATransform3D t;
    t.m41 = tx;
    t.m42 = ty;
    t.m43 = tz;
    return t;
}
CATransform3D CATransform3DMakeScale(CGFloat sx, CGFloat sy, CGFloat sz) {
    CATransform3D t;
    t.m11 = sx;
    t.m22 = sy;
    t.m33 = sz;
    return t;
}
CATransform3D CATransform3DMakeRotation(CGFloat angle, CGFloat x, CGFloat y, CGFloat z) {
    CGFloat len = std::sqrt(x * x + y * y + z * z);
    // A zero-length axis returns the identity instead of dividing by zero.
    if (len == 0) return CATransform3DIdentity;
    x /= len;
    y /= len;
    z /= len;
    // This is the axis-angle matrix in row-vector layout. For axis z and π/2, m11 = 0, m12 = 1 and
    // m21 = -1, so (1, 0) maps to (0, 1).
    CGFloat c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    CATransform3D r;
    r.m11 = t * x * x + c;
    r.m12 = t * x * y + s * z;
    r.m13 = t * x * z - s * y;
    r.m21 = t * x * y - s * z;
    r.m22 = t * y * y + c;
    r.m23 = t * y * z + s * x;
    r.m31 = t * x * z + s * y;
    r.m32 = t * y * z - s * x;
    r.m33 = t * z * z + c;
    return r;
}
CATransform3D CATransform3DConcat(const CATransform3D& a, const CATransform3D& b) {
    M x, y, r;
    toArray(a, x);
    toArray(b, y);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            r[i][j] = 0;
            // r = x * y, so p * r applies a first and then b.
            for (int k = 0; k < 4; ++k) r[i][j] += x[i][k] * y[k][j];
        }
    return fromArray(r);
}
CATransform3D CATransform3DTranslate(const CATransform3D& t, CGFloat tx, CGFloat ty, CGFloat tz) {
    // The new translation sits on the left of t, so it acts on points before t does.
    return CATransform3DConcat(CATransform3DMakeTranslation(tx, ty, tz), t);
}
CATransform3D CATransform3DScale(const CATransform3D& t, CGFloat sx, CGFloat sy, CGFloat sz) {
    return CATransform3DConcat(CATransform3DMakeScale(sx, sy, sz), t);
}
CATransform3D CATransform3DRotate(const CATransform3D& t, CGFloat angle, CGFloat x, CGFloat y, CGFloat z) {
    return CATransform3DConcat(CATransform3DMakeRotation(angle, x, y, z), t);
}

CATransform3D CATransform3DInvert(const CATransform3D& t) {
    M a, inv;
    toArray(t, a);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) inv[i][j] = i == j ? 1 : 0;
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        // Partial pivoting picks the largest value in the column to limit rounding error.
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        // A near-zero pivot means the matrix is singular, and the input comes back unchanged.
        if (std::fabs(a[pivot][col]) < 1e-12) return t;
        for (int k = 0; k < 4; ++k) {
            std::swap(a[col][k], a[pivot][k]);
            std::swap(inv[col][k], inv[pivot][k]);
        }
        CGFloat p = a[col][col];
        for (int k = 0; k < 4; ++k) {
            a[col][k] /= p;
            inv[col][k] /= p;
        }
        // Clearing the column in every other row leaves a as the identity and inv as the inverse.
        for (int r = 0; r < 4; ++r) {
            if (r == col) continue;
            CGFloat f = a[r][col];
            for (int k = 0; k < 4; ++k) {
                a[r][k] -= f * a[col][k];
                inv[r][k] -= f * inv[col][k];
            }
        }
    }
    return fromArray(inv);
}

// The result is true only when every z and perspective entry is at its identity value.
bool CATransform3DIsAffine(const CATransform3D& t) {
    return t.m13 == 0 && t.m14 == 0 && t.m23 == 0 && t.m24 == 0 && t.m31 == 0 && t.m32 == 0 && t.m33 == 1 &&
           t.m34 == 0 && t.m43 == 0 && t.m44 == 1;
}
CATransform3D CATransform3DMakeAffineTransform(const CGAffineTransform& a) {
    CATransform3D t;
    t.m11 = a.a;
    t.m12 = a.b;
    t.m21 = a.c;
    t.m22 = a.d;
    t.m41 = a.tx;
    t.m42 = a.ty;
    return t;
}
CGAffineTransform CATransform3DGetAffineTransform(const CATransform3D& t) {
    // The z and perspective entries are dropped.
    return {t.m11, t.m12, t.m21, t.m22, t.m41, t.m42};
}

CGPoint CATransform3DApplyToPoint(const CATransform3D& t, CGPoint p) {
    // With z = 0 the third row never contributes, and only m14, m24 and m44 form W.
    CGFloat X = p.x * t.m11 + p.y * t.m21 + t.m41;
    CGFloat Y = p.x * t.m12 + p.y * t.m22 + t.m42;
    CGFloat W = p.x * t.m14 + p.y * t.m24 + t.m44;
    // A W of zero is nudged to 1e-12, so the divide gives a very large finite value instead of
    // infinity or NaN.
    if (W == 0) W = 1e-12;
    return {X / W, Y / W};
}

std::optional<CGPoint> CATransform3DUnprojectPoint(const CATransform3D& t, CGPoint p) {
    // The z = 0 plane maps through the homography H (columns X, Y, W).
    CGFloat h[3][3] = {{t.m11, t.m12, t.m14}, {t.m21, t.m22, t.m24}, {t.m41, t.m42, t.m44}};
    // Solve [x y 1] * H = w [p.x p.y 1] for x, y, w.
    // x*h00 + y*h10 + h20 = w px ; x*h01 + y*h11 + h21 = w py ; x*h02 + y*h12 + h22 = w
    CGFloat a[3][4] = {{h[0][0] - p.x * h[0][2], h[1][0] - p.x * h[1][2], 0, p.x * h[2][2] - h[2][0]},
                       {h[0][1] - p.y * h[0][2], h[1][1] - p.y * h[1][2], 0, p.y * h[2][2] - h[2][1]},
                       {0, 0, 1, 0}};
    // Substituting the third equation for w leaves a 2x2 system in x and y, solved by Cramer's
    // rule. A near-zero determinant means the plane is seen edge-on.
    CGFloat det = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    if (std::fabs(det) < 1e-12) return std::nullopt;
    CGFloat x = (a[0][3] * a[1][1] - a[0][1] * a[1][3]) / det;
    CGFloat y = (a[0][0] * a[1][3] - a[0][3] * a[1][0]) / det;
    return CGPoint{x, y};
}
