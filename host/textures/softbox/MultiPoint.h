// MultiPoint: the base of the editor windows whose content is a row of
// points. Over CIWnd it keeps the current point and a selection table (0
// not selected, 1 selected, 2 inside the rubber band being drawn), and does
// what every point editor shares: click, Ctrl-click and rubber-band
// selection, the start and end of a point drag, the right-click command
// menu, zooming while Alt is held with a mouse button (a 20 ms timer), the
// marker size kept per window class in the registry ("Mark size" under
// HKEY_LOCAL_MACHINE\software\quarnsoft\MP\<class>, default 6, at most 100),
// and the WM_NOTIFY notifications through which the parent learns of every
// edit. The derived class says what the points are (HitTest, PointCount,
// KeyPosition) and what the menu's commands do.
//
// A registry that refuses the write (HKEY_LOCAL_MACHINE without rights)
// keeps the new mark size for this window and writes one debug line.
// Ownership and threads as CIWnd.
#pragma once
#include "host/textures/softbox/CIWnd.h"
#include "host/textures/softbox/iArray.h"
#include "platform/host/sdk/HostDialogs.h"

#include <string>

class MultiPoint : public CIWnd {
public:
  enum Selection { unselected = 0, selected = 1, inBand = 2 };
  enum Flag : uint8_t { altZoom = 1, rubberBand = 2, pointDrag = 4 };
  enum Command {
    cmdDelete = 61440,
    cmdFit = 61441,
    cmdClear = 61442,
    cmdEdit = 61443,
    cmdRefine = 61444,
    cmdSave = 61445,
    cmdLoad = 61446,
    cmdMarkSize = 61447
  };
  // Notification codes (WM_NOTIFY to the parent) and their values.
  enum Notification {
    nBeginEdit = 1,       // before a deletion or a key drag
    nEndEdit = 2,         // after it
    nMoved = 3,           // a point moved by dragging
    nAdded = 4,           // a point was added
    nDeleted = 5,         // a point was deleted
    nRangeChanged = 6,    // the visible range changed (4: points scaled with it)
    nReplaced = 7,        // all points replaced (0 clear, 1 load)
    nChanged = 8,         // a point's values changed
    nBeginTransform = 9,  // a middle-button press or Ctrl wheel step
    nEndTransform = 10,
    nCurrent = 11,        // the current point changed (-1: none)
    nPickColor = 101      // the parent asked for a colour
  };
  static constexpr uintptr_t zoomTimer = 64052;
  static constexpr UINT zoomPeriod = 20;
  static constexpr unsigned defaultMarkSize = 6, maxMarkSize = 100;
  static constexpr const char* registryValue = "Mark size";

  // WM_NOTIFY's record: the header, then the value the parent may change.
  struct NotifyRecord {
    NMHDR hdr;
    int64_t value;
  };

  // WM_NOTIFY to the parent; the value as the parent left it.
  int64_t Notify(int code, int64_t value);

  virtual int HitTest(Point p) = 0;
  virtual int PointCount() = 0;
  virtual Point KeyPosition(int i) = 0;
  virtual void AddMenuItems(HMENU) {}
  virtual void GetRange(float&, float&) {}
  virtual void SetRange(float, float, bool, bool) {}
  virtual void FitRange() {}

  void OnCreate(CREATESTRUCTA* cs) override;
  void OnMouseMove(Point p, unsigned keys) override;
  void OnLButtonDown(Point p, unsigned keys) override;
  void OnLButtonUp(Point p, unsigned keys) override;
  void OnRButtonDown(Point p, unsigned keys) override;
  void OnCommand(int id, LPARAM lParam) override;
  bool PreTranslate(UINT& msg, WPARAM& wParam, LPARAM& lParam) override;

  // The registry key of a window class's mark size.
  static std::string registryKey(const char* className);
  // The mark size of this window's class from the registry (6 when unreadable).
  void ReadMarkSize();

  int current = -1;
  unsigned markSize = defaultMarkSize;
  iArray<int> selection{4};
  uint8_t mpFlags = 0;
  Point anchor;     // the band's fixed corner, the drag offset, or a pan's last point
  Point menuPoint;  // where the menu opened or Alt zooming started

protected:
  bool selectedAt(int i) const { return i >= 0 && i < selection.Count() && selection[i] != unselected; }
  void setCurrent(int i);

private:
  void writeMarkSize();
  void editMarkSize();
};
