/*
 * Serves the colours of a bound bitmap plug-in as a mapped texture. Each frame start takes two
 * interfaces from that plug-in, and the look-ups work through those stored pointers, so frameBegin
 * has to run before anything shades. Plain look-ups and bounds use the buffer interface; filtered
 * ones prefer the filtering interface and fall back to the buffer.
 */
#include "textures/standalone/bitmap/TexBitmap.h"

#include "framework/PluginDescList.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"

namespace TUtils {

void TexBitmap::declareParams(ParamBlock<TexBitmap> p) {
  MappedTexture::addMappedTextureParams(p, hasTile);
  p.Plugin("bitmap", EXT_BITMAP_BUFFER).bind(&TexBitmap::bitmap);
}

void TexBitmap::frameBegin(TeskRenderer* renderer) {
  MappedTexture::frameBegin(renderer);
  // Either pointer may be null on its own, and both are cleared when no bitmap is bound, so no
  // pointer from an earlier frame is kept.
  bitmapBuffer = bitmap ? static_cast<BitmapBufferInterface*>(bitmap->getInterface(EXT_BITMAP_BUFFER)) : nullptr;
  filteredBitmap = bitmap ? static_cast<FilteredBitmapInterface*>(bitmap->getInterface(EXT_FILTERED_BITMAP)) : nullptr;
  ProgressCallback* log = renderer ? renderer->getSequenceData().progress : nullptr;
  if (!bitmapBuffer && log) log->warning("[TexBitmap] No bitmap buffer specified.\n");
}

AColor TexBitmap::colorAt(TeskContext&, const Vector& uvw) {
  return bitmapBuffer ? bitmapBuffer->getColor(uvw.x, uvw.y, tile) : AColor(0, 0, 0, 0);
}

AColor TexBitmap::colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector& fp) {
  if (!filteredBitmap)
    return bitmapBuffer ? bitmapBuffer->getFilteredColor(uvw.x, uvw.y, fp.x, fp.y, tile) : AColor(0, 0, 0, 0);
  // Stays the first point when the filter has no need of a second.
  Vector uv2 = uvw;
  if (filteredBitmap->needsSecondUV()) {
    // The second point placed as the hit was: the generators read the
    // shading point, 3D mapping the hit point, so both take it and are put
    // back exactly; the answer is taken whether or not it is a valid uvw.
    const TracePoint hit = rc.rayresult.hitPoint, current = rc.currentPoint;
    // Both points are overwritten here, so the copies above come first; they are put back before
    // the filter call, which receives the same context.
    rc.rayresult.hitPoint = rc.currentPoint = rc.rayresult.secondHitPoint;
    Vector second, none;
    bool valid = true;
    applyPlacement(rc, second, none, &valid, false);
    rc.rayresult.hitPoint = hit;
    rc.currentPoint = current;
    uv2 = second;
  }
  return filteredBitmap->getFilteredColor(uvw.x, uvw.y, fp.x, fp.y, uv2.x, uv2.y, tile, rc);
}

void TexBitmap::colorBoundsAt(AColor& lo, AColor& hi) {
  if (bitmapBuffer) {
    bitmapBuffer->getColorBounds(lo, hi);
    return;
  }
  // Matches the transparent black that colorAt returns without a buffer.
  lo = hi = AColor(0, 0, 0, 0);
}

Vector TexBitmap::bumpAt(TeskContext& rc, const Vector& uvw, const Vector& fp) {
  return getBumpByDifferences2D(rc, uvw, fp);
}

namespace {
PluginClassDesc<TexBitmap> bitmapDesc(2004120521, "TexBitmap", {EXT_TEXTURE, EXT_TESK_PLUGIN});
SingleLibDesc libDesc("TexBitmap", "Bitmap Texture plugin for Tesk", &bitmapDesc);
}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
