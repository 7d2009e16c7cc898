/*
 * Checks the CoreGraphics-style geometry helpers against worked numbers: rectangle standardising,
 * union, intersection, inset and rounding; affine and 3D transforms with their inverses; and
 * UIColor's hex parsing and component getters. Each test builds values with the Make functions and
 * compares them field by field, mostly through expectRect, which allows 1e-9 of floating error on
 * each field.
 */
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "UIKit/CATransform3D.h"
#include "UIKit/CGAffineTransform.h"
#include "UIKit/CGGeometry.h"
#include "UIKit/NSValue+UIGeometry.h"
#include "UIKit/UIColor.h"

namespace {
void expectRect(CGRect r, double x, double y, double w, double h) {
    EXPECT_NEAR(r.origin.x, x, 1e-9);
    EXPECT_NEAR(r.origin.y, y, 1e-9);
    EXPECT_NEAR(r.size.width, w, 1e-9);
    EXPECT_NEAR(r.size.height, h, 1e-9);
}
}  // namespace

TEST(CGGeometry, RectFunctionsStandardiseAndHandleNull) {
    CGRect negative = CGRectMake(10, 10, -4, -6);
    // A negative size grows left and up from the origin: x 10 with width -4 becomes x 6 with width
    // 4, and y 10 with height -6 becomes y 4 with height 6. The getters on the next lines see the
    // same standardised edges.
    expectRect(CGRectStandardize(negative), 6, 4, 4, 6);
    EXPECT_EQ(CGRectGetMaxX(negative), 10);
    EXPECT_EQ(CGRectGetMinY(negative), 4);

    // The union runs from 0 to the far corner of the second rect, 20 + 5 and 5 + 20. A null rect
    // adds nothing to a union.
    expectRect(CGRectUnion(CGRectMake(0, 0, 10, 10), CGRectMake(20, 5, 5, 20)), 0, 0, 25, 25);
    expectRect(CGRectUnion(CGRectNull, CGRectMake(1, 2, 3, 4)), 1, 2, 3, 4);
    expectRect(CGRectIntersection(CGRectMake(0, 0, 10, 10), CGRectMake(5, 5, 10, 10)), 5, 5, 5, 5);
    // Disjoint rects intersect to the null rect. Rects that only share the edge x = 10 give an
    // empty, zero-width result and do not count as intersecting.
    EXPECT_TRUE(CGRectIsNull(CGRectIntersection(CGRectMake(0, 0, 10, 10), CGRectMake(20, 20, 1, 1))));
    EXPECT_TRUE(CGRectIsEmpty(CGRectIntersection(CGRectMake(0, 0, 10, 10), CGRectMake(10, 0, 5, 5))));
    EXPECT_FALSE(CGRectIntersectsRect(CGRectMake(0, 0, 10, 10), CGRectMake(10, 0, 5, 5)));

    // Insetting by 2 and 3 on each side gives 10 - 2 x 2 = 6 wide and 10 - 2 x 3 = 4 tall.
    // Insetting a 10-wide rect by 6 on each side leaves a negative width, which gives null.
    expectRect(CGRectInset(CGRectMake(0, 0, 10, 10), 2, 3), 2, 3, 6, 4);
    EXPECT_TRUE(CGRectIsNull(CGRectInset(CGRectMake(0, 0, 10, 10), 6, 0)));
    expectRect(CGRectOffset(CGRectMake(1, 1, 2, 2), -1, 3), 0, 4, 2, 2);
    // The min edges are floored and the max edges ceiled: maxX 2.6 becomes 3 and maxY 4.1 becomes
    // 5, so the height is 5 - 1 = 4.
    expectRect(CGRectIntegral(CGRectMake(0.4, 1.6, 2.2, 2.5)), 0, 1, 3, 4);

    // Min edges inside, max edges outside.
    EXPECT_TRUE(CGRectContainsPoint(CGRectMake(0, 0, 10, 10), {0, 0}));
    EXPECT_FALSE(CGRectContainsPoint(CGRectMake(0, 0, 10, 10), {10, 5}));
    EXPECT_TRUE(CGRectContainsRect(CGRectMake(0, 0, 10, 10), CGRectMake(0, 0, 10, 10)));
    // The insets are top, left, bottom, right, so the width is 100 - 2 - 4 = 94 and the height is
    // 50 - 1 - 3 = 46.
    expectRect(UIEdgeInsetsInsetRect(CGRectMake(0, 0, 100, 50), UIEdgeInsetsMake(1, 2, 3, 4)), 2, 1, 94, 46);
    EXPECT_EQ(NSStringFromCGRect(CGRectMake(1, 2.5, 3, 4)), "{{1, 2.5}, {3, 4}}");
    expectRect(CGRectFromNSValue(NSValueWithCGRect(CGRectMake(1, 2, 3, 4))), 1, 2, 3, 4);
    // A value that does not parse comes back as the zero rect rather than as a failure.
    expectRect(CGRectFromNSValue("junk"), 0, 0, 0, 0);
}

TEST(CGGeometry, AffineTransformsComposeInCoreGraphicsOrder) {
    // Translate then scale: the operation given last applies first.
    auto t = CGAffineTransformScale(CGAffineTransformMakeTranslation(10, 0), 2, 2);
    CGPoint p = CGPointApplyAffineTransform({1, 1}, t);
    EXPECT_DOUBLE_EQ(p.x, 12);
    EXPECT_DOUBLE_EQ(p.y, 2);
    // Concat(a, b) applies a first and then b, so scaling and then translating gives the same 12
    // as above.
    auto c = CGAffineTransformConcat(CGAffineTransformMakeScale(2, 2), CGAffineTransformMakeTranslation(10, 0));
    p = CGPointApplyAffineTransform({1, 1}, c);
    EXPECT_DOUBLE_EQ(p.x, 12);
    auto r = CGAffineTransformMakeRotation(std::numbers::pi / 2);
    p = CGPointApplyAffineTransform({1, 0}, r);
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_NEAR(p.y, 1, 1e-12);
    // A point sent through rotate-then-translate and then through its inverse must land back on
    // (5, 7).
    auto inv = CGAffineTransformInvert(CGAffineTransformConcat(r, CGAffineTransformMakeTranslation(3, 4)));
    p = CGPointApplyAffineTransform(
        CGPointApplyAffineTransform({5, 7}, CGAffineTransformConcat(r, CGAffineTransformMakeTranslation(3, 4))), inv);
    EXPECT_NEAR(p.x, 5, 1e-9);
    EXPECT_NEAR(p.y, 7, 1e-9);
    // A quarter turn maps (x, y) to (-y, x). The corners then span x -20...0 and y 0...10, and the
    // result is their bounding box.
    expectRect(CGRectApplyAffineTransform(CGRectMake(0, 0, 10, 20), r), -20, 0, 20, 10);
}

TEST(CGGeometry, Transform3DPerspectiveRotationAndUnprojection) {
    CATransform3D t = CATransform3DIdentity;
    // An m34 of -0.001 adds perspective, so the composed transform is no longer affine.
    t.m34 = -0.001;
    t = CATransform3DRotate(t, -std::numbers::pi / 4, 0, 1, 0);
    t = CATransform3DConcat(t, CATransform3DMakeTranslation(-50, 0, 0));
    EXPECT_FALSE(CATransform3DIsAffine(t));
    for (CGPoint p : {CGPoint{0, 0}, CGPoint{-100, 30}, CGPoint{40, -80}}) {
        CGPoint q = CATransform3DApplyToPoint(t, p);
        // Unprojection yields an optional, so it is asserted before it is read.
        auto back = CATransform3DUnprojectPoint(t, q);
        ASSERT_TRUE(back);
        EXPECT_NEAR(back->x, p.x, 1e-6);
        EXPECT_NEAR(back->y, p.y, 1e-6);
    }
    // Perspective: the far side (x < 0 turned away) shrinks more than the near side grows.
    CGPoint left = CATransform3DApplyToPoint(t, {-100, 100}), right = CATransform3DApplyToPoint(t, {100, 100});
    EXPECT_NE(std::fabs(left.y), std::fabs(right.y));

    auto affine = CGAffineTransformMakeRotation(0.3);
    // Embedding a 2D transform in 3D and extracting it again must give back exactly the same
    // transform.
    EXPECT_EQ(CATransform3DGetAffineTransform(CATransform3DMakeAffineTransform(affine)), affine);
    auto inv = CATransform3DInvert(t);
    // A transform composed with its inverse should leave a unit diagonal and no translation; m11
    // and m41 sample one of each.
    auto id = CATransform3DConcat(t, inv);
    EXPECT_NEAR(id.m11, 1, 1e-9);
    EXPECT_NEAR(id.m41, 0, 1e-9);
    // A rotation about a zero axis comes out as the identity.
    EXPECT_TRUE(CATransform3DIsIdentity(CATransform3DMakeRotation(1, 0, 0, 0)));
}

TEST(UIColor, HexParserAcceptsSixDigitsAndRejectsTheRest) {
    // ff, c8 and 01 are 255, 200 and 1, each over 255. Six digits carry no alpha, so alpha is 1.
    auto c = UIColor::parseHexString("ffc801");
    ASSERT_TRUE(c);
    EXPECT_DOUBLE_EQ(c->red(), 1.0);
    EXPECT_DOUBLE_EQ(c->green(), 200 / 255.0);
    EXPECT_DOUBLE_EQ(c->blue(), 1 / 255.0);
    EXPECT_DOUBLE_EQ(c->alpha(), 1.0);
    // The output is uppercase without the hash, and parsing ignores case.
    EXPECT_EQ(UIColor::colorWithHexString("#1D1D1D").hexString(), "1D1D1D");
    EXPECT_EQ(UIColor::colorWithHexString("1d1d1d"), UIColor::colorWithHexString("1D1D1D"));
    // Three digits give white here, not the clear colour that the refused inputs below fall back
    // to.
    EXPECT_EQ(UIColor::colorWithHexString("fff"), UIColor::whiteColor());
    // Wrong lengths, non-hex digits, a lone hash and an embedded space are all refused.
    for (const char* bad : {"", "12345", "1234567", "gg0000", "#", "12 456"}) {
        EXPECT_FALSE(UIColor::parseHexString(bad)) << bad;
        EXPECT_EQ(UIColor::colorWithHexString(bad), UIColor::clearColor()) << bad;
    }
    EXPECT_EQ(UIColor::whiteColor().colorWithAlphaComponent(0.5).alpha(), 0.5);
    CGFloat w = 0, a = 0;
    // getWhite succeeds for a grey colour and reports its level and alpha, but fails for a
    // coloured one.
    EXPECT_TRUE(UIColor::colorWithWhite(0.25, 0.7).getWhite(&w, &a));
    EXPECT_DOUBLE_EQ(w, 0.25);
    EXPECT_FALSE(UIColor::redColor().getWhite(&w, &a));
}
