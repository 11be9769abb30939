// hairfarmfake2011.so: the fake Hair Farm as a host library a scene file
// loads: FakeHfGroom, a geometric object that grows `hair_objects` hair
// objects on the upper half of a sphere of `radius` (hair object i on the
// i-th of as many slices around the vertical axis), `strands` strands of
// `vertices` points each, `length` long, bending down, their tips swung
// along x by `sway` per frame, `width` wide at the root and `tip` times
// that at the tip, and evaluates, at each time, to the fake Hair Farm
// object of those strands with `channels` texture channels: channel 0 the
// root's place on the sphere (u around, v up), channel 1 a colour ramp
// (u around the slice, v down the sphere), each with w running 0 at the
// root to 1 at the tip; further channels constant. With `offers` off the
// object answers no Hair Farm interface. No materials. Not a deliverable.
#include "platform/host/outside/hairfarm/FakeHairFarm.h"
#include "platform/host/outside/FakeOneBlockObject.h"
#include "platform/host/sdk/ParamBlockDesc2.h"

#include <cmath>
#include <memory>

namespace {

enum GroomParam : ParamID {
  g_hair_objects, g_strands, g_vertices, g_radius, g_length, g_width, g_tip, g_sway, g_channels, g_offers
};

Class_ID groomClassID() { return Class_ID(0x0f0b4e02, 0x7a12e002); }

class FakeHfGroom : public FakeOneBlockObject {
public:
  FakeHfGroom();
  Class_ID ClassID() override { return groomClassID(); }
  void GetClassName(CStr& s) override { s = CStr("FakeHfGroom"); }
  ObjectState Eval(TimeValue t) override;
  Object* MakeShallowCopy() override { return hair ? hair->MakeShallowCopy() : nullptr; }

private:
  fakehf::Groom groomAt(TimeValue t);
  std::unique_ptr<fakehf::HairFarmObject> hair;
};

FakeObjectClassDesc<FakeHfGroom> groomDesc("FakeHfGroom", groomClassID());

constexpr int ticksPerFrame = 160;
constexpr int maxHairObjects = 64, maxStrands = 100000, maxVertices = 64, maxChannels = 8;
constexpr float twoPi = 6.28318531f;

ParamBlockDesc2 groomParams(0, "FakeHfGroom parameters", 0, &groomDesc, P_AUTO_CONSTRUCT, 0,
  g_hair_objects, "hair_objects", TYPE_INT, 0, 0, p_default, 2, p_range, 0, maxHairObjects, p_end,
  g_strands, "strands", TYPE_INT, 0, 0, p_default, 48, p_range, 0, maxStrands, p_end,
  g_vertices, "vertices", TYPE_INT, 0, 0, p_default, 6, p_range, 0, maxVertices, p_end,
  g_radius, "radius", TYPE_FLOAT, 0, 0, p_default, 1.0, p_range, 0.0, 1000000.0, p_end,
  g_length, "length", TYPE_FLOAT, 0, 0, p_default, 0.6, p_range, 0.0, 1000000.0, p_end,
  g_width, "width", TYPE_FLOAT, 0, 0, p_default, 0.02, p_range, 0.0, 1000000.0, p_end,
  g_tip, "tip", TYPE_FLOAT, 0, 0, p_default, 1.0, p_range, 0.0, 1000.0, p_end,
  g_sway, "sway", TYPE_FLOAT, 0, 0, p_default, 0.0, p_range, -1000000.0, 1000000.0, p_end,
  g_channels, "channels", TYPE_INT, 0, 0, p_default, 2, p_range, 0, maxChannels, p_end,
  g_offers, "offers", TYPE_BOOL, 0, 0, p_default, TRUE, p_end,
  p_end);

FakeHfGroom::FakeHfGroom() { groomDesc.MakeAutoParamBlocks(this); }

fakehf::Groom FakeHfGroom::groomAt(TimeValue t) {
  fakehf::Groom g;
  const int hairs = block->GetInt(g_hair_objects), count = block->GetInt(g_strands);
  const int n = block->GetInt(g_vertices), channels = block->GetInt(g_channels);
  const float radius = block->GetFloat(g_radius), length = block->GetFloat(g_length);
  const float width = block->GetFloat(g_width), tip = block->GetFloat(g_tip);
  const float sway = block->GetFloat(g_sway) * float(t) / float(ticksPerFrame);
  // Heights spread by the golden ratio within each slice.
  const float golden = 0.618034f;
  for (int h = 0; h < hairs; h++) {
    fakehf::HairObject o;
    o.channels.resize(size_t(channels));
    for (int s = 0; s < count; s++) {
      const float around = (float(h) + (float(s) + 0.5f) / float(count)) / float(hairs);  // 0 .. 1
      const float up = 1.0f - 0.9f * std::fmod((float(s) + 0.5f) * golden, 1.0f);      // 0.1 .. 1
      const float ring = std::sqrt(std::max(0.0f, 1 - up * up));
      const Point3 dir(ring * std::cos(twoPi * around), up, ring * std::sin(twoPi * around));
      std::vector<Point3> strand;
      std::vector<float> widths, w;
      for (int j = 0; j < n; j++) {
        const float a = n > 1 ? float(j) / float(n - 1) : 0.0f;
        // Out from the root, bending down under its weight, the tip swung.
        strand.push_back(dir * (radius + length * a) + Point3(sway * a * a, -0.3f * length * a * a, 0));
        widths.push_back(width * (1 + (tip - 1) * a));
        w.push_back(a);
      }
      o.strands.push_back(strand);
      o.widths.push_back(widths);
      const float slice = (float(s) + 0.5f) / float(count);
      for (int c = 0; c < channels; c++) {
        const std::pair<float, float> uv = c == 0   ? std::pair<float, float>(around, up)
                                           : c == 1 ? std::pair<float, float>(0.15f + 0.8f * slice, 1.0f - up)
                                                    : std::pair<float, float>(0.1f * float(c), 0.1f * float(c));
        o.channels[size_t(c)].uv.push_back(uv);
        o.channels[size_t(c)].w.push_back(w);
      }
    }
    g.hairs.push_back(std::move(o));
  }
  return g;
}

ObjectState FakeHfGroom::Eval(TimeValue t) {
  hair = std::make_unique<fakehf::HairFarmObject>(groomAt(t));
  hair->answersNothing = !block->GetInt(g_offers);
  ObjectState os(hair.get());
  os.valid = Interval(t, t);
  return os;
}

}  // namespace

HOST_PLUGIN_EXPORT const MCHAR* LibDescription() { return "Fake Hair Farm hair"; }
HOST_PLUGIN_EXPORT int LibNumberClasses() { return 1; }
HOST_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) { return i == 0 ? &groomDesc : nullptr; }
HOST_PLUGIN_EXPORT ULONG LibVersion() { return VERSION_3DSMAX; }
