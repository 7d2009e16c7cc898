/*
 * Stores a time as a double count of seconds since 1970. Only date, dateWithTimeIntervalSinceNow
 * and timeIntervalSinceNow consult the clock; every other member is constexpr arithmetic on that
 * number, and comparison is defaulted on it.
 */
#pragma once
#include <compare>

using NSTimeInterval = double;

// A point in time: seconds since 1970, read from the process clock.
class NSDate {
public:
    // A default date is 0 seconds, the 1970 origin.
    constexpr NSDate() = default;
    constexpr explicit NSDate(NSTimeInterval since1970) : _t(since1970) {}

    static NSDate date();  // now, on the current clock
    static NSDate dateWithTimeIntervalSinceNow(NSTimeInterval seconds);
    static constexpr NSDate dateWithTimeIntervalSince1970(NSTimeInterval s) { return NSDate(s); }
    static constexpr NSDate distantPast() { return NSDate(-62135769600.0); }   // 0001-01-01
    static constexpr NSDate distantFuture() { return NSDate(64092211200.0); }  // 4001-01-01

    constexpr NSTimeInterval timeIntervalSince1970() const { return _t; }
    NSTimeInterval timeIntervalSinceNow() const;
    // Positive when this date is later than other.
    constexpr NSTimeInterval timeIntervalSinceDate(NSDate other) const { return _t - other._t; }
    constexpr NSDate dateByAddingTimeInterval(NSTimeInterval s) const { return NSDate(_t + s); }

    constexpr auto operator<=>(const NSDate&) const = default;

private:
    NSTimeInterval _t = 0;
};
