// GradientControl: a colour gradient held as keys of position and colour,
// interpolated by cubic curves over the key index: a position curve
// (monotone, flat outside) and a CurveSet of red, green and blue (monotone,
// clamped). Key i is value i of each of the four curves; the keys are in
// ascending order of position. A new gradient has two keys, 0 black and 1
// white, and the visible range 0 to 1. The soft box map owns four of them
// without windows and only loads keys and looks colours up; a window of the
// class "GradientControl" (registered when the library attaches) makes one
// that edits its keys: a strip painted with the gradient, key triangles
// along the bottom edge, selection and dragging (MultiPoint), wheel zoom
// around the cursor, middle-button panning, double click for a key or its
// colour, Delete, the command menu (Delete, Fit, Clear, Edit, Refine, Save,
// Load, Mark size) and the notifications to the parent.
//
// Screen mapping: with W the client width, position p is drawn at column
// round(W (p - start) / width) (halves away from zero); column x stands for
// position x width / W + start.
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
#include "host/textures/softbox/MultiPoint.h"
#include "platform/host/sdk/AColor.h"
#include "textures/standalone/cspline/CurveSet.h"

#include <string>
#include <vector>

class GradientControl : public MultiPoint {
public:
  static constexpr const char* className = "GradientControl";
  // The window style bit of the soft box dialog's controls: colours come
  // from the parent (notification 101), not from the colour dialog.
  static constexpr DWORD parentPicksColour = 0x1;
  static constexpr float zoomIn = 0.8888889f, zoomOut = 1.125f;
  static constexpr float dragStop = 0.99999f;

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
  // The curves' coefficients built again from the keys; the view invalidated.
  void rebuild();
  // The keys replaced by `keys` (at least two, else nothing changes) and
  // the curves rebuilt.
  bool loadKeys(const std::vector<Key>& keys);
  // Two keys, 0 black and 1 white, and the range 0 to 1; no key current.
  void clear();
  int isSelected(int i) const { return i >= 0 && i < selection.Count() ? selection[i] : 0; }
  void resetSelection();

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

  // The window class "GradientControl" (its factory makes a new control).
  static bool registerWindowClass(HINSTANCE instance);
  static CIWnd* factory();

  // The window.
  void OnNcCreate(CREATESTRUCTA* cs) override;
  void OnPaint(PAINTSTRUCT* ps) override;
  void OnMouseMove(Point p, unsigned keys) override;
  void OnMButtonDown(Point p, unsigned keys) override;
  void OnMButtonUp(Point p, unsigned keys) override;
  void OnLButtonDblClk(Point p, unsigned keys) override;
  void OnMouseWheel(Point p, unsigned keys, int delta) override;
  void OnCommand(int id, LPARAM lParam) override;
  bool OnSetCursor(HWND w, unsigned hit, unsigned msg) override;
  void OnKeyDown(int vk, LPARAM lParam) override;
  int HitTest(Point p) override;
  int PointCount() override { return count(); }
  Point KeyPosition(int i) override;
  void GetRange(float& start, float& end) override;
  void SetRange(float start, float end, bool notify, bool rescaleKeys) override;
  void FitRange() override;
  // Asks for a colour (the parent or the colour dialog); whether one was chosen.
  virtual bool PickColor(COLORREF& colour);

  // The column of a position and the position of a column (client width W).
  int columnOf(float p) const;
  float positionOf(float x) const;

  TUtils::CSpline position{positionFlags};
  TUtils::CurveSet colours{colourFlags};
  float rangeStart = 0, rangeWidth = 1;

private:
  int clientWidth() const;
  int clientHeight() const;
  void deleteKeys();
  void insertKey(int k, float pos, const Color& c);
  void editKey();
  void saveCommand();
  void loadCommand();

  bool panCtrl = false;  // Ctrl was down at the middle-button press
  Point bandEnd;         // the cursor's last point, the rubber band's moving corner
};
