// tesk_TestBBoxCache: TestBBoxCacheTexture, a texture whose colour is the
// object box that MtlObjBBox recorded for the shading point: bbox_min of
// the renderer's EXT_MTL_OBJ_BBOX_CACHE entry of the context's thread and
// ray depth at its stamp, alpha 1; opaque black without one.
#include "framework/ParamBlock.h"
#include "framework/PluginDescList.h"
#include "platform/core/TeskRenderer.h"
#include "textures/framework/TeskTexture.h"
#include "textures/maxstyle/MtlObjBBoxCache.h"

namespace TUtils {

namespace {

class TestBBoxCacheTexture : public TeskTexture {
public:
  explicit TestBBoxCacheTexture(TeskPluginDesc* desc) : TeskTexture(desc) {}
  static void declareParams(ParamBlock<TestBBoxCacheTexture>) {}
  AColor getTexColor(TeskContext& rc) override {
    PluginBase* renderer = rc.renderer;
    auto* cache = renderer ? static_cast<MtlObjBBoxCache*>(renderer->getInterface(EXT_MTL_OBJ_BBOX_CACHE)) : nullptr;
    const StaticBox* box = cache ? cache->find(rc) : nullptr;
    return box ? AColor(box->pmin.x, box->pmin.y, box->pmin.z, 1) : AColor(0, 0, 0, 1);
  }
  void getTexColorBounds(AColor& lo, AColor& hi) override {
    lo = AColor(-1e18f, -1e18f, -1e18f, 1);
    hi = AColor(1e18f, 1e18f, 1e18f, 1);
  }
};

PluginClassDesc<TestBBoxCacheTexture> testBBoxCacheTextureDesc(2026122602, "TestBBoxCacheTexture",
                                                               {EXT_TESK_PLUGIN, EXT_TEXTURE});
SingleLibDesc libDesc("TestBBoxCache", "A texture that shows the recorded object box", &testBBoxCacheTextureDesc);

}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
