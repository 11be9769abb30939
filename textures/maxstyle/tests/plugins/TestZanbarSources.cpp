// tesk_TestZanbarSources: TestFloatSource, a float texture for the curve and
// Zanbar map tests: `value`, or with `from_point` the x of the shading point
// (so texprobe walks a curve along x); `bounds_lo`/`bounds_hi` are what it
// reports as its range; `bump` is its bump everywhere.
#include "framework/ParamBlock.h"
#include "framework/PluginDescList.h"
#include "platform/core/TeskContext.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

namespace {

class TestFloatSource : public TeskTextureFloat {
public:
  explicit TestFloatSource(TeskPluginDesc* desc) : TeskTextureFloat(desc) {}
  static void declareParams(ParamBlock<TestFloatSource> p) {
    using T = TestFloatSource;
    p.Float("value", 0.0f, "The value answered without from_point").bind(&T::value);
    p.Bool("from_point", false, "Answer the x of the shading point").bind(&T::fromPoint);
    p.Float("bounds_lo", 0.0f, "The reported lower bound").bind(&T::boundsLo);
    p.Float("bounds_hi", 1.0f, "The reported upper bound").bind(&T::boundsHi);
    p.Vector("bump", Vector(0, 0, 0), "The bump answered everywhere").bind(&T::bump);
  }
  float getTexFloat(TeskContext& rc) override { return fromPoint ? float(rc.currentPoint.x) : value; }
  void getTexFloatBounds(float& lo, float& hi) override {
    lo = boundsLo;
    hi = boundsHi;
  }
  Vector getTexBump(TeskContext&) override { return bump; }
  float value = 0;
  int fromPoint = 0;
  float boundsLo = 0, boundsHi = 1;
  Vector bump;
};

PluginClassDesc<TestFloatSource> testFloatSourceDesc(2026123101, "TestFloatSource",
                                                     {EXT_TESK_PLUGIN, EXT_TEXTURE_FLOAT});
SingleLibDesc libDesc("TestZanbarSources", "A float texture for the curve tests", &testFloatSourceDesc);

}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
