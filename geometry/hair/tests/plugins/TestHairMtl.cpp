// A test-only material that shows what a hair hit answers as its emitted
// colour, so that pictures carry it: `show` 0 the hair colour, 1 its
// incandescence, 2 its transparency (EXT_MAYA_HAIR_DATA), 3 the position
// along the strand (EXT_TESK_FUR_SAMPLING) in every channel. A hit without
// hair data shows magenta. Opaque; reads only the hit, so any thread shades.
#include "framework/HairInterfaces.h"
#include "framework/ParamBlock.h"
#include "framework/PluginDescList.h"
#include "framework/TeskShadeData.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskMaterial.h"

namespace TUtils {

class TestHairMtl : public TeskPlugin, public MaterialInterface {
public:
  enum Show { showColor, showIncandescence, showTransparency, showStrandPosition };

  explicit TestHairMtl(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  static void declareParams(ParamBlock<TestHairMtl> p) {
    p.Int("show", showColor, "0 colour, 1 incandescence, 2 transparency, 3 position along the strand")
        .bind(&TestHairMtl::show);
  }
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_MATERIAL) return static_cast<MaterialInterface*>(this);
    return TeskPlugin::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  void shade(TeskContext& context, Shadeable&) override {
    context.mtlresult.color = value(context);
    context.mtlresult.transparency = Color(0.0f);
    context.mtlresult.alpha = Color(1.0f);
    context.mtlresult.alphaTransparency = Color(0.0f);
  }

  int show = showColor;

private:
  Color value(const TeskContext& context) const {
    TeskShadeData* data = context.rayresult.shadeData;
    if (!data) return Color(1, 0, 1);
    if (show == showStrandPosition) {
      auto* fur = static_cast<TeskFurSamplingInterface*>(data->getInterface(EXT_TESK_FUR_SAMPLING));
      return fur ? Color(fur->getStrandPosition(context)) : Color(1, 0, 1);
    }
    auto* hair = static_cast<TeskMayaHairDataInterface*>(data->getInterface(EXT_MAYA_HAIR_DATA));
    if (!hair) return Color(1, 0, 1);
    if (show == showIncandescence) return hair->getIncandescence(context);
    if (show == showTransparency) return hair->getTransparency(context);
    return hair->getColor(context);
  }
};

namespace {

PluginClassDesc<TestHairMtl> testHairMtlDesc(2026122113, "TestHairMtl", {EXT_TESK_PLUGIN, EXT_MATERIAL});
SingleLibDesc libDesc("TestHairMtl", "Test material showing the hair data of a hit", &testHairMtlDesc);

}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
