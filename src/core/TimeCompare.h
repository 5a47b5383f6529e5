#pragma once
// Times, and a time plus a span, compared in whole milliseconds. A value that
// lies exactly on a boundary (work ready exactly one horizon ahead, the clock
// exactly at a deadline) then never lands one floating-point step on the
// wrong side, as adding days in floating point and comparing the raw sums
// would let it.
#include "core/DateHelpers.h"

#include <cmath>

// The date-time (or span, in days) in whole milliseconds.
inline qint64 MsOf(TDateTime value)
{
    return qint64(std::llround(value * MSecsPerDay));
}

// True when `a` is later than `b` plus `span` (days; may be negative).
inline bool LaterThan(TDateTime a, TDateTime b, TDateTime span = 0)
{
    return MsOf(a) > MsOf(b) + MsOf(span);
}
