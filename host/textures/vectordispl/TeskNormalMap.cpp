/*
 * Caches the block's texture and channel on the main thread, then shades from that cache alone. A
 * change message empties the validity interval, so the next Update reads the block again; Update
 * must therefore run before either evaluation. Both evaluations sample the same cached texture,
 * one for colour and one for the bump vector.
 */
#include "host/textures/vectordispl/TeskNormalMap.h"

#include "platform/host/trender/TeskShadeContext.h"

namespace {

// Below these a decoded normal stays as it is, a basis vector unnormalised.
constexpr float kMinNormalLength = 1e-12f;
constexpr float kMinBasisLength = 1e-6f;
const AColor kFlatNormal(0.5f, 0.5f, 1.0f, 1.0f);

Point3 unitIfAtLeast(const Point3& v, float minLength) {
  const float l = v.Length();
  // A zero vector comes back unchanged instead of being divided by zero.
  return l >= minLength ? v / l : v;
}

}  // namespace

RefResult TeskNormalMap::NotifyRefChanged(Interval, RefTargetHandle target, PartID&, RefMessage message) {
  if (message != REFMSG_CHANGE) return REF_SUCCEED;
  validity = NEVER;
  if (target == pblock && pblock) classDesc()->InvalidateUI(pblock->GetDesc(), pblock->LastNotifyParamID());
  return REF_SUCCEED;
}

void TeskNormalMap::Update(TimeValue t, Interval& valid) {
  if (!validity.InInterval(t) && pblock) {
    // Starts at FOREVER because each read below can only narrow it to the span where its value
    // holds.
    validity = FOREVER;
    ReferenceTarget* map = nullptr;
    pblock->GetValue(nmap_normal_map, t, map, validity);
    pblock->GetValue(nmap_map_channel, t, mapChannel, validity);
    normalTexture = map && map->SuperClassID() == TEXMAP_CLASS_ID ? static_cast<Texmap*>(map) : nullptr;
    if (normalTexture) normalTexture->Update(t, validity);
  }
  // Also runs when the cache was still valid, so the caller's interval is narrowed every time.
  valid &= validity;
}

Texmap* TeskNormalMap::GetSubTexmap(int) { return pblock ? pblock->GetTexmap(nmap_normal_map, 0) : nullptr; }

void TeskNormalMap::SetSubTexmap(int, Texmap* m) {
  if (pblock) pblock->SetValue(nmap_normal_map, 0, m);
}

AColor TeskNormalMap::EvalColor(ShadeContext& sc) { return normalTexture ? normalTexture->EvalColor(sc) : kFlatNormal; }

Point3 TeskNormalMap::EvalNormalPerturb(ShadeContext& sc) {
  if (GetGBufferID() != 0) sc.SetGBufferID(int(GetGBufferID()));
  TUtils::TeskShadeContext* renderer = TUtils::teskShadeContextOf(sc);
  if (!renderer) return Point3(0.0f, 0.0f, 0.0f);
  Point3 n(0.0f, 0.0f, 0.0f);
  if (normalTexture) {
    const AColor c = normalTexture->EvalColor(sc);
    // Blue is the normal's height as it is: only red and green are signed.
    n = Point3(2.0f * c.r - 1.0f, 2.0f * c.g - 1.0f, c.b);
    const float l = n.Length();
    if (l > kMinNormalLength) n = n / l;
  }
  // World axes that stay in place if the renderer has no basis for the channel.
  Point3 basis[3] = {Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1)};
  renderer->uvwBasis(mapChannel, basis);
  const Point3 U = unitIfAtLeast(basis[0], kMinBasisLength), V = unitIfAtLeast(basis[1], kMinBasisLength),
               W = unitIfAtLeast(basis[2], kMinBasisLength);
  // With U, V, W the world axes and a shading normal of (0, 0, 1), colour (1, 0.5, 0) decodes to
  // (1, 0, 0) and gives p = (1, 0, -1).
  const Point3 p = U * n.x - V * n.y + W * n.z - renderer->Normal();
  return sc.VectorFromNoScale(p, REF_WORLD);
}
