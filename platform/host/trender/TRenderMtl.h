// The renderer-for-host material interface: a host material that the
// renderer shades through its own BSDFs answers it from GetInterface
// (I_TRENDERMTL). The renderer calls the brackets around a render and each
// frame (main thread, no shading in between) and newBSDF/deleteBSDF per
// shading point from the render threads; shade(sc) is what the material's
// host Shade calls to have the renderer shade the point with that BSDF.
#pragma once
#include "platform/host/sdk/HostTypes.h"
#include "platform/host/trender/TRenderApi.h"

class ShadeContext;

namespace TUtils {

class BSDFSampler;
class TeskContext;
class TeskRenderer;

constexpr ULONG I_TRENDERMTL = 0x13072005;

class TRENDER_API TRenderMtl {
public:
  virtual void renderBegin(TimeValue t, TeskRenderer* renderer) {}
  virtual void renderEnd(TeskRenderer* renderer) {}
  virtual void frameBegin(TimeValue t, TeskRenderer* renderer) {}
  virtual void frameEnd(TeskRenderer* renderer) {}
  // A BSDF for the context's hit (flags: bsdfFlag... bits), or null; lent
  // to the renderer until deleteBSDF.
  virtual BSDFSampler* newBSDF(TeskContext& rc, int flags) { return nullptr; }
  virtual void deleteBSDF(TeskContext& rc, BSDFSampler* bsdf) {}
  // Records a render channel the material fills.
  virtual void addRenderChannel(int channel) {}
  // Reserved: answers null.
  virtual void* getExtension() { return nullptr; }

  // Shades the point of `sc` through the renderer with the BSDF newBSDF
  // gives, about the shade context's normal (a material that bumps sets it
  // first), and writes the colour and transparency into sc.out; a scene
  // that collects channel 131 gets that normal (world space) there. Outside
  // the renderer's shade context, or without a BSDF, sc.out stays as it is.
  void shade(ShadeContext& sc);

protected:
  ~TRenderMtl() = default;
};

}  // namespace TUtils
