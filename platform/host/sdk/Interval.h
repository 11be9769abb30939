// A validity interval of ticks, both ends included. NEVER (both ends at
// TIME_NegInfinity) is the empty interval; FOREVER spans all time.
#pragma once
#include "platform/host/sdk/HostTypes.h"

class Interval {
public:
  Interval() : start(TIME_NegInfinity), end(TIME_NegInfinity) {}
  Interval(TimeValue s, TimeValue e) : start(s), end(e) {}
  TimeValue Start() const { return start; }
  TimeValue End() const { return end; }
  void Set(TimeValue s, TimeValue e) { start = s, end = e; }
  void SetStart(TimeValue s) { start = s; }
  void SetEnd(TimeValue e) { end = e; }
  void SetInfinite() { Set(TIME_NegInfinity, TIME_PosInfinity); }
  void SetEmpty() { Set(TIME_NegInfinity, TIME_NegInfinity); }
  void SetInstant(TimeValue t) { Set(t, t); }
  bool Empty() const { return start > end || (start == TIME_NegInfinity && end == TIME_NegInfinity); }
  bool InInterval(TimeValue t) const { return !Empty() && start <= t && t <= end; }
  // The intersection; empty (NEVER) when the two do not overlap.
  Interval& operator&=(const Interval& o);
  bool operator==(const Interval& o) const { return start == o.start && end == o.end; }
  bool operator!=(const Interval& o) const { return !(*this == o); }

private:
  TimeValue start, end;
};

inline const Interval FOREVER(TIME_NegInfinity, TIME_PosInfinity);
inline const Interval NEVER(TIME_NegInfinity, TIME_NegInfinity);
