// The test library's scene classes, for the renderer for the host's road:
// - TestSphere, a geometric object of one parameter block (`radius`,
//   animatable; `trace`: each renderer-for-host call is written to the
//   host's debug output as "TestSphere <node>: <call>"; `null_instance`:
//   newRenderInstance answers null) that renders through its TRenderObject
//   part: each instance registers one on-demand primitive per frame, a
//   sphere of the radius (times the modifiers' scale and the node's
//   largest axis) at the node's origin, moving over the frame's motion
//   intervals with motion blur. Its leaf is the particle kit's sphere, so
//   it renders as GeomParticleSystem's spheres do.
// - TestScaleModifier, an object-space modifier that scales a triangle
//   object's points or a TestSphere's radius by `scale`; its change holds
//   for `hold` ticks either side of the time (-1: forever).
// - TestRenderHook, a helper that, while it lives, watches the render
//   notifications: before a render it writes the render's parameters and
//   the current renderer to the debug output and, when that is Tesk, adds a
//   render-only node carrying a TestSphere of `radius` at `offset` (theHold
//   suspended meanwhile when it holds); after the render it deletes that
//   node again and writes whether theHold is suspended.
// Main thread, but the spheres' shading and expansion, which only read.
#pragma once
#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/Modifier.h"
#include "platform/host/sdk/OneBlockShell.h"
#include "platform/host/trender/TRenderObject.h"

enum TestSphereParam : ParamID { sphere_radius, sphere_trace, sphere_null_instance };
enum TestScaleParam : ParamID { scale_scale, scale_hold };
enum TestHookParam : ParamID { hook_offset, hook_radius };

// One parameter block as reference 0 (the test scene classes' shell).
template <class Base>
using TestBlockOwner = HostBlockOwner<Base>;

class TestSphere : public TestBlockOwner<GeomObject>, public TUtils::TRenderObject {
public:
  TestSphere();
  static ClassDesc2* classDesc();
  Class_ID ClassID() override;
  void GetClassName(CStr& s) override { s = CStr("TestSphere"); }
  void* GetInterface(ULONG id) override;
  Interval ObjectValidity(TimeValue t) override;
  Object* MakeShallowCopy() override;

  int init(ObjectState& os, INode* node, TUtils::TeskCore* core) override;
  TUtils::TRenderInstance* newRenderInstance(INode* node, TUtils::TeskCore* core, int index) override;
  void deleteRenderInstance(TUtils::TRenderInstance* instance) override;
  void renderBegin(TimeValue t, TUtils::TeskCore* core) override;
  void renderEnd(TUtils::TeskCore* core) override;
  void frameBegin(TimeValue t, TUtils::TeskCore* core) override;
  void frameEnd(TUtils::TeskCore* core) override;

  // The sphere's radius at t (its block's times the modifiers' scale).
  float radiusAt(TimeValue t);
  // Writes "TestSphere <node>: <call>" when `trace` is on.
  void trace(INode* node, const char* call);

  float scale = 1;  // what the modifiers above made of the radius
};

class TestScaleModifier : public TestBlockOwner<Modifier> {
public:
  TestScaleModifier();
  static ClassDesc2* classDesc();
  Class_ID ClassID() override;
  void GetClassName(CStr& s) override { s = CStr("TestScaleModifier"); }
  Interval LocalValidity(TimeValue t) override;
  void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;
};

class TestRenderHook : public TestBlockOwner<Object> {
public:
  TestRenderHook();
  ~TestRenderHook() override;
  static ClassDesc2* classDesc();
  Class_ID ClassID() override;
  SClass_ID SuperClassID() override { return HELPER_CLASS_ID; }
  void GetClassName(CStr& s) override { s = CStr("TestRenderHook"); }

  INode* renderNode = nullptr;  // the node added for the render, or null
};
