// The matte surface of a wrapper material: the background along the ray
// (or projected from the camera), the base material's reflections and
// refractions captured through a MatteFragment, the shadow the surface
// catches (shadowed against unshadowed light, direct and GI), its tint and
// brightness, and the alpha and render channels built from the same terms.
#include "platform/core/TeskCamera.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"
#include "platform/core/TeskTexture.h"
#include "shading/materials/mtlwrapper/MtlWrapper.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

const Color matteBlack(0, 0, 0), matteWhite(1, 1, 1);

// Divisions by light and lengths below this are not taken.
constexpr float tiny = 1e-6f;

// Render channels the matte writes besides the captured ones.
constexpr int channelBackground = 4;        // the background the matte shows
constexpr int channelMatteShadowBg = 105;   // the background the matte hides (shadow and reflections)
constexpr int channelLightShadowed = 111;   // the direct light that reaches the matte
constexpr int channelLightShadow = 112;     // the direct light the matte's shadows take away
constexpr int channelMatteBackground = 124; // the background the matte shows (again)
constexpr int channelShadowFraction = 128;  // 1 - shadowed / unshadowed direct light

// The flags of the Maya background shader's mirror ray.
constexpr unsigned useBackgroundRayFlags = rayFlagSeesEnvironment | rayFlagReflection;

Color oneMinus(const Color& c) { return Color(std::max(0.0f, 1 - c.r), std::max(0.0f, 1 - c.g), std::max(0.0f, 1 - c.b)); }
float mean(const Color& c) { return (c.r + c.g + c.b) * (1.0f / 3.0f); }
float shadowFactor(float lsh, float lun, float& excess) {
  const float d = lsh - lun;
  if (std::fabs(d) < tiny) return 1;
  if (d > 0) {
    excess = d;
    return 1;
  }
  if (lun < tiny) return 1;
  return lsh / lun;
}

}  // namespace

Color MtlWrapper::getBackground(TeskContext& rc) {
  TeskCamera* camera = renderer ? renderer->getSequenceData().camera : nullptr;
  if (matteForSecondaryRays != 2 || rc.rayDepth <= 0 || !camera) return rc.getEnvironment();
  // The environment projected from the camera onto the matte: the
  // background the camera sees through the hit point.
  const TracePoint hit = rc.rayresult.hitPoint;
  const Vector dir = rc.rayDir;
  const double ix = rc.imageX, iy = rc.imageY;
  const int depth = rc.rayDepth;
  TracePoint p = hit;
  if (TeskCameraSampler* moving = renderer->getSequenceData().cameraSampler) p = moving->transformPoint(p, rc.rayTime);
  const ScreenPoint s = camera->mapPointToScreen(p.toVector());
  rc.imageX = s.x;
  rc.imageY = s.y;
  const TracePoint cam = renderer->getFrameData().camToWorld.offs;
  const Vector d(float(cam.x - p.x), float(cam.y - p.y), float(cam.z - p.z));
  const float len = d.length();
  rc.setRayDirection(len < tiny ? -d : -(d / len));
  rc.rayDepth = 0;  // what the camera's own rays see
  const Color b = rc.getEnvironment();
  rc.rayDepth = depth;
  rc.setRayDirection(dir);
  rc.imageX = ix;
  rc.imageY = iy;
  return b;
}

void MtlWrapper::shadeMatte(TeskContext& rc, Shadeable& shadeData) {
  const SurfacePropertiesRecord& rec = record();
  ShadeResult& r = rc.mtlresult;
  const Color b0 = getBackground(rc);
  Color reflected = matteWhite;  // R: what the base's reflection leaves of the background
  r.color = matteBlack;
  r.transparency = matteWhite;
  r.alpha = matteBlack;
  r.alphaTransparency = matteWhite;
  if (rc.channels) rc.channels->clear(1);
  float alphaTex = 0;

  if (mayaBackgroundShaderCompatibility) {
    if (alphaContributionTex) alphaTex = alphaContributionTex->getTexFloat(rc);
    shadeUseBackground(rc, alphaTex);
  } else if (MatteFragmentManager* manager = fragmentManager(rc)) {
    // The base material's reflections and refractions, into a fragment of
    // this call's own; what it shades otherwise is not shown.
    Fragment* const keptChannels = rc.channels;
    FragmentList* const keptList = rc.fragmentList;
    MatteFragment captured;
    FragmentList list(manager);
    rc.channels = &captured;
    rc.fragmentList = &list;
    shadeBaseMaterial(rc, shadeData);
    rc.channels = keptChannels;
    rc.fragmentList = keptList;
    r.color = captured.reflection * rec.reflectionAmount + captured.refraction * rec.refractionAmount;
    reflected = oneMinus(captured.reflectionAlpha * rec.reflectionAmount);
    if (rc.channelFlags & channelFlagAllChannels) applyAlphaContribution(r, rec.alphaContribution);
    list.release();
  }

  Color shadow = matteWhite;  // S: the light the shadows leave
  if (rec.shadows) {
    MatteBSDF catcher;
    catcher.startCollecting(rc.getUnbumpedNormal(), rc.getOptions().lightMIS != 0);
    rc.evalLight(catcher, TeskContext::LightScope::sceneLights);
    Color lsh = catcher.shadowedTotal, lun = catcher.unshadowedTotal;
    if (rc.channels) {
      rc.channels->addToChannel(channelLightShadowed, lsh);
      rc.channels->addToChannel(channelLightShadow, lun - lsh);
      const auto fraction = [](float s, float u) { return u > tiny ? 1 - s / u : 0.0f; };
      rc.channels->addToChannel(channelShadowFraction,
                                Color(fraction(lsh.r, lun.r), fraction(lsh.g, lun.g), fraction(lsh.b, lun.b)));
    }
    if (rec.giAmount > tiny) {
      Color g1, g2;
      rc.evalMatte(g1, g2);
      lun += g1 * rec.giAmount;
      lsh += g2 * rec.giAmount;
    }
    Color excess;
    shadow = Color(shadowFactor(lsh.r, lun.r, excess.r), shadowFactor(lsh.g, lun.g, excess.g),
                   shadowFactor(lsh.b, lun.b, excess.b));
    r.color += excess;
  }

  Color shadowAlpha = matteWhite, reflectedAlpha = matteWhite;
  if (rec.affectAlpha) {
    shadowAlpha = shadow;
    reflectedAlpha = reflected;
  }
  const float brightness = mayaBackgroundShaderCompatibility && shadowBrightnessTex
                               ? shadowBrightnessTex->getTexFloat(rc)
                               : rec.shadowBrightness;
  shadow = shadow * brightness + Color(1 - brightness);
  shadowAlpha = shadowAlpha * brightness + Color(1 - brightness);

  const Color opacity = oneMinus(r.transparency);
  const Color visible = shadow * reflected * opacity;
  const Color bg = b0 * visible;
  r.color += rec.shadowTintColor * oneMinus(shadow) * opacity;

  if (!mayaBackgroundShaderCompatibility) {
    r.alpha += oneMinus(shadowAlpha * reflectedAlpha) * oneMinus(r.alphaTransparency);
  } else if (rec.affectAlpha && mean(r.alpha) < tiny) {
    r.alpha = oneMinus(shadowAlpha) * alphaTex;
  }
  r.alpha = Color::clamp(r.alpha, 0, 1);

  if (rc.channels) {
    rc.channels->addToChannel(channelMatteShadowBg, b0 * oneMinus(visible));
    rc.channels->addToChannel(channelBackground, bg);
    rc.channels->addToChannel(channelMatteBackground, bg);
  } else {
    r.color += bg;
  }
}

void MtlWrapper::shadeUseBackground(TeskContext& rc, float alphaTex) {
  if (!renderer) return;
  const TeskSequenceData& sdata = renderer->getSequenceData();
  const OptionsFields& o = sdata.options;
  const int maxDepth = traceDepth == -1 || o.mtlLimitDepth ? o.mtlMaxDepth : traceDepth;
  if (rc.rayDepth >= maxDepth || !o.mtlReflectionRefraction || ((rc.rayFlags & rayFlagGI) && !sdata.gi.on)) return;
  const Vector d = rc.rayDir;
  TeskContext* s = rc.newSpawnContext(rayKindReflection, matteWhite, useBackgroundRayFlags, -d);
  if (!s) return;
  // The mirror direction about the shading normal, about the geometric one
  // where that would leave the surface on the wrong side.
  const Vector n = rc.getUnbumpedNormal();
  Vector g = rc.rayresult.gnormal;
  if (rc.rayresult.backFace) g = -g;
  Vector refl = d - n * float(2 * dotd(d, n));
  if (-dotd(d, g) * dotd(refl, g) < 0) refl = d - g * float(2 * dotd(d, g));
  Vector h = refl - d;
  const float hl = h.length();
  if (hl >= tiny) h = h / hl;
  const auto mirror = [&h](const Vector& v) { return v - h * float(2 * dotd(v, h)); };
  s->rayDirDx = mirror(rc.rayDirDx);
  s->rayDirDy = mirror(rc.rayDirDy);
  s->rayOrigin = rc.rayresult.hitPoint;
  s->setRayDirection(refl);
  s->rayMin = 0;
  s->rayMax = 1e18;
  const Color f = reflectionFilterTex ? reflectionFilterTex->getTexColor(rc).color : matteWhite;
  ShadeResult& r = rc.mtlresult;
  r.color = f * s->traceUnitDir(refl, 0, 1e18);
  r.transparency = matteBlack;
  const bool seen = !record().affectAlpha || mean(s->mtlresult.alpha) > tiny;
  r.alpha = seen ? Color(alphaTex) : matteBlack;
  r.alphaTransparency = matteBlack;
  rc.releaseContext(s);
}

}  // namespace TUtils
