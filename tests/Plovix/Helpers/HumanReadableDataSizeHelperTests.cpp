/*
 * Checks HumanReadableDataSizeHelper::humanReadableSizeFromBytes against fixed byte counts, with
 * the locale set to en_US in SetUp so separators are predictable. The second argument picks
 * "kB"-style labels over "kiB"; the third picks division by 1000 over 1024. With both defaults the
 * result uses "kiB" labels and 1024.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "Foundation/NSLocale.h"
#include "Helpers/HumanReadableDataSizeHelper.h"

class HumanReadableDataSizeHelperTest : public ::testing::Test {
protected:
    void SetUp() override { NSLocale::setCurrentLocaleIdentifier("en_US"); }
};

// The unit is chosen before rounding, so 1,048,575 bytes is 1023.999 kB and prints as "1,024 kB".
// kB and MB round to whole numbers (3,072,000 bytes is about 2.93 MB, shown as 3), while GB and TB
// keep up to two decimals and drop trailing zeros.
TEST_F(HumanReadableDataSizeHelperTest, SizesWithLettersAndBinaryDivision) {
    const struct {
        double bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {512, "512 B"},
        {1023, "1,023 B"},
        {1024, "1 kB"},
        {1536, "2 kB"},  // 1.5 to even
        {2560, "2 kB"},  // 2.5 to even
        {3072000, "3 MB"},
        {1048575, "1,024 kB"},
        {1073741824, "1 GB"},
        {1610612736, "1.5 GB"},
        {1288490189, "1.2 GB"},
        {1099511627776.0 * 1.25, "1.25 TB"},
        {1099511627776.0 * 1.2349, "1.23 TB"},
        {std::pow(1024.0, 8), "1 YB"},
        {std::pow(1024.0, 9), "1,024 YB"},  // the last unit takes everything above it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(HumanReadableDataSizeHelper::humanReadableSizeFromBytes(c.bytes, true, false), c.text);
    }
}

TEST_F(HumanReadableDataSizeHelperTest, PrefixAndMultiplierChoices) {
    EXPECT_EQ(HumanReadableDataSizeHelper::humanReadableSizeFromBytes(1000000, true, true), "1 MB");
    EXPECT_EQ(HumanReadableDataSizeHelper::humanReadableSizeFromBytes(999, true, true), "999 B");
    EXPECT_EQ(HumanReadableDataSizeHelper::humanReadableSizeFromBytes(2048, false, false), "2 kiB");
    EXPECT_EQ(HumanReadableDataSizeHelper::humanReadableSizeFromBytes(2048), "2 kiB");
    EXPECT_EQ(HumanReadableDataSizeHelper::humanReadableSizeFromBytes(1610612736), "1.5 GiB");
    EXPECT_EQ(HumanReadableDataSizeHelper::humanReadableSizeFromBytes(512), "512 B");
    // The multiplier and the label are independent: 1000 bytes with decimal division but binary
    // labels gives "1 kiB".
    EXPECT_EQ(HumanReadableDataSizeHelper::humanReadableSizeFromBytes(1000, false, true), "1 kiB");
    EXPECT_EQ(HumanReadableDataSizeHelper::humanReadableSizeFromBytes(1500000000, true, true), "1.5 GB");
}

TEST_F(HumanReadableDataSizeHelperTest, SeparatorsFollowTheCurrentLocale) {
    // The German locale swaps the separators' roles: a comma marks decimals and a period groups
    // thousands.
    NSLocale::setCurrentLocaleIdentifier("de_DE");
    EXPECT_EQ(HumanReadableDataSizeHelper::humanReadableSizeFromBytes(1610612736, true, false), "1,5 GB");
    EXPECT_EQ(HumanReadableDataSizeHelper::humanReadableSizeFromBytes(1048575, true, false), "1.024 kB");
}
