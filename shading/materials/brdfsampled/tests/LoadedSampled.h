// Fixture of the measured BRDF plug-in's tests: the loaded BRDFSampled with
// a named bitmap plug-in over texels the test writes, the plug-in's own
// members (the table, the tables) read through its class, and a
// shading context at a flat hit seen along a chosen direction.
#pragma once
#include "framework/base/PluginDesc.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "shading/materials/brdfsampled/BRDFSampledPlugin.h"
#include "shading/materials/brdfsampled/tests/SampledTestTable.h"
#include "shading/materials/framework/tests/LoadedBRDF.h"

namespace TUtils::Testing {

// A named bitmap plug-in over a TexelBitmap.
struct BitmapPlugin : Plugin, TexelBitmap {
  BitmapPlugin(int width, int height) : TexelBitmap(width, height) { setPluginName("measured"); }
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_BITMAP_BUFFER ? static_cast<BitmapBufferInterface*>(this) : nullptr;
  }
  PluginBase* getPlugin() override { return this; }
  void fill(const Color& c) {
    for (AColor& t : texels.texels) t = AColor(c, 1);
  }
};

struct LoadedSampled : LoadedBRDF {
  LoadedSampled() : LoadedBRDF("tesk_BRDFSampled", "BRDFSampled") {}
  BRDFSampledPlugin& self() { return *static_cast<BRDFSampledPlugin*>(static_cast<TeskBSDF*>(bsdfs)); }
  // The bitmap, the two angular counts, then a frame.
  void frameOver(BitmapPlugin* bitmap, int diffTheta = 0, int diffPhi = 1) {
    if (bitmap) set("brdf_bitmap", static_cast<PluginBase*>(bitmap));
    set("brdf_nsamples_d_theta", diffTheta);
    set("brdf_nsamples_d_phi", diffPhi);
    frame();
  }
};

// A context looking at the flat hit (normal +z) along `d`.
inline ShadingTestContext lookingAlong(const Vector& d, uint64_t seed = 1) {
  ShadingTestContext rc(seed);
  rc.lookAlong(normalize(d));
  return rc;
}

}  // namespace TUtils::Testing
