#include "platform/host/trender/TRenderMtl.h"

#include "platform/core/TeskContext.h"
#include "platform/core/TeskMaterial.h"
#include "platform/core/TeskShading.h"
#include "platform/host/trender/TeskShadeContext.h"

namespace TUtils {

namespace {

// The material's BSDFs as the core's shading asks for them, for one call.
class MtlBSDFProvider : public BSDFInterface {
public:
  explicit MtlBSDFProvider(TRenderMtl& mtl) : mtl(mtl) {}
  PluginBase* getPlugin() override { return nullptr; }
  BSDFSampler* newBSDF(TeskContext& rc, int flags, void*) override {
    BSDFSampler* bsdf = mtl.newBSDF(rc, flags);
    if (bsdf) shaded = true;
    return bsdf;
  }
  void deleteBSDF(TeskContext& rc, BSDFSampler* bsdf, void*) override { mtl.deleteBSDF(rc, bsdf); }

  bool shaded = false;

private:
  TRenderMtl& mtl;
};

}  // namespace

void TRenderMtl::shade(ShadeContext& sc) {
  TeskContext* rc = teskContextOf(sc);
  if (!rc) return;
  // A host material bumps by setting the shade context's normal: the point
  // is shaded about that normal (the hit's own comes back afterwards), and
  // it is the shading normal channel 131 collects.
  const Point3 n = sc.Normal();
  const Vector shading(n.x, n.y, n.z);
  const Vector hitNormal = rc->rayresult.normal;
  if (!(shading == rc->getBumpedNormal())) {
    const Vector faced = rc->rayresult.backFace ? -shading : shading;
    rc->rayresult.normal = rc->rayresult.normalFlipped ? -faced : faced;
  }
  if (rc->channels && rc->channels->collectsChannel(channelScreenNormal))
    rc->channels->writeChannel(channelScreenNormal, Color(n.x, n.y, n.z));
  MtlBSDFProvider provider(*this);
  shadeThroughBSDF(*rc, &provider);
  rc->rayresult.normal = hitNormal;
  if (!provider.shaded) return;
  const ShadeResult& r = rc->mtlresult;
  sc.out.c = ::Color(r.color.r, r.color.g, r.color.b);
  sc.out.t = ::Color(r.transparency.r, r.transparency.g, r.transparency.b);
}

}  // namespace TUtils
