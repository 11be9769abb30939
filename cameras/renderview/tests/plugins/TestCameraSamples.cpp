// tesk_TestCameraSamples: TestCameraSampleTexture, a colour texture whose
// colour is the camera position of one frame sample of a render view, as
// the view's real-time camera data hands it out (EXT_RT_CAMDATA,
// getTransform): the offset of sample `sample` of `view`; (-1, -1, -1)
// when the view has no such data or no such sample. A picture shows what
// getTransform answers during the render.
#include "cameras/renderview/RenderView.h"
#include "framework/ParamBlock.h"
#include "framework/PluginDescList.h"
#include "textures/framework/CommonTexture.h"

namespace TUtils {

namespace {

class TestCameraSampleTexture : public CommonTexture {
public:
  explicit TestCameraSampleTexture(TeskPluginDesc* desc) : CommonTexture(desc, 0) {}
  static void declareParams(ParamBlock<TestCameraSampleTexture> p) {
    CommonTexture::addCommonTextureParams(p);
    p.Plugin("view", 0, "The render view whose frame samples are read").bind(&TestCameraSampleTexture::view);
    p.Int("sample", 0, "The frame sample whose camera position is the colour").bind(&TestCameraSampleTexture::sample);
  }
  AColor evalColor(TeskContext&, bool*) override {
    auto* data = view ? static_cast<RTCamDataInterface*>(view->getInterface(EXT_RT_CAMDATA)) : nullptr;
    if (!data || sample < 0 || sample >= data->getNumTransforms()) return AColor(-1, -1, -1, 1);
    float t[12];
    data->getTransform(sample, t);
    return AColor(t[9], t[10], t[11], 1);
  }
  void evalColorBounds(AColor& lo, AColor& hi) override {
    lo = AColor(-1e18f, -1e18f, -1e18f, 1);
    hi = AColor(1e18f, 1e18f, 1e18f, 1);
  }
  Vector evalBump(TeskContext&, bool*) override { return Vector(0, 0, 0); }

  PluginBase* view = nullptr;
  int sample = 0;
};

PluginClassDesc<TestCameraSampleTexture> textureDesc(2026121961, "TestCameraSampleTexture",
                                                     {EXT_TESK_PLUGIN, EXT_TEXTURE}, true);
ListLibDesc libDesc("TestCameraSamples", "A texture showing a render view's frame samples");

}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
