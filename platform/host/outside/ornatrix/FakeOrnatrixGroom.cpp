// ornatrixfake2011.so: the fake Ornatrix as a host library a scene file
// loads: FakeOxGroom, a geometric object that grows a groom on the upper
// half of a sphere (`strands` strands of `vertices` points, `length` long,
// their tips swung along x by `sway` per frame) and evaluates, at each
// time, to the fake's hair through its interfaces (`route` 0) or as the
// rooted hair object class (`route` 1); `width` is the base width and
// `tip` the width curve's multiplier at the tip (1: no curve); from tick
// `extra_after` on (-1: never) it has one strand more. It links OrnaCore,
// so the curve evaluator is there while it is loaded. Not a deliverable.
#include "platform/host/outside/ornatrix/FakeOrnatrix.h"
#include "platform/host/outside/FakeOneBlockObject.h"
#include "platform/host/sdk/ParamBlockDesc2.h"
#include "platform/host/sdk/OneBlockShell.h"

#include <cmath>
#include <memory>

namespace {

enum GroomParam : ParamID { g_strands, g_vertices, g_radius, g_length, g_width, g_tip, g_sway, g_route, g_extra_after };

class FakeOxGroom : public FakeOneBlockObject {
public:
  FakeOxGroom();
  Class_ID ClassID() override { return Class_ID(0x0f0a4e02, 0x7a11e002); }
  void GetClassName(CStr& s) override { s = CStr("FakeOxGroom"); }
  ObjectState Eval(TimeValue t) override;
  Object* MakeShallowCopy() override { return hair ? hair->MakeShallowCopy() : nullptr; }

private:
  fakeox::Groom groomAt(TimeValue t);
  std::unique_ptr<Object> hair;
};

FakeObjectClassDesc<FakeOxGroom> groomDesc("FakeOxGroom", Class_ID(0x0f0a4e02, 0x7a11e002));

constexpr int ticksPerFrame = 160;
constexpr int maxStrands = 100000, maxVertices = 64;

ParamBlockDesc2 groomParams(0, "FakeOxGroom parameters", 0, &groomDesc, P_AUTO_CONSTRUCT, 0,
  g_strands, "strands", TYPE_INT, 0, 0, p_default, 64, p_range, 0, maxStrands, p_end,
  g_vertices, "vertices", TYPE_INT, 0, 0, p_default, 6, p_range, 0, maxVertices, p_end,
  g_radius, "radius", TYPE_FLOAT, 0, 0, p_default, 1.0, p_range, 0.0, 1000000.0, p_end,
  g_length, "length", TYPE_FLOAT, 0, 0, p_default, 0.6, p_range, 0.0, 1000000.0, p_end,
  g_width, "width", TYPE_FLOAT, 0, 0, p_default, 0.02, p_range, 0.0, 1000000.0, p_end,
  g_tip, "tip", TYPE_FLOAT, 0, 0, p_default, 1.0, p_range, 0.0, 1000.0, p_end,
  g_sway, "sway", TYPE_FLOAT, 0, 0, p_default, 0.0, p_range, -1000000.0, 1000000.0, p_end,
  g_route, "route", TYPE_INT, 0, 0, p_default, 0, p_range, 0, 1, p_end,
  g_extra_after, "extra_after", TYPE_INT, 0, 0, p_default, -1, p_range, -1, 1000000000, p_end,
  p_end);

FakeOxGroom::FakeOxGroom() { groomDesc.MakeAutoParamBlocks(this); }

fakeox::Groom FakeOxGroom::groomAt(TimeValue t) {
  fakeox::Groom g;
  int count = block->GetInt(g_strands);
  const int extraAfter = block->GetInt(g_extra_after);
  if (extraAfter >= 0 && t >= extraAfter) count++;
  const int n = block->GetInt(g_vertices);
  const float radius = block->GetFloat(g_radius), length = block->GetFloat(g_length);
  const float sway = block->GetFloat(g_sway) * float(t) / float(ticksPerFrame);
  g.baseWidth = block->GetFloat(g_width);
  const float tip = block->GetFloat(g_tip);
  g.hasCurve = tip != 1.0f;
  g.curve = {1.0f, tip};
  // Roots on the upper half of the sphere, spread by the golden angle.
  const float golden = 2.39996323f;
  for (int s = 0; s < count; s++) {
    const float z = 1.0f - (float(s) + 0.5f) / float(count);  // 1 .. 0
    const float ring = std::sqrt(std::max(0.0f, 1 - z * z));
    const Point3 dir(ring * std::cos(golden * float(s)), z, ring * std::sin(golden * float(s)));
    std::vector<Point3> strand;
    for (int j = 0; j < n; j++) {
      const float a = n > 1 ? float(j) / float(n - 1) : 0.0f;
      // Out from the root, bending down under its weight, the tip swung.
      strand.push_back(dir * (radius + length * a) + Point3(sway * a * a, -0.3f * length * a * a, 0));
    }
    g.strands.push_back(strand);
  }
  return g;
}

ObjectState FakeOxGroom::Eval(TimeValue t) {
  if (block->GetInt(g_route) == 1)
    hair = std::make_unique<fakeox::ObjectHair>(groomAt(t), ornatrix::rootedHairObjectClass());
  else
    hair = std::make_unique<fakeox::InterfaceHair>(groomAt(t));
  ObjectState os(hair.get());
  os.valid = Interval(t, t);
  return os;
}

}  // namespace

HOST_PLUGIN_EXPORT const MCHAR* LibDescription() { return "Fake Ornatrix hair"; }
HOST_PLUGIN_EXPORT int LibNumberClasses() { return 1; }
HOST_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) { return i == 0 ? &groomDesc : nullptr; }
HOST_PLUGIN_EXPORT ULONG LibVersion() { return VERSION_3DSMAX; }
