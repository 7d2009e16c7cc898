#pragma once
// Date and number formatters over ICU.
#include <memory>
#include <optional>
#include <string>

#include "NSDate.h"

enum class NSDateFormatterStyle { None, Short, Medium, Long, Full };

class NSDateFormatter {
public:
    NSDateFormatter();
    ~NSDateFormatter();
    NSDateFormatter(const NSDateFormatter&) = delete;
    NSDateFormatter& operator=(const NSDateFormatter&) = delete;

    // Defaults: the device locale and time zone, Gregorian calendar, no pattern.
    void setDateFormat(std::string pattern);  // ICU/Unicode pattern, e.g. "yyyy-MM-dd"
    void setDateStyle(NSDateFormatterStyle style);
    void setTimeStyle(NSDateFormatterStyle style);
    void setLocaleIdentifier(std::string identifier);  // "en_US_POSIX" for fixed formats
    void setTimeZoneName(std::string name);            // "UTC"

    std::string stringFromDate(NSDate date) const;
    // Strict: the whole text must match; nothing otherwise.
    std::optional<NSDate> dateFromString(const std::string& text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

enum class NSNumberFormatterRoundingMode { HalfEven, HalfUp, Down, Up };

class NSNumberFormatter {
public:
    NSNumberFormatter();  // decimal style, device locale, half-even rounding
    ~NSNumberFormatter();
    NSNumberFormatter(const NSNumberFormatter&) = delete;
    NSNumberFormatter& operator=(const NSNumberFormatter&) = delete;

    void setLocaleIdentifier(std::string identifier);
    void setMaximumFractionDigits(int digits);
    void setMinimumFractionDigits(int digits);
    void setRoundingMode(NSNumberFormatterRoundingMode mode);
    void setUsesGroupingSeparator(bool uses);

    std::string stringFromNumber(double value) const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};
