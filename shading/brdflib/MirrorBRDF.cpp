/*
 * Reflects a ray in a single direction and adds no highlight for light samples. Below the depth
 * limit traceForward hands over to the base class; at the limit it writes the exit colour itself.
 * getNewContext makes the child ray, setupContext aims and bounds it, and filterTracedColor fades
 * the traced colour. The fade reads the lastChild that getNewContext stored, so it must come after
 * that call and before the next one.
 */
#include "shading/brdflib/MirrorBRDF.h"

#include "shading/brdflib/DistanceFade.h"

#include "platform/core/TeskContext.h"
#include "shading/brdflib/BSDFSideRule.h"
#include "shading/brdflib/CameraPath.h"

#include <algorithm>

namespace TUtils {

namespace {

constexpr unsigned mirrorRayFlags = rayFlagSeesEnvironment | rayFlagReflection;

Color alphaOf(const Color& t) {
  return Color(std::max(0.0f, 1 - t.r), std::max(0.0f, 1 - t.g), std::max(0.0f, 1 - t.b));
}

// d - 2 (d.n) n, the dot product in double precision.
Vector reflect(const Vector& d, const Vector& n) { return d - n * float(2 * dotd(d, n)); }

}  // namespace

Color MirrorBRDF::getDiffuseColor(Color& lightMult) {
  lightMult = lightMult * transparency;
  return Color(0.0f);
}

Color MirrorBRDF::eval(const TeskContext&, const Vector&, Color& lightColor, Color& origLightColor, float, int) {
  lightColor = lightColor * transparency;
  origLightColor = origLightColor * transparency;
  return Color(0.0f);
}

// When the child's alpha is not passed on, c is ignored and a transparency of 0.25 gives alpha
// 0.75.
Color MirrorBRDF::getAlphaContribution(const TeskContext& rc, const Color& c) {
  if (!passesChildAlpha(rc, alphaMode)) return alphaOf(getTransparency(rc));
  return c;
}

RenderChannelsInfo* MirrorBRDF::getRenderChannels() { return &reflectChannels; }

TeskContext* MirrorBRDF::getNewContext(TeskContext& rc, int&, int pass) {
  // Forget the previous use's child, so that filterTracedColor never reads a
  // released context.
  lastChild = nullptr;
  if (pass == 2 || !trace || disabled) return nullptr;
  TeskContext* child = rc.newSpawnContext(rayKindReflection, filterColor, mirrorRayFlags, -rc.rayDir);
  lastChild = child;
  // Only the rayFlagAllChannels bits come from the parent; OR-ing them in keeps the flags the
  // child was made with.
  if (child && alphaMode == 2) child->rayFlags |= rc.rayFlags & rayFlagAllChannels;
  return child;
}

float MirrorBRDF::setupContext(const TeskContext& parent, TeskContext& child, float, int) {
  const Vector& D = parent.rayDir;
  const Vector& Ng = parent.rayresult.gnormal;
  // With D.Ng = -0.5 and R.Ng = -0.1 the product tested below is 0.5 * -0.1 = -0.05, so R is
  // replaced; R.Ng = 0.1 gives 0.05 and keeps it.
  Vector R = reflect(D, parent.rayresult.normal);
  // A reflection about the shading normal that leaves through the other side
  // of the geometric surface than the viewer's is taken about Ng instead.
  if (-dotd(D, Ng) * dotd(R, Ng) < 0) R = reflect(D, Ng);
  setReflectDerivs(parent, child, R, 0, 1e18);
  child.setRayDirection(R);
  child.rayOrigin = parent.rayresult.hitPoint;
  child.rayMin = 0;
  child.rayMax = distanceLimit ? double(maxDistance) : 1e18;
  return 1;
}

Color MirrorBRDF::filterTracedColor(const TeskContext&, const Color& traced) {
  return fadeTracedToEnvironment(lastChild, distanceLimit, maxDistance, falloff, traced);
}

void MirrorBRDF::traceForward(TeskContext& rc, int doDiffuse) {
  // With maxDepth 5, depth 4 still traces and depth 5 takes the exit colour. With trace off the
  // limit is skipped, as getNewContext then makes no child.
  if (!trace || rc.rayDepth < maxDepth) {
    BRDFSampler::traceForward(rc, doDiffuse);
    return;
  }
  ShadeResult& r = rc.mtlresult;
  const Color t = getTransparency(rc);
  r.transparency = t;
  r.color = exitColor * filterColor;
  r.alpha = getAlphaContribution(rc, alphaOf(t));
  r.alphaTransparency = t;
  const RenderChannelsInfo* ch = getRenderChannels();
  if (ch && rc.channels) {
    if (ch->resultChannel != -1) rc.channels->writeChannel(ch->resultChannel, r.color);
    if (ch->filterChannel != -1) rc.channels->writeChannel(ch->filterChannel, filterColor);
    if (ch->rawChannel != -1) rc.channels->writeChannel(ch->rawChannel, exitColor);
  }
}

BRDFSampler* MirrorBRDF::getBRDF(BSDFSide side) {
  return bsdfAnswersSide(sideSelect, backSide, side) ? this : nullptr;
}

}  // namespace TUtils
