// GradientControl: a colour gradient held as keys of position and colour,
// interpolated by cubic curves over the key index: a position curve
// (monotone, flat outside) and a CurveSet of red, green and blue (monotone,
// clamped). Key i is value i of each of the four curves; the keys are in
// ascending order of position. A new gradient has two keys, 0 black and 1
// white, and the visible range 0 to 1. This is the gradient without its
// window: the soft box map owns four of them and only loads keys and looks
// colours up; the editor window on the same data is the soft box editor's.
//
// A gradient never holds fewer than two keys, so getColor always has a
// segment: loading fewer changes nothing.
//
// .grd files (little-endian): magic 0x00009D00, the key count n, n keys of
// four floats (position, red, green, blue), the visible range's width and
// start, a 0 word: 20 + 16 n bytes. Reading checks the count against the
// file's size before anything changes, and refuses non-finite values and
// falling positions as it refuses a wrong magic ("Invalid file").
//
// Ownership: the gradient owns its curves. Threads: loading and editing on
// the host's main thread; getColor from every render thread at once, only
// reading.
#pragma once
#include "platform/host/sdk/AColor.h"
#include "platform/host/sdk/WindowTypes.h"
#include "textures/standalone/cspline/CurveSet.h"

#include <string>
#include <vector>

class GradientControl {
public:
  static constexpr int positionFlags = TUtils::CSpline::monotone | TUtils::CSpline::flatOutside;  // 10
  static constexpr int colourFlags = TUtils::CSpline::monotone | TUtils::CSpline::clamped;        // 6
  static constexpr int minKeys = 2;

  struct Key {
    float position;
    Color colour;
  };

  GradientControl();
  GradientControl(const GradientControl&) = delete;
  GradientControl& operator=(const GradientControl&) = delete;

  int count() const { return position.count; }
  // The colour at `x`: the position curve inverted there, the colour curves
  // read at that parameter, each channel held in [0, 1]; before the first
  // key its colour, past the last the last's.
  Color getColor(float x) const;
  // Key i's values, for 0 <= i < count (no rebuild); false outside.
  bool setKey(int i, float pos, const Color& colour);
  bool getKey(int i, float& pos, Color* colour = nullptr) const;
  // The curves' coefficients built again from the keys.
  void rebuild();
  // The keys replaced by `keys` (at least two, else nothing changes) and
  // the curves rebuilt.
  bool loadKeys(const std::vector<Key>& keys);
  // Two keys, 0 black and 1 white, and the range 0 to 1.
  void clear();

  // The gradient written to a .grd file; "Can't write to file" (title
  // "Gradient control") when it cannot be opened for writing.
  bool save(const std::string& path);
  // The keys and range of a .grd file. A file that cannot be opened changes
  // nothing silently; a file that is not a gradient (wrong magic, a count
  // below 2 or beyond the file, non-finite values, falling positions) gives
  // "Invalid file" once and changes nothing.
  bool load(const std::string& path);

  // The bytes of a .grd file of these keys and range.
  static std::vector<unsigned char> fileBytes(const std::vector<Key>& keys, float rangeStart, float rangeWidth);
  // The keys and range of a .grd file's bytes, or false (nothing written)
  // when the bytes are not a gradient as above.
  static bool parseFile(const std::vector<unsigned char>& bytes, std::vector<Key>& keys, float& rangeStart,
                        float& rangeWidth);

  TUtils::CSpline position{positionFlags};
  TUtils::CurveSet colours{colourFlags};
  float rangeStart = 0, rangeWidth = 1;
  HWND window = nullptr;  // the owner of the control's message boxes; null without a window
};
