/*
 * Reads the present time from Clock::current(), so all three functions follow whichever clock is
 * current.
 */
#include "NSDate.h"

#include "Clock.h"

NSDate NSDate::date() { return NSDate(Clock::current().now()); }

NSDate NSDate::dateWithTimeIntervalSinceNow(NSTimeInterval seconds) { return NSDate(Clock::current().now() + seconds); }

NSTimeInterval NSDate::timeIntervalSinceNow() const { return _t - Clock::current().now(); }
