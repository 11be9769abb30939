/*
 * Supplies a procedural sphere, a modifier that scales it, and a helper that adds a sphere for the
 * length of a render. The renderer reaches the sphere through its TRenderObject interface and asks
 * it for instances, whose compileGeometry hands sphere primitives to the ray server. The modifier
 * changes the sphere's scale factor, which radiusAt multiplies into the block's radius. The helper
 * works from the pre-render and post-render notifications. With the trace parameter set, the
 * sphere and its instances write their calls to the debugger output, where their order can be
 * read.
 */
#include "platform/host/testplugins/hosttest/TestSceneObjects.h"

#include "geometry/particles/ParticleChild.h"
#include "platform/host/sdk/DebugOutput.h"
#include "platform/host/sdk/Hold.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/Notify.h"
#include "platform/host/sdk/Renderer.h"
#include "platform/host/sdk/TriObject.h"
#include "platform/host/testplugins/hosttest/TestHostShell.h"
#include "platform/host/trender/HostShadeData.h"
#include "platform/host/trender/OneLeafPrimitive.h"
#include "platform/host/trender/TeskCore.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

TestHostClassDesc<TestSphere> sphereDesc("TestSphere", GEOMOBJECT_CLASS_ID, Class_ID(0x7e571005, 0x2a5c0005));
TestHostClassDesc<TestScaleModifier> scaleDesc("TestScaleModifier", OSM_CLASS_ID, Class_ID(0x7e571006, 0x2a5c0006));
TestHostClassDesc<TestRenderHook> hookDesc("TestRenderHook", HELPER_CLASS_ID, Class_ID(0x7e571007, 0x2a5c0007));

const Point3 hookOffset(0.0f, 0.0f, 0.0f);

ParamBlockDesc2 sphereParams(0, "TestSphere parameters", 0, &sphereDesc, P_AUTO_CONSTRUCT, 0,
  sphere_radius, "radius", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 1.0, p_range, 0.0, 1000000.0, p_end,
  sphere_trace, "trace", TYPE_BOOL, 0, 0, p_default, 0, p_end,
  sphere_null_instance, "null_instance", TYPE_BOOL, 0, 0, p_default, 0, p_end,
  p_end);

ParamBlockDesc2 scaleParams(0, "TestScaleModifier parameters", 0, &scaleDesc, P_AUTO_CONSTRUCT, 0,
  scale_scale, "scale", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 1.0, p_range, 0.0, 1000000.0, p_end,
  scale_hold, "hold", TYPE_INT, 0, 0, p_default, -1, p_range, -1, 1000000, p_end,
  p_end);

ParamBlockDesc2 hookParams(0, "TestRenderHook parameters", 0, &hookDesc, P_AUTO_CONSTRUCT, 0,
  hook_offset, "offset", TYPE_POINT3, 0, 0, p_default, &hookOffset, p_end,
  hook_radius, "radius", TYPE_FLOAT, 0, 0, p_default, 0.5, p_range, 0.0, 1000000.0, p_end,
  p_end);

// The sphere of one frame sample (static) or one motion interval (moving),
// whose expansion adds one sphere leaf.
template <class Child>
using SphereTop = OneLeafPrimitive<Child, ParticleChildEnd>;

class TestSphereInstance : public TRenderInstance {
public:
  explicit TestSphereInstance(TestSphere* sphere) : sphere(sphere) {}

  void renderBegin(TimeValue t, TeskCore* c) override {
    TRenderInstance::renderBegin(t, c);
    sphere->trace(node, "instance renderBegin");
  }
  void frameBegin(TimeValue t, TeskCore* c) override {
    TRenderInstance::frameBegin(t, c);
    sphere->trace(node, "instance frameBegin");
  }
  void frameEnd(TeskCore* c) override {
    TRenderInstance::frameEnd(c);
    sphere->trace(node, "instance frameEnd");
  }
  void renderEnd(TeskCore* c) override {
    TRenderInstance::renderEnd(c);
    // The primitives point to shade data held by this instance, so they are dropped while it still
    // exists.
    tops.clear();
    sphere->trace(node, "instance renderEnd");
  }

  // The sphere at the node's origin, its radius scaled by the node's largest axis.
  ParticleChildEnd endAt(TimeValue t, const TracePoint& offset) {
    const TraceTransform m = coreTransform(node->GetObjTMAfterWSM(t), offset);
    ParticleChildEnd e;
    e.point = m.offs.toVector();
    // A sphere leaf has one radius, so under uneven scaling the longest axis counts: radius 2 with
    // axis lengths 1, 3 and 0.5 gives 6.
    float axis = 0;
    for (int i = 0; i < 3; i++) axis = std::max(axis, m.m[i].length());
    e.size = sphere->radiusAt(t) * axis;
    return e;
  }

  int compileGeometry(TeskCore* c) override {
    // Compiling again replaces the former primitives, which must go before the moving shade
    // instances they point to.
    tops.clear();
    shadeData.bind(this);
    still.bind(this);
    if (!c || !node || !coreInstance) return 0;
    sphere->trace(node, "instance compileGeometry");
    HostRayServer* server = c->getSequenceData().rayServer;
    const TeskCoreFrameData& fd = c->getFrameData();
    if (!motion) {
      tops.emplace_back(new SphereTop<StaticSphere>(endAt(time, fd.sceneOffset), {}, 0, 0, &shadeData, &still,
                                                    &shadeData));
      return server->addStaticOnDemand(tops.back().get(), 0, server->getCurrentId());
    }
    // One moving sphere per interval between the frame's geometry samples.
    const int n = std::max(2, getNumGeometrySamples(c));
    moving.clear();
    // With 3 samples there are two spheres, covering 0 to 0.5 and 0.5 to 1 of the frame interval.
    // The minimum of 2 samples keeps n - 1 from being zero in the divisions.
    for (int i = 0; i + 1 < n; i++) {
      const float f0 = float(i) / float(n - 1), f1 = float(i + 1) / float(n - 1);
      // Rounds to the nearest tick, using floor so that negative times round the same way: between
      // 100 and 205 the middle is 152.5, which becomes 153.
      const auto tick = [&](float f) { return TimeValue(std::floor((fd.end - fd.start) * f + fd.start + 0.5)); };
      // Held by pointer, so the address given to the primitive stays good when the vector grows.
      moving.push_back(std::make_unique<ShadeInstance<1>>(i));
      moving.back()->bind(this);
      tops.emplace_back(new SphereTop<MovingSphere>(endAt(tick(f0), fd.sceneOffset), endAt(tick(f1), fd.sceneOffset),
                                                    f0, f1, &shadeData, moving.back().get(), &shadeData));
      server->addMovingOnDemand(tops.back().get(), 0, server->getCurrentId());
    }
    return int(tops.size());
  }

  TestSphere* sphere;
  ShadeData shadeData;
  ShadeInstance<0> still;
  std::vector<std::unique_ptr<ShadeInstance<1>>> moving;
  // Declared last and so destroyed first, because the primitives point to the shade data members
  // above.
  std::vector<std::unique_ptr<GenericPrimitive>> tops;
};

// The render hooks: what they write and do around a render.
void preRender(void* param, NotifyInfo* info) {
  auto* hook = static_cast<TestRenderHook*>(param);
  auto* rp = static_cast<RendParams*>(info->callParam);
  Interface* ip = GetCOREInterface();
  Renderer* r = ip ? ip->GetCurrentRenderer() : nullptr;
  const bool tesk = r && r->GetInterface(teskRendererInterfaceID());
  char line[256];
  std::snprintf(line, sizeof line, "TestRenderHook: pre-render %dx%d frame %d motion blur %d renderer %s\n",
                rp ? rp->width : -1, rp ? rp->height : -1, rp ? rp->firstFrame : -1, rp ? rp->motionBlur : -1,
                tesk ? "Tesk" : r ? "other" : "none");
  OutputDebugStringA(line);
  // A node still there from an earlier pre-render is kept, so a repeated notification does not add
  // a second sphere.
  if (!tesk || !ip || hook->renderNode) return;
  const bool held = theHold.Holding();
  // Keeps the node's creation out of the undo record; the Resume below must match it, or undo
  // recording would stay off.
  if (held) theHold.Suspend();
  auto* sphere = new TestSphere;
  sphere->block->SetValue(sphere_radius, 0, hook->block->GetFloat(hook_radius));
  hook->renderNode = ip->CreateObjectNode(sphere);
  if (hook->renderNode) {
    hook->renderNode->SetName("TestRenderHook sphere");
    hook->renderNode->SetNodeTM(0, TransMatrix(hook->block->GetPoint3(hook_offset)));
  }
  if (held) theHold.Resume();
}

void postRender(void* param, NotifyInfo*) {
  auto* hook = static_cast<TestRenderHook*>(param);
  Interface* ip = GetCOREInterface();
  if (hook->renderNode && ip) {
    const bool held = theHold.Holding();
    if (held) theHold.Suspend();
    ip->DeleteNode(hook->renderNode, TRUE, FALSE);
    // Cleared so that the next pre-render creates a sphere again.
    hook->renderNode = nullptr;
    if (held) theHold.Resume();
  }
  char line[128];
  // Read after this function's own Resume, so a suspension left open elsewhere shows as a nonzero
  // count.
  std::snprintf(line, sizeof line, "TestRenderHook: post-render hold suspended %d\n", theHold.SuspendCount());
  OutputDebugStringA(line);
}

}  // namespace

TestSphere::TestSphere() { sphereDesc.MakeAutoParamBlocks(this); }
ClassDesc2* TestSphere::classDesc() { return &sphereDesc; }
Class_ID TestSphere::ClassID() { return sphereDesc.ClassID(); }

void* TestSphere::GetInterface(ULONG id) {
  // The caller gets a void pointer, so the cast has to supply the address of the TRenderObject
  // part, which can differ from that of the whole object.
  if (id == I_TRENDEROBJECT) return static_cast<TRenderObject*>(this);
  return GeomObject::GetInterface(id);
}

Interval TestSphere::ObjectValidity(TimeValue t) {
  Interval valid = FOREVER;
  float r = 0;
  // GetValue narrows the interval to the span over which the radius keeps its value at t; without
  // a block it stays FOREVER.
  if (block) block->GetValue(sphere_radius, t, r, valid);
  return valid;
}

// The copy gets a block of its own and the accumulated scale, so scaling the copy leaves this
// sphere unchanged.
Object* TestSphere::MakeShallowCopy() {
  auto* copy = new TestSphere;
  for (ParamID id : {sphere_radius, sphere_trace, sphere_null_instance}) {
    if (id == sphere_radius) copy->block->SetValue(id, 0, block->GetFloat(id));
    else copy->block->SetValue(id, 0, block->GetInt(id));
  }
  copy->scale = scale;
  return copy;
}

// A radius of 2 under a scale of 1.5 gives 3; without a block the radius counts as 1.
float TestSphere::radiusAt(TimeValue t) { return (block ? block->GetFloat(sphere_radius, t) : 1.0f) * scale; }

void TestSphere::trace(INode* n, const char* call) {
  if (!block || !block->GetInt(sphere_trace)) return;
  const std::string line = std::string("TestSphere ") + (n ? n->GetName() : "?") + ": " + call + "\n";
  OutputDebugStringA(line.c_str());
}

int TestSphere::init(ObjectState& os, INode* n, TeskCore* c) {
  TRenderObject::init(os, n, c);
  trace(n, "init");
  return 1;
}

TRenderInstance* TestSphere::newRenderInstance(INode* n, TeskCore* c, int index) {
  trace(n, "newRenderInstance");
  if (block && block->GetInt(sphere_null_instance)) return nullptr;
  auto* instance = new TestSphereInstance(this);
  instance->init(this, n, c, index);
  // Chooses the branch in compileGeometry: 1 builds moving spheres, 0 a static one. A null core
  // counts as no motion blur.
  instance->motion = c && c->getSequenceData().motionBlur ? 1 : 0;
  return instance;
}

void TestSphere::deleteRenderInstance(TRenderInstance* instance) {
  // Traced before the base call, because the node is read from the instance; a null instance falls
  // back to the object's own node.
  trace(instance ? instance->node : node, "deleteRenderInstance");
  TRenderObject::deleteRenderInstance(instance);
}

void TestSphere::renderBegin(TimeValue, TeskCore*) { trace(node, "renderBegin"); }
void TestSphere::renderEnd(TeskCore*) { trace(node, "renderEnd"); }
void TestSphere::frameBegin(TimeValue, TeskCore*) { trace(node, "frameBegin"); }
void TestSphere::frameEnd(TeskCore*) { trace(node, "frameEnd"); }

TestScaleModifier::TestScaleModifier() { scaleDesc.MakeAutoParamBlocks(this); }
ClassDesc2* TestScaleModifier::classDesc() { return &scaleDesc; }
Class_ID TestScaleModifier::ClassID() { return scaleDesc.ClassID(); }

Interval TestScaleModifier::LocalValidity(TimeValue t) {
  Interval valid = FOREVER;
  float s = 0;
  if (block) block->GetValue(scale_scale, t, s, valid);
  const int hold = block ? block->GetInt(scale_hold) : -1;
  // Limits the validity to hold ticks on both sides: 20 at time 100 gives 80 to 120, and 0 gives
  // the single tick. The default of -1 leaves the scale's own interval alone.
  if (hold >= 0) valid &= Interval(t - hold, t + hold);
  return valid;
}

// Meshes are scaled vertex by vertex about the object's origin, spheres through their factor, so
// stacked scales of 2 and 3 give 6; other object classes pass unchanged.
void TestScaleModifier::ModifyObject(TimeValue t, ModContext&, ObjectState* os, INode*) {
  if (!os || !os->obj || !block) return;
  const float s = block->GetFloat(scale_scale, t);
  if (os->obj->ClassID() == triObjectClassID()) {
    Mesh& m = static_cast<TriObject*>(os->obj)->mesh;
    for (Point3& p : m.verts) p = p * s;
  } else if (os->obj->ClassID() == sphereDesc.ClassID()) {
    static_cast<TestSphere*>(os->obj)->scale *= s;
  }
}

TestRenderHook::TestRenderHook() {
  hookDesc.MakeAutoParamBlocks(this);
  RegisterNotification(preRender, this, NOTIFY_PRE_RENDER);
  RegisterNotification(postRender, this, NOTIFY_POST_RENDER);
}

TestRenderHook::~TestRenderHook() {
  // Must name the same function, object and code as the registration; a callback left behind would
  // be called with a pointer to a deleted hook.
  UnRegisterNotification(preRender, this, NOTIFY_PRE_RENDER);
  UnRegisterNotification(postRender, this, NOTIFY_POST_RENDER);
}

ClassDesc2* TestRenderHook::classDesc() { return &hookDesc; }
Class_ID TestRenderHook::ClassID() { return hookDesc.ClassID(); }
