/*
 * Checks the number and date formatters under fixed locales and time zones. The number tests use
 * two helpers that pin en_US so separators are predictable. They cover the default fraction limit,
 * trailing zeros, half-to-even and other rounding modes, limits that cross, and separators taken
 * from the locale. The date tests share a fixture that resets the process-wide current locale and
 * system time zone before each test, because other tests change both. They cover fixed patterns,
 * strict parsing, time zones, locale styles, how patterns and styles replace each other, and the
 * calendar used for the year.
 */
#include <string>

#include <gtest/gtest.h>

#include "Foundation/NSFormatters.h"
#include "Foundation/NSLocale.h"

namespace {

// Returns the same formatter, so a setter can be chained onto the call.
NSNumberFormatter& enUS(NSNumberFormatter& f) {
    f.setLocaleIdentifier("en_US");
    return f;
}

// Builds a fresh formatter on each call, so no settings carry over between cases.
std::string format(double value, int maxDigits) {
    NSNumberFormatter f;
    enUS(f).setMaximumFractionDigits(maxDigits);
    return f.stringFromNumber(value);
}

}  // namespace

TEST(NSNumberFormatterTest, DecimalStyleWithGroupingAndNoTrailingZeros) {
    NSNumberFormatter f;
    enUS(f);
    EXPECT_EQ(f.stringFromNumber(1234567.891), "1,234,567.891");  // three fraction digits by default
    EXPECT_EQ(f.stringFromNumber(1023), "1,023");
    // While the minimum fraction digits is zero, trailing zeros are dropped, so 2.0 shows as "2".
    EXPECT_EQ(f.stringFromNumber(2.0), "2");
    EXPECT_EQ(f.stringFromNumber(1.5), "1.5");
    EXPECT_EQ(f.stringFromNumber(-1234.25), "-1,234.25");
    EXPECT_EQ(format(1.50, 2), "1.5");
    // With no fraction digits, 2.9296875 rounds to 3. In the next case, 1.2000000001 at two digits
    // becomes 1.20 and then loses its trailing zero.
    EXPECT_EQ(format(2.9296875, 0), "3");
    EXPECT_EQ(format(1.2000000001, 2), "1.2");

    // A minimum pads with zeros up to its count, so 1.5 becomes "1.50".
    f.setMinimumFractionDigits(2);
    EXPECT_EQ(f.stringFromNumber(1.5), "1.50");
    // Turning grouping off removes the thousands separator but keeps the padding from the minimum.
    f.setUsesGroupingSeparator(false);
    EXPECT_EQ(f.stringFromNumber(1234.5), "1234.50");
}

TEST(NSNumberFormatterTest, RoundsHalfToEvenByDefault) {
    const struct {
        double value;
        int digits;
        const char* text;
    } cases[] = {
        {0.5, 0, "0"},      {1.5, 0, "2"},      {2.5, 0, "2"},        {3.5, 0, "4"},        {-2.5, 0, "-2"},
        {0.125, 2, "0.12"}, {0.375, 2, "0.38"}, {1023.5, 0, "1,024"}, {1023.4, 0, "1,023"},
    };
    // Ties go to the even neighbour: 0.5 gives 0, 1.5 gives 2, 2.5 gives 2 and -2.5 gives -2.
    // 0.125 and 0.375 are exact in binary, so at two digits they are true ties and give 0.12 and
    // 0.38.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(format(c.value, c.digits), c.text);
    }
}

TEST(NSNumberFormatterTest, OtherRoundingModes) {
    NSNumberFormatter f;
    enUS(f).setMaximumFractionDigits(0);
    // HalfUp sends the tie 2.5 to 3, where the default mode gives 2.
    f.setRoundingMode(NSNumberFormatterRoundingMode::HalfUp);
    EXPECT_EQ(f.stringFromNumber(2.5), "3");
    // Down truncates toward zero, so -2.9 gives -2, not -3.
    f.setRoundingMode(NSNumberFormatterRoundingMode::Down);
    EXPECT_EQ(f.stringFromNumber(2.9), "2");
    EXPECT_EQ(f.stringFromNumber(-2.9), "-2");
    // Up moves away from zero, so 2.1 gives 3.
    f.setRoundingMode(NSNumberFormatterRoundingMode::Up);
    EXPECT_EQ(f.stringFromNumber(2.1), "3");
}

TEST(NSNumberFormatterTest, FractionLimitsThatCross) {
    NSNumberFormatter f;
    enUS(f).setMaximumFractionDigits(1);
    f.setMinimumFractionDigits(3);  // raises the maximum
    // With three digits required, 1.23456 rounds to 1.235.
    EXPECT_EQ(f.stringFromNumber(1.23456), "1.235");
    f.setMaximumFractionDigits(-4);  // lowers both to none
    // With both limits at zero, 1.5 is a tie and rounds to the even 2.
    EXPECT_EQ(f.stringFromNumber(1.5), "2");
}

TEST(NSNumberFormatterTest, SeparatorsComeFromTheLocale) {
    NSNumberFormatter german;
    german.setLocaleIdentifier("de_DE");
    // de_DE swaps the separators: a dot for groups and a comma for the decimal.
    EXPECT_EQ(german.stringFromNumber(1234.5), "1.234,5");

    // The device locale is the default, as it is when the formatter is made.
    NSLocale::setCurrentLocaleIdentifier("de_DE");
    NSNumberFormatter device;
    NSLocale::setCurrentLocaleIdentifier("en_US");
    // The output is still German, because the switch to en_US came after this formatter was made.
    EXPECT_EQ(device.stringFromNumber(1234.5), "1.234,5");
    NSNumberFormatter english;
    // A formatter made after the switch picks up en_US.
    EXPECT_EQ(english.stringFromNumber(1234.5), "1,234.5");
}

class NSDateFormatterTest : public ::testing::Test {
protected:
    // Both settings are process-wide. Resetting them keeps the style output and the default zone
    // predictable, whatever ran before.
    void SetUp() override {
        NSLocale::setCurrentLocaleIdentifier("en_US");
        NSTimeZone::setSystemTimeZoneName("UTC");
    }
    // 2013-12-12 00:00:00 UTC
    static constexpr double kDate = 1386806400;
};

TEST_F(NSDateFormatterTest, FixedPatternFormatsAndParsesWholeTexts) {
    NSDateFormatter f;
    f.setLocaleIdentifier("en_US_POSIX");
    f.setTimeZoneName("UTC");
    f.setDateFormat("yyyy-MM-dd HH:mm:ss");
    // Epoch zero, then kDate plus 3661 seconds (1 h, 1 min, 1 s), so each time field shows a
    // distinct value.
    EXPECT_EQ(f.stringFromDate(NSDate(0)), "1970-01-01 00:00:00");
    EXPECT_EQ(f.stringFromDate(NSDate(kDate + 3661)), "2013-12-12 01:01:01");
    EXPECT_EQ(f.dateFromString("2013-12-12 01:01:01"), NSDate(kDate + 3661));

    // Parsing needs the whole text to match the pattern and the fields to form a real date and
    // time. A partial text, trailing words, 30 February, month 13 and hour 25 all yield nullopt.
    for (const char* text : {"", "2013-12-12", "2013-12-12 01:01:01 trailing", "2013-02-30 00:00:00",
                             "2013-13-01 00:00:00", "garbage", "2013-12-12 25:00:00"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(f.dateFromString(text), std::nullopt);
    }
}

TEST_F(NSDateFormatterTest, TimeZoneDefaultsToTheSystemsAndCanBeSet) {
    // Set before the formatter is made. Tokyo is nine hours ahead of UTC, so midnight UTC reads as
    // 09:00, and parsing maps it back.
    NSTimeZone::setSystemTimeZoneName("Asia/Tokyo");
    NSDateFormatter f;
    f.setLocaleIdentifier("en_US_POSIX");
    f.setDateFormat("yyyy-MM-dd HH:mm");
    EXPECT_EQ(f.stringFromDate(NSDate(kDate)), "2013-12-12 09:00");
    EXPECT_EQ(f.dateFromString("2013-12-12 09:00"), NSDate(kDate));
    // An explicit zone overrides the system one. Berlin in December is one hour ahead of UTC.
    f.setTimeZoneName("Europe/Berlin");
    EXPECT_EQ(f.stringFromDate(NSDate(kDate)), "2013-12-12 01:00");
}

TEST_F(NSDateFormatterTest, StylesFollowTheLocale) {
    NSDateFormatter f;
    // No locale is set on this formatter, so it uses en_US from SetUp.
    f.setDateStyle(NSDateFormatterStyle::Medium);
    EXPECT_EQ(f.stringFromDate(NSDate(kDate)), "Dec 12, 2013");
    EXPECT_EQ(f.dateFromString("Dec 12, 2013"), NSDate(kDate));
    f.setDateStyle(NSDateFormatterStyle::Short);
    EXPECT_EQ(f.stringFromDate(NSDate(kDate)), "12/12/13");
    f.setDateStyle(NSDateFormatterStyle::Long);
    // The style is kept when the locale changes, and the long German form spells out the month.
    f.setLocaleIdentifier("de_DE");
    EXPECT_EQ(f.stringFromDate(NSDate(kDate)), "12. Dezember 2013");

    f.setLocaleIdentifier("en_US");
    f.setDateStyle(NSDateFormatterStyle::None);
    f.setTimeStyle(NSDateFormatterStyle::Short);
    const std::string time = f.stringFromDate(NSDate(kDate + 13 * 3600 + 5 * 60));
    // Only the leading "1:05" and the presence of "PM" are checked, not the text between them.
    EXPECT_EQ(time.substr(0, 4), "1:05");
    EXPECT_NE(time.find("PM"), std::string::npos);
}

TEST_F(NSDateFormatterTest, PatternAndStyleReplaceEachOther) {
    NSDateFormatter f;
    EXPECT_EQ(f.stringFromDate(NSDate(kDate)), "");  // neither set
    // Parsing also fails while neither a pattern nor a style is set.
    EXPECT_EQ(f.dateFromString("Dec 12, 2013"), std::nullopt);
    f.setDateFormat("yyyy");
    EXPECT_EQ(f.stringFromDate(NSDate(kDate)), "2013");
    // Whichever was set last wins: a style replaces the earlier pattern, and the pattern set after
    // it replaces the style.
    f.setDateStyle(NSDateFormatterStyle::Medium);
    EXPECT_EQ(f.stringFromDate(NSDate(kDate)), "Dec 12, 2013");
    f.setDateFormat("MM/yyyy");
    EXPECT_EQ(f.stringFromDate(NSDate(kDate)), "12/2013");
}

TEST_F(NSDateFormatterTest, CalendarIsAlwaysGregorian) {
    NSDateFormatter f;
    f.setLocaleIdentifier("th_TH");
    f.setDateFormat("yyyy");
    EXPECT_EQ(f.stringFromDate(NSDate(kDate)), "2013");  // not the Buddhist 2556
    // A calendar named in the identifier is ignored for the year as well.
    f.setLocaleIdentifier("ja_JP@calendar=japanese");
    EXPECT_EQ(f.stringFromDate(NSDate(kDate)), "2013");
}
