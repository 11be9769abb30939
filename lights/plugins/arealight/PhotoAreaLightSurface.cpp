// The shading of an area light's visible surface: what a ray that hits the
// light sees, by the kind of the ray.
#include "lights/plugins/arealight/PhotoAreaLight.h"

#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"

#include <algorithm>

namespace TUtils {

namespace {

// Visibility of the light to a ray.
enum Visibility { hidden = 0, black = 1, visible = 2 };

// Rays through a portal stop going on at this ray level.
constexpr int portalMaxLevel = 50;

// The flags of the context a portal traces on behind itself.
constexpr unsigned portalTraceFlags = rayFlagSeesEnvironment | rayFlagGI;

Color oneMinusClamped(const Color& t) {
  return Color(std::max(0.0f, 1 - t.r), std::max(0.0f, 1 - t.g), std::max(0.0f, 1 - t.b));
}

// The weight of a ray that found the light against the light's own samples
// (power heuristic). A direction no sampling chose (a camera ray's, a
// mirror's) competes with no light sample: it keeps all.
float rayWeight(float pB, float pL) {
  if (pB >= 1e18f) return 1;
  const double b = double(pB) * pB, l = double(pL) * pL;
  return b + l > 0 ? float(b / (b + l)) : 0.0f;
}

// Traces the ray on behind the light's surface as it came (its kind, flags
// and density) and puts what it sees there into rc.mtlresult.
void continueBehind(TeskContext& rc) {
  const double left = rc.rayMax < 1e17 ? std::max(0.0, rc.rayMax - rc.rayresult.distance) : 1e18;
  TeskContext* c = rc.newSpawnContext(rc.rayType, Color(1.0f), rc.rayFlags, rc.rayDir);
  if (!c) {
    rc.mtlresult.clear();
    return;
  }
  c->sampleProbability = rc.sampleProbability;
  c->rayDir = rc.rayDir;
  c->rayMax = left;
  const Color seen = c->trace();
  rc.mtlresult = c->mtlresult;
  rc.mtlresult.color = seen;
  rc.releaseContext(c);
}

}  // namespace

void PhotoAreaLight::setResult(TeskContext& rc, const Color& color, const Color& transparency, const Color& alpha,
                               const Color& alphaTransparency) {
  ShadeResult& r = rc.mtlresult;
  r.color = color;
  r.transparency = transparency;
  r.alpha = alpha;
  r.alphaTransparency = alphaTransparency;
}

void PhotoAreaLight::shadeSurface(TeskContext& rc) {
  const Color zero(0.0f), one(1.0f);
  const unsigned f = rc.rayFlags;
  const auto transparent = [&] { setResult(rc, zero, one, zero, one); };
  const auto opaqueBlack = [&] { setResult(rc, zero, zero, one, zero); };
  const auto emissionTransparent = [&] {
    Color t;
    getEmission(rc, t);
    setResult(rc, zero, t, oneMinusClamped(t), t);
  };

  if (f & rayFlagPassThrough) return transparent();
  if (f & rayFlagShadow) {
    if (isOwnShadowRay(rc)) {
      if (lightPortal == normalLight) return setResult(rc, zero, zero, zero, zero);  // ends here, unoccluded
      if (lightPortal == portalLight) {
        if (rc.rayDepth >= portalMaxLevel) return opaqueBlack();
        const float pdf = getPdfForRay(rc);
        const double left = rc.rayMax < 1e17 ? std::max(0.0, rc.rayMax - rc.rayresult.distance) : 1e18;
        TeskContext* c = rc.newSpawnContext(rayKindCamera, one, portalTraceFlags, rc.rayDir);
        Color seen;
        if (c) {
          c->rayFlags &= ~(rayFlagMapSoftShadows | rayFlagShadow);
          c->sampleProbability = pdf;
          c->rayDir = rc.rayDir;
          c->rayMax = left;
          seen = c->trace();
          rc.releaseContext(c);
        }
        return setResult(rc, seen, zero, one, zero);
      }
      rc.giDepth++;
      continueBehind(rc);
      rc.giDepth--;
      return;
    }
    // A portal takes the environment's light through its opening: the
    // core's own environment samples (shadow rays of no light) do not pass
    // it as well, or that light would count twice.
    if (lightPortal != normalLight && !rc.shadowLight) return opaqueBlack();
    // Another light's shadow ray: a visible light casts shadows.
    if (invisible || lightPortal != normalLight) return transparent();
    return emissionTransparent();
  }

  const bool diffuseRay = (f & rayFlagGI) != 0;
  int v;
  const bool backHit = (areaFlags & areaDoubleSided) && dotf(getNormal(rc), rc.rayDir) > 0;
  if (backHit && (!doubleSided || lightPortal != normalLight)) {
    if (!invisible && lightPortal == normalLight) {
      if (diffuseRay && !lightListContains(rc)) return transparent();
      return emissionTransparent();
    }
    v = hidden;
  } else if (diffuseRay) {
    v = lightListContains(rc) ? visible : hidden;
    if (v == visible && renderer) {
      const GIFields& gi = renderer->getSequenceData().gi;
      if (((f & rayFlagReflection) && !gi.reflectCaustics) || ((f & rayFlagRefraction) && !gi.refractCaustics))
        v = black;
    }
  } else {
    const bool onlyGI = renderer && renderer->getSequenceData().options.lightOnlyGI;
    v = lightPortal != normalLight || onlyGI ? hidden : visible;
    if (invisible && !(f & rayFlagReflection)) v = hidden;
  }
  if (diffuseRay && !(affectFlags & lightFlagDiffuse)) v = hidden;
  if ((f & rayFlagReflection) && (!affectReflections || !lightListContains(rc))) v = hidden;
  shadeVisible(rc, v);
}

void PhotoAreaLight::shadeVisible(TeskContext& rc, int v) {
  const Color zero(0.0f), one(1.0f);
  if (v == black) return setResult(rc, zero, zero, one, zero);
  if (v == hidden) {
    if (rc.rayDepth < rc.getOptions().maxDepth) setResult(rc, zero, one, zero, one);
    else setResult(rc, zero, zero, one, zero);
    return;
  }
  Color t;
  Color c = getEmission(rc, t);
  const float w = rayWeight(rc.sampleProbability, getPdfForRay(rc));
  if (lightPortal == normalLight) {
    setResult(rc, c * w, t, oneMinusClamped(t), t);
  } else if (lightPortal == portalLight) {
    setResult(rc, zero, Color(w), Color(std::max(0.0f, 1 - w)), Color(w));
  } else {
    continueBehind(rc);
    setResult(rc, rc.mtlresult.color * w, zero, one, zero);
  }
  if (rc.rayFlags & rayFlagReflection) rc.mtlresult.color *= specular_contribution;
  if (rc.channels) {
    rc.channels->writeChannel(channelSelfIllumination, rc.mtlresult.color);
    for (int i = 0; i < channels.count(); i++) rc.channels->writeChannel(channels[i], rc.mtlresult.color);
  }
}

}  // namespace TUtils
