// What the hair tests share: a GeomMayaHair plug-in made in-process with a
// renderer whose log records its messages, parameters set by name, and a
// shading context placed on one hair segment.
#pragma once
#include "framework/PluginDescList.h"
#include "geometry/hair/GeomMayaHair.h"
#include "geometry/hair/MayaHairInstance.h"
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "shading/brdflib/tests/ShadingTestContext.h"

#include <memory>
#include <string>
#include <vector>

namespace HairTest {

using namespace TUtils;

struct HairFixture {
  TeskRenderer renderer;
  RecordingProgress log;
  PluginClassDesc<GeomMayaHairPlugin> desc{2010021001, "GeomMayaHair", {EXT_STATIC_GEOM_SOURCE, EXT_TESK_PLUGIN}};
  GeomMayaHairPlugin* hair = nullptr;

  HairFixture() {
    hair = static_cast<GeomMayaHairPlugin*>(desc.newPlugin(nullptr));
    hair->setPluginName("tuft");
    renderer.getSequenceData().progress = &log;
  }
  ~HairFixture() { desc.deletePlugin(hair); }

  void set(const char* name, const TeskParamValue& v) { hair->setParameter(new TeskPluginParameter(name, v)); }
  void counts(const std::vector<int>& c) { set("num_hair_vertices", TeskParamValue::ofIntList(c)); }
  void vertices(const std::vector<Vector>& v) { set("hair_vertices", TeskParamValue::ofVectorList(v)); }
  void floats(const char* name, const std::vector<float>& f) {
    std::vector<TeskParamValue> items;
    for (float x : f) items.push_back(TeskParamValue::ofFloat(x));
    set(name, TeskParamValue::ofList(items));
  }
  void colors(const char* name, const std::vector<Color>& c) {
    std::vector<TeskParamValue> items;
    for (const Color& x : c) items.push_back(TeskParamValue::ofColor(x));
    set(name, TeskParamValue::ofList(items));
  }
  // Straight strands along x, strand s at z = s, of the given vertex counts.
  void straightStrands(const std::vector<int>& c) {
    counts(c);
    std::vector<Vector> v;
    for (size_t s = 0; s < c.size(); s++)
      for (int k = 0; k < c[s]; k++) v.push_back(Vector(float(k), 0, float(s)));
    vertices(v);
  }
  void frame() { hair->frameBegin(&renderer); }
  // The log lines naming the plug-in.
  int warningsNaming(const std::string& name) const {
    int n = 0;
    for (const auto& e : log.entries())
      if (e.entry == RecordingProgress::entryLine && e.text.find(name) != std::string::npos) n++;
    return n;
  }
  // An instance placed at `samples` identity transforms at times evenly over
  // [0, 1], with no primitives (as the primitive tests make their own).
  std::unique_ptr<MayaHairInstance> instance(int samples = 1) {
    std::unique_ptr<MayaHairInstance> inst(static_cast<MayaHairInstance*>(
        hair->newInstance(nullptr, nullptr, 0, nullptr, nullptr, Transform::identity(), 0, nullptr, 1)));
    const std::vector<TraceTransform> tms(size_t(samples), TraceTransform{Transform::identity()});
    std::vector<double> times;
    for (int i = 0; i < samples; i++) times.push_back(samples > 1 ? double(i) / (samples - 1) : 0.0);
    inst->BaseInstance::compileGeometry(&renderer, tms.data(), times.data(), samples);
    return inst;
  }
};

// A context whose hit is on strand s, segment i, at parameter p.
inline ShadingTestContext hitOn(int s, int i, float p) {
  ShadingTestContext c;
  c.rayresult.faceIndex = s;
  c.rayresult.bary = Vector(p, float(i), 0);
  return c;
}

}  // namespace HairTest
