/*
 * Narrows an interval in place to the ticks it shares with another, so that validity ranges can be
 * chained.
 */
#include "platform/host/sdk/Interval.h"

#include <algorithm>

Interval& Interval::operator&=(const Interval& o) {
  if (Empty() || o.Empty()) {
    SetEmpty();
    return *this;
  }
  start = std::max(start, o.start);
  end = std::min(end, o.end);
  if (start > end) SetEmpty();
  return *this;
}
