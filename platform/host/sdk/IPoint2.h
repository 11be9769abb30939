// A point of a viewport's window in pixels (x right, y down). Plain value.
#pragma once

struct IPoint2 {
  int x = 0, y = 0;
  IPoint2() = default;
  IPoint2(int x, int y) : x(x), y(y) {}
  bool operator==(const IPoint2& o) const { return x == o.x && y == o.y; }
};
