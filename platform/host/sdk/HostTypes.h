// The host SDK's basic types and constants: time in ticks, two-part class
// identifiers, super-class identifiers, the results of file and reference
// operations and the reference messages. Plain values; no state.
#pragma once
#include <cstdint>

using BOOL = int;
using ULONG = unsigned long;
using USHORT = unsigned short;
using DWORD = uint32_t;
using MCHAR = char;
using TimeValue = int;
using ParamID = short;
using BlockID = unsigned char;
using StringResID = int;
using PartID = unsigned long;
using RefMessage = unsigned int;
using SClass_ID = ULONG;
using HINSTANCE = void*;

constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

// Time is counted in ticks; the interval ends stand for the infinities.
constexpr TimeValue TIME_NegInfinity = INT32_MIN;
constexpr TimeValue TIME_PosInfinity = INT32_MAX;

// The version every host library reports from LibVersion.
constexpr ULONG VERSION_3DSMAX = 0x32642200;

// Super classes the host knows (the class registry refuses any other).
constexpr SClass_ID BASENODE_CLASS_ID = 0x1;
constexpr SClass_ID GEN_DERIVOB_CLASS_ID = 0x2;
constexpr SClass_ID GEOMOBJECT_CLASS_ID = 0x10;
constexpr SClass_ID CAMERA_CLASS_ID = 0x20;
constexpr SClass_ID LIGHT_CLASS_ID = 0x30;
constexpr SClass_ID HELPER_CLASS_ID = 0x50;
constexpr SClass_ID OSM_CLASS_ID = 0x810;
constexpr SClass_ID WSM_CLASS_ID = 0x820;
constexpr SClass_ID ATMOSPHERIC_CLASS_ID = 0x900;
constexpr SClass_ID RENDER_EFFECT_CLASS_ID = 0x910;
constexpr SClass_ID MATERIAL_CLASS_ID = 0xC00;
constexpr SClass_ID TEXMAP_CLASS_ID = 0xC10;
constexpr SClass_ID RENDERER_CLASS_ID = 0xF00;
constexpr SClass_ID RENDER_ELEMENT_CLASS_ID = 0x1150;
constexpr SClass_ID BAKE_ELEMENT_CLASS_ID = 0x1151;
constexpr SClass_ID PARAMETER_BLOCK2_CLASS_ID = 0x82;

// RenderBegin flag: the render is the material editor's.
constexpr ULONG RENDERBEGIN_IN_MEDIT = 0x1;

// Results of the chunk reader and writer.
enum IOResult { IO_OK = 0, IO_END = 1, IO_ERROR = 2 };

// Results of reference operations.
enum RefResult { REF_FAIL = 0, REF_SUCCEED = 1, REF_DONTCARE = 2, REF_STOP = 3 };

// Messages sent to dependents.
constexpr RefMessage REFMSG_CHANGE = 0x50;
constexpr RefMessage REFMSG_TARGET_DELETED = 0x20;
constexpr PartID PART_ALL = 0xFFFFFFFF;
constexpr PartID PART_TOPO = 0x1, PART_GEOM = 0x2;
// A camera became targeted or free: its nodes' controllers changed.
constexpr RefMessage REFMSG_CAMERA_TARGET_CHANGED = 0x211;
// Asks the dependents for a node that carries the sender: its partID points
// at a ULONG that the first node reached sets to its handle (the node stops
// the spread there).
constexpr RefMessage REFMSG_GET_NODE_HANDLE = 0x212;

// The two-part class identifier.
class Class_ID {
public:
  Class_ID() = default;
  Class_ID(ULONG a, ULONG b) : a(a), b(b) {}
  ULONG PartA() const { return a; }
  ULONG PartB() const { return b; }
  bool operator==(const Class_ID& o) const { return a == o.a && b == o.b; }
  bool operator!=(const Class_ID& o) const { return !(*this == o); }

private:
  ULONG a = 0xFFFFFFFF;
  ULONG b = 0xFFFFFFFF;
};

// The two-part identifier of an interface an object may offer
// (Animatable::GetInterface(Interface_ID)).
class Interface_ID {
public:
  Interface_ID() = default;
  Interface_ID(ULONG a, ULONG b) : a(a), b(b) {}
  ULONG PartA() const { return a; }
  ULONG PartB() const { return b; }
  bool operator==(const Interface_ID& o) const { return a == o.a && b == o.b; }
  bool operator!=(const Interface_ID& o) const { return !(*this == o); }

private:
  ULONG a = 0;
  ULONG b = 0;
};

// The class of parameter blocks (saved as objects of their own).
inline Class_ID paramBlock2ClassID() { return Class_ID(0x7ead1234, 0x2011); }

// Why DllMain is called.
constexpr ULONG DLL_PROCESS_DETACH = 0, DLL_PROCESS_ATTACH = 1, DLL_THREAD_ATTACH = 2, DLL_THREAD_DETACH = 3;

// Marks a host library's entry points (the only symbols it exports).
#define HOST_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
