/*
 * Tests text measurement: wrapping and line heights from boundingRectWithSize under fixed
 * per-character metrics, scripted whole-line widths, FreeType measuring real glyphs, and how
 * UILabel and UIButton size and place their text. All measuring reads the shared FontMetrics
 * service, so most tests install metrics first, with fixedMetrics or setShared.
 */
#include <cmath>

#include "UIKit/FreeTypeFontMetrics.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKitTest.h"

class TextMeasuringTest : public UIKitTest {};

TEST_F(TextMeasuringTest, BoundingRectWrapsWordsWithinTheWidth) {
    fixedMetrics(0.5);  // 10-point font: 5 points a character, lines 10 points high
    NSAttributes a;
    a.font = UIFont::fontWithName("HelveticaNeue", 10);
    auto opts = NSStringDrawingUsesLineFragmentOrigin;
    // Eleven characters at 5 points each make 55 points, on one 10-point line.
    EXPECT_EQ(boundingRectWithSize("hello world", {9999, 9999}, opts, a).size, CGSizeMake(55, 10));
    // "hello" (25) fits 30 but "hello world" does not: two lines, widest 25.
    EXPECT_EQ(boundingRectWithSize("hello world", {30, 9999}, opts, a).size, CGSizeMake(25, 20));
    // A word wider than the line breaks between characters.
    EXPECT_EQ(boundingRectWithSize("abcdefgh", {20, 9999}, opts, a).size, CGSizeMake(20, 20));
    // Line breaks start new lines; without line-fragment origin the text is one line.
    EXPECT_EQ(boundingRectWithSize("ab\ncd", {9999, 9999}, opts, a).size, CGSizeMake(10, 20));
    EXPECT_EQ(boundingRectWithSize("hello world", {30, 9999}, 0, a).size.height, 10);
    // Empty text measures as zero, not as one empty line.
    EXPECT_EQ(boundingRectWithSize("", {9999, 9999}, opts, a).size, CGSizeZero);
    EXPECT_EQ(sizeWithAttributes("abc", a), CGSizeMake(15, 10));
}

TEST_F(TextMeasuringTest, FontLeadingIsAddedOnlyWhenAsked) {
    // By this test's numbers, a 10-point font gives text 10 points high and a line height of 13,
    // so leading adds 3.
    FontMetrics::setShared(std::make_shared<FixedFontMetrics>(0.5, 0.8, -0.2, 0.3));
    NSAttributes a;
    a.font = UIFont::systemFontOfSize(10);
    EXPECT_EQ(boundingRectWithSize("x", {9999, 9999}, NSStringDrawingUsesLineFragmentOrigin, a).size.height, 10);
    EXPECT_EQ(boundingRectWithSize("x", {9999, 9999},
                                   NSStringDrawingUsesLineFragmentOrigin | NSStringDrawingUsesFontLeading, a)
                  .size.height,
              13);
    EXPECT_DOUBLE_EQ(a.font->lineHeight(), 13);
    // Lines stand a line height apart, as they are drawn: only the leading
    // under the last line is left out.
    EXPECT_EQ(boundingRectWithSize("ab cd", {10, 9999}, NSStringDrawingUsesLineFragmentOrigin, a).size.height, 23);
    // With leading asked for, both lines take a full 13: 26.
    EXPECT_EQ(boundingRectWithSize("ab cd", {10, 9999},
                                   NSStringDrawingUsesLineFragmentOrigin | NSStringDrawingUsesFontLeading, a)
                  .size.height,
              26);
}

TEST_F(TextMeasuringTest, FixedWidthsOfWholeLinesCanBeScripted) {
    // A scripted width for the exact string wins over the per-character width.
    auto m = fixedMetrics();
    m->setTextWidth("Hello", 57.2);
    NSAttributes a;
    a.font = UIFont::systemFontOfSize(17);
    EXPECT_DOUBLE_EQ(boundingRectWithSize("Hello", {9999, 9999}, NSStringDrawingUsesLineFragmentOrigin, a).size.width,
                     57.2);
}

TEST_F(TextMeasuringTest, FreeTypeMeasuresNimbusSansWithHelveticaMetrics) {
    auto ft = FreeTypeFontMetrics::create();
    // Skipped rather than failed where the font is absent.
    if (!ft) GTEST_SKIP() << "URW Nimbus Sans is not installed";
    UIFont regular = UIFont::fontWithName("HelveticaNeue", 20);
    UIFont bold = UIFont::fontWithName("HelveticaNeue-Bold", 20);
    // Helvetica: "H" 722, "i" 222 units per 1000; bold "H" 722, "i" 278.
    EXPECT_NEAR(ft->widthOfText("H", regular), 14.44, 0.05);
    EXPECT_NEAR(ft->widthOfText("i", regular), 4.44, 0.05);
    EXPECT_NEAR(ft->widthOfText("i", bold), 5.56, 0.05);
    // Within 1e-9 the pair measures as the sum of its letters, so no kerning is added between
    // them.
    EXPECT_NEAR(ft->widthOfText("Hi", regular), ft->widthOfText("H", regular) + ft->widthOfText("i", regular), 1e-9);
    // Light and Thin measure as the regular face; sizes scale linearly.
    EXPECT_DOUBLE_EQ(ft->widthOfText("text", UIFont::fontWithName("HelveticaNeue-Thin", 20)),
                     ft->widthOfText("text", regular));
    EXPECT_NEAR(ft->widthOfText("text", regular.fontWithSize(40)), 2 * ft->widthOfText("text", regular), 1e-9);
    auto lm = ft->lineMetrics(regular);
    EXPECT_GT(lm.ascender, 0);
    EXPECT_LT(lm.descender, 0);
    EXPECT_GE(lm.leading, 0);
    // Text that is no valid UTF-8 still measures.
    EXPECT_GT(ft->widthOfText("\xff\xfe", regular), 0);
    // It is the service by default.
    FontMetrics::setShared(nullptr);
    // Clearing the shared service falls back to the default, and the cast shows that default is
    // FreeType.
    EXPECT_TRUE(std::dynamic_pointer_cast<FreeTypeFontMetrics>(FontMetrics::shared()));
}

TEST_F(TextMeasuringTest, LabelSizesItselfByItsLines) {
    fixedMetrics(0.5);
    auto label = std::make_shared<UILabel>(CGRectMake(5, 5, 30, 10));
    label->setFont(UIFont::systemFontOfSize(10));
    // With no text the label takes no size, whatever the width offered.
    EXPECT_EQ(label->sizeThatFits({30, 0}), CGSizeZero);  // no text
    label->setText("hello world");
    EXPECT_EQ(label->sizeThatFits({30, 0}), CGSizeMake(55, 10));  // one line: no wrapping
    label->setNumberOfLines(0);
    // Zero lines means no limit, so the label wraps within 30 as the bounding rect does: 25 by 20.
    EXPECT_EQ(label->sizeThatFits({30, 0}), CGSizeMake(25, 20));
    label->setNumberOfLines(1);
    label->sizeToFit();
    // sizeToFit keeps the origin and takes the one-line size.
    EXPECT_EQ(label->frame(), CGRectMake(5, 5, 55, 10));
    label->setHighlightedTextColor(UIColor::redColor());
    label->setHighlighted(true);
    EXPECT_EQ(label->currentTextColor(), UIColor::redColor());
    EXPECT_FALSE(label->isUserInteractionEnabled());
}

TEST_F(TextMeasuringTest, ButtonLaysOutImageAndTitleByInsetsAndAlignment) {
    fixedMetrics(0.5);
    auto b = std::make_shared<UIButton>(CGRectMake(0, 0, 100, 40));
    b->titleLabel()->setFont(UIFont::systemFontOfSize(10));
    b->setTitle("abcd", UIControlStateNormal);  // 20 x 10
    b->layoutIfNeeded();
    // Centred by default: x = (100 - 20) / 2 = 40 and y = (40 - 10) / 2 = 15.
    EXPECT_EQ(b->titleLabel()->frame(), CGRectMake(40, 15, 20, 10));
    b->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    b->setTitleEdgeInsets(UIEdgeInsetsMake(0, 6, 0, 0));
    b->layoutIfNeeded();
    EXPECT_EQ(b->titleLabel()->frame().origin.x, 6);
    // The title's insets move the title but do not add to the fitting size.
    EXPECT_EQ(b->sizeThatFits({}), CGSizeMake(20, 10));
    b->setContentEdgeInsets(UIEdgeInsetsMake(2, 3, 4, 5));
    // Content insets add 3 + 5 = 8 to the width and 2 + 4 = 6 to the height.
    EXPECT_EQ(b->sizeThatFits({}), CGSizeMake(28, 16));
}
