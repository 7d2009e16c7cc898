/*
 * Wraps ICU date and number formatting in two classes, each keeping its settings in a private Impl
 * guarded by that object's own mutex. Each setter stores its value and drops the cached ICU
 * formatter. The next format or parse call rebuilds the formatter from the stored settings under
 * the same lock, so a formatter is built once per change rather than once per call. Dates pass to
 * ICU as milliseconds since 1970 and come back as seconds.
 */
#include "NSFormatters.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "NSLocale.h"

namespace {

// The locale with the Gregorian calendar, whatever the locale's own default.
icu::Locale gregorianLocale(const std::string& identifier) {
    icu::Locale locale = icu::Locale::createCanonical(identifier.c_str());
    UErrorCode status = U_ZERO_ERROR;
    // The calendar keyword makes years and months follow the Gregorian calendar even for a locale
    // whose default calendar differs.
    locale.setKeywordValue("calendar", "gregorian", status);
    return locale;
}

// None maps to kNone, which tells createDateTimeInstance to leave that half out, so a date style
// alone formats only the date.
icu::DateFormat::EStyle icuStyle(NSDateFormatterStyle style) {
    switch (style) {
        case NSDateFormatterStyle::Short:
            return icu::DateFormat::kShort;
        case NSDateFormatterStyle::Medium:
            return icu::DateFormat::kMedium;
        case NSDateFormatterStyle::Long:
            return icu::DateFormat::kLong;
        case NSDateFormatterStyle::Full:
            return icu::DateFormat::kFull;
        case NSDateFormatterStyle::None:
            break;
    }
    return icu::DateFormat::kNone;
}

// HalfEven is also the result for any value outside the listed cases.
UNumberFormatRoundingMode icuRounding(NSNumberFormatterRoundingMode mode) {
    switch (mode) {
        case NSNumberFormatterRoundingMode::HalfUp:
            return UNUM_ROUND_HALFUP;
        case NSNumberFormatterRoundingMode::Down:
            return UNUM_ROUND_DOWN;
        case NSNumberFormatterRoundingMode::Up:
            return UNUM_ROUND_UP;
        case NSNumberFormatterRoundingMode::HalfEven:
            break;
    }
    return UNUM_ROUND_HALFEVEN;
}

std::string toUTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

// ---- NSDateFormatter ----------------------------------------------------------

struct NSDateFormatter::Impl {
    // ICU formats are not safe to share between threads.
    std::mutex mutex;
    std::optional<std::string> pattern;
    NSDateFormatterStyle dateStyle = NSDateFormatterStyle::None;
    NSDateFormatterStyle timeStyle = NSDateFormatterStyle::None;
    std::string locale = NSLocale::currentLocaleIdentifier();
    std::string timeZone = NSTimeZone::systemTimeZoneName();
    std::unique_ptr<icu::DateFormat> format;  // built on first use after a change

    // Nothing when neither a pattern nor a style is set.
    icu::DateFormat* get() {
        // The cached formatter is reused until a setter resets it.
        if (format) return format.get();
        const icu::Locale loc = gregorianLocale(locale);
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateFormat> made;
        // A pattern wins over styles. Setting a style clears the pattern but leaves the other
        // style as it was: after setTimeStyle(Short), setDateFormat("yyyy"), setDateStyle(Long),
        // the formatter uses a Long date and a Short time.
        if (pattern) {
            made = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(*pattern), loc, status);
        } else if (dateStyle != NSDateFormatterStyle::None || timeStyle != NSDateFormatterStyle::None) {
            made.reset(icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle), loc));
        }
        // A rejected pattern, or no settings at all, returns null without caching anything, so
        // each later call tries the build again; callers then yield an empty string or nothing.
        if (!made || U_FAILURE(status)) return nullptr;
        // ICU substitutes its unknown zone, which behaves as GMT, for a name it does not
        // recognise, so a mistyped zone still formats instead of failing.
        made->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
        // Non-lenient parsing rejects out-of-range fields such as month 13 instead of rolling them
        // into the next year.
        made->setLenient(false);
        format = std::move(made);
        return format.get();
    }
};

NSDateFormatter::NSDateFormatter() : _impl(std::make_unique<Impl>()) {}
NSDateFormatter::~NSDateFormatter() = default;

void NSDateFormatter::setDateFormat(std::string pattern) {
    std::lock_guard lock(_impl->mutex);
    _impl->pattern = std::move(pattern);
    _impl->format.reset();
}

// A style replaces a pattern set earlier, as on the device.
void NSDateFormatter::setDateStyle(NSDateFormatterStyle style) {
    std::lock_guard lock(_impl->mutex);
    _impl->dateStyle = style;
    _impl->pattern.reset();
    _impl->format.reset();
}

void NSDateFormatter::setTimeStyle(NSDateFormatterStyle style) {
    std::lock_guard lock(_impl->mutex);
    _impl->timeStyle = style;
    _impl->pattern.reset();
    _impl->format.reset();
}

void NSDateFormatter::setLocaleIdentifier(std::string identifier) {
    std::lock_guard lock(_impl->mutex);
    _impl->locale = std::move(identifier);
    _impl->format.reset();
}

void NSDateFormatter::setTimeZoneName(std::string name) {
    std::lock_guard lock(_impl->mutex);
    _impl->timeZone = std::move(name);
    _impl->format.reset();
}

std::string NSDateFormatter::stringFromDate(NSDate date) const {
    std::lock_guard lock(_impl->mutex);
    icu::DateFormat* format = _impl->get();
    if (!format) return {};
    icu::UnicodeString text;
    // UDate counts milliseconds since 1970, so seconds are scaled by 1000; for example, 1.5 s
    // becomes 1500.0.
    format->format(date.timeIntervalSince1970() * 1000.0, text);
    return toUTF8(text);
}

std::optional<NSDate> NSDateFormatter::dateFromString(const std::string& text) const {
    std::lock_guard lock(_impl->mutex);
    icu::DateFormat* format = _impl->get();
    // Empty text is refused before ICU is asked to parse it.
    if (!format || text.empty()) return std::nullopt;
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
    icu::ParsePosition position(0);
    const UDate parsed = format->parse(input, position);
    // A parse that stops before trailing text, such as a valid date followed by a stray letter,
    // leaves the index short of the input length and is refused just like a parse error.
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
    // The result is converted back from milliseconds to seconds.
    return NSDate(parsed / 1000.0);
}

// ---- NSNumberFormatter --------------------------------------------------------

struct NSNumberFormatter::Impl {
    std::mutex mutex;
    std::string locale = NSLocale::currentLocaleIdentifier();
    // The decimal style's own defaults.
    int maximumFractionDigits = 3;
    int minimumFractionDigits = 0;
    NSNumberFormatterRoundingMode rounding = NSNumberFormatterRoundingMode::HalfEven;
    bool grouping = true;
    // Built lazily by get() from the fields above and cleared by every setter.
    std::optional<icu::number::LocalizedNumberFormatter> format;

    const icu::number::LocalizedNumberFormatter& get() {
        if (!format) {
            // ICU takes at most 999 fraction digits.
            const int maxDigits = std::min(maximumFractionDigits, 999);
            // The minimum is clamped to the capped maximum: with a minimum of 1200 and a maximum
            // of 1500, both become 999.
            const int minDigits = std::min(minimumFractionDigits, maxDigits);
            format = icu::number::NumberFormatter::withLocale(icu::Locale::createCanonical(locale.c_str()))
                         .precision(icu::number::Precision::minMaxFraction(minDigits, maxDigits))
                         .roundingMode(icuRounding(rounding))
                         .grouping(grouping ? UNUM_GROUPING_AUTO : UNUM_GROUPING_OFF);
        }
        return *format;
    }
};

NSNumberFormatter::NSNumberFormatter() : _impl(std::make_unique<Impl>()) {}
NSNumberFormatter::~NSNumberFormatter() = default;

void NSNumberFormatter::setLocaleIdentifier(std::string identifier) {
    std::lock_guard lock(_impl->mutex);
    _impl->locale = std::move(identifier);
    _impl->format.reset();
}

// The later of the two limits wins when they cross.
void NSNumberFormatter::setMaximumFractionDigits(int digits) {
    std::lock_guard lock(_impl->mutex);
    _impl->maximumFractionDigits = std::max(digits, 0);
    // A negative count becomes 0, and the minimum is pulled down to meet the new maximum: with a
    // minimum of 4, setting the maximum to 2 leaves both at 2.
    _impl->minimumFractionDigits = std::min(_impl->minimumFractionDigits, _impl->maximumFractionDigits);
    _impl->format.reset();
}

void NSNumberFormatter::setMinimumFractionDigits(int digits) {
    std::lock_guard lock(_impl->mutex);
    _impl->minimumFractionDigits = std::max(digits, 0);
    // The maximum is pushed up to meet the new minimum: with a maximum of 3, setting the minimum
    // to 5 makes both 5.
    _impl->maximumFractionDigits = std::max(_impl->maximumFractionDigits, _impl->minimumFractionDigits);
    _impl->format.reset();
}

void NSNumberFormatter::setRoundingMode(NSNumberFormatterRoundingMode mode) {
    std::lock_guard lock(_impl->mutex);
    _impl->rounding = mode;
    _impl->format.reset();
}

void NSNumberFormatter::setUsesGroupingSeparator(bool uses) {
    std::lock_guard lock(_impl->mutex);
    _impl->grouping = uses;
    _impl->format.reset();
}

std::string NSNumberFormatter::stringFromNumber(double value) const {
    std::lock_guard lock(_impl->mutex);
    UErrorCode status = U_ZERO_ERROR;
    // formatDouble and toString share one status, so a failure in either step yields an empty
    // string.
    const icu::UnicodeString text = _impl->get().formatDouble(value, status).toString(status);
    if (U_FAILURE(status)) return {};
    return toUTF8(text);
}
