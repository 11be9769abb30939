// The built tesk_MtlRamp loaded into a test as the render program loads it
// (platform/testing/LoadedPlugin.h), one MtlMayaRamp, the setting of its ramp
// lists, and a shading context at a hit with normal +z.
#pragma once
#include "framework/Shadeable.h"
#include "platform/core/TeskParamValue.h"
#include "platform/testing/LoadedPlugin.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "shading/materials/mtlramp/MtlRamp.h"

#include <string>
#include <vector>

namespace TUtils::RampTest {

// What shade is handed for the hit; the material does not read it.
struct NoShadeable : Shadeable {
  void shade(TeskContext&) override {}
  PluginInterface* getInterface(PluginInterfaceId) override { return nullptr; }
};

inline TeskParamValue floats(const std::vector<float>& values) {
  std::vector<TeskParamValue> items;
  for (float v : values) items.push_back(TeskParamValue::ofFloat(v));
  return TeskParamValue::ofList(std::move(items));
}
inline TeskParamValue colors(const std::vector<Color>& values) {
  std::vector<TeskParamValue> items;
  for (const Color& c : values) items.push_back(TeskParamValue::ofAColor(AColor(c, 1)));
  return TeskParamValue::ofList(std::move(items));
}
inline TeskParamValue ints(const std::vector<int>& values) { return TeskParamValue::ofIntList(values); }

class LoadedRamp : public Testing::LoadedPlugin {
public:
  LoadedRamp() : LoadedPlugin("tesk_MtlRamp", "MtlMayaRamp", "ramp1") { rc.renderer = &renderer; }

  bool ok() const { return tesk && material && bsdfs; }
  // A colour ramp (prefix "color", "transp", ...) of constant keys.
  void colorRamp(const std::string& prefix, const std::vector<float>& positions, const std::vector<Color>& values,
                 const std::vector<int>& interpolations) {
    set((prefix + "_positions").c_str(), floats(positions));
    set((prefix + "_colors").c_str(), colors(values));
    set((prefix + "_interpolations").c_str(), ints(interpolations));
  }
  void floatRamp(const std::string& prefix, const std::vector<float>& positions, const std::vector<float>& values,
                 const std::vector<int>& interpolations) {
    set((prefix + "_positions").c_str(), floats(positions));
    set((prefix + "_values").c_str(), floats(values));
    set((prefix + "_interpolations").c_str(), ints(interpolations));
  }

  std::vector<std::string> warnings() const {
    std::vector<std::string> texts;
    for (const auto& e : log.entries())
      if (e.entry == RecordingProgress::entryLine) texts.push_back(e.text);
    return texts;
  }
  // The plug-in object (its class's layout is the library's).
  MtlRampPlugin* ramp() const { return static_cast<MtlRampPlugin*>(static_cast<TeskMaterial*>(bsdfs)); }
  MayaRampBRDF* newBSDF() { return take<MayaRampBRDF>(rc, bsdfFlagOneSided); }
  void deleteBSDF(MayaRampBRDF* b) { bsdfs->deleteBSDF(rc, b, nullptr); }
  void shade() { material->shade(rc, hit); }

  ShadingTestContext rc;
  NoShadeable hit;
};

}  // namespace TUtils::RampTest
