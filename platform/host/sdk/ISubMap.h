// The sub-texture-map slots of a material or texture map (interface id
// I_SUBMAP through GetInterface).
#pragma once
#include "platform/host/sdk/CStr.h"
#include "platform/host/sdk/HostTypes.h"

class Texmap;

constexpr ULONG I_SUBMAP = 0x1150;

class ISubMap {
public:
  virtual int NumSubTexmaps() { return 0; }
  virtual Texmap* GetSubTexmap(int i) { return nullptr; }
  virtual void SetSubTexmap(int i, Texmap* m) {}
  virtual CStr GetSubTexmapSlotName(int i) { return CStr(""); }
  // Whether slot i's map is switched on.
  virtual int SubTexmapOn(int i) { return 1; }

protected:
  ~ISubMap() = default;
};
