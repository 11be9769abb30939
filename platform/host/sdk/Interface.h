// The host application as a plug-in sees it (GetCOREInterface): the
// current time and ticks per frame, the system unit's scale, the scene's
// root node and nodes by handle, and new objects of a registered class.
// One per process, set by the host when it starts (SetCOREInterface); null
// in a process without a host. Main thread.
#pragma once
#include "platform/host/sdk/HostTypes.h"
#include "platform/host/sdk/WindowTypes.h"

class INode;
class Animatable;

// Units of GetMasterScale.
constexpr int UNITS_INCHES = 0, UNITS_FEET = 1, UNITS_MILES = 2, UNITS_MILLIMETERS = 3, UNITS_CENTIMETERS = 4,
              UNITS_METERS = 5, UNITS_KILOMETERS = 6;
constexpr int kTicksPerSecond = 4800;

class Interface {
public:
  virtual ~Interface() = default;
  virtual TimeValue GetTime() = 0;
  virtual int GetTicksPerFrame() { return 160; }
  // Metres per system unit.
  virtual double GetSystemUnitMetres() { return 1.0; }
  virtual INode* GetRootNode() = 0;
  virtual INode* GetINodeByHandle(ULONG handle) = 0;
  // A new object of the registered class, or null.
  virtual Animatable* CreateInstance(SClass_ID superClass, Class_ID id) = 0;
};

HOSTUI_API Interface* GetCOREInterface();
HOSTUI_API void SetCOREInterface(Interface* core);
// The system unit in `units` (UNITS_METERS: metres per system unit); 1
// metre per unit without a host.
HOSTUI_API double GetMasterScale(int units);
