/*
 * Acts as one BSDF for a shading point by asking its closures in turn and adding up the answers.
 * After reset, add appends closures without a BRDF; getBRDF must then choose a side before
 * questions are asked, because entries with a null BRDF are skipped. The light queries share sum,
 * and transparency belongs to the whole list, not to a closure.
 */
#include "glsl/host/engine/GLSLBSDFList.h"

#include "platform/core/TeskContext.h"

#include <algorithm>

namespace TUtils {

namespace {
constexpr float kTinyLength = 1e-12f;

// Clamped at 0 per channel: transparency 0.3 gives 0.7, and 1.5 gives 0 rather than -0.5.
Color notTransparent(const Color& t) {
  return Color(std::max(0.0f, 1 - t.r), std::max(0.0f, 1 - t.g), std::max(0.0f, 1 - t.b));
}
}  // namespace

void GLSLBSDFList::reset() {
  entries.setCount(0);
  side = bsdfSideFront;
  transparency = Color(1.0f);
  hasGlass = 0;
}

void GLSLBSDFList::add(GLSLClosureKind kind, BSDFSampler* bsdf, const Color& weight, const Vector& normal) {
  entries.append(GLSLBSDFEntry{kind, bsdf, nullptr, weight, normal});
}

template <class Ask>
Color GLSLBSDFList::sum(Color& lightColor, Color* origLightColor, Ask ask) {
  Color result(0.0f), passed(0.0f), origPassed(0.0f);
  for (int i = 0; i < entries.count(); ++i) {
    BRDFSampler* brdf = entries[i].brdf;
    if (!brdf) continue;
    // Each closure gets its own copy of the incoming light, since it may change it; sharing one
    // copy would let the closures dim one another.
    Color light = lightColor, orig = origLightColor ? *origLightColor : Color(0.0f);
    result += ask(*brdf, light, orig);
    passed += light;
    origPassed += orig;
  }
  // The caller's light is still unchanged here. With light 1, transparency 0.25 and two closures
  // passing 0.1 each, 0.1 + 0.1 + 0.25 = 0.45 goes on.
  lightColor = passed + lightColor * transparency;
  if (origLightColor) *origLightColor = origPassed + *origLightColor * transparency;
  return result;
}

Color GLSLBSDFList::getDiffuseColor(Color& lightColor) {
  return sum(lightColor, nullptr, [](BRDFSampler& b, Color& l, Color&) { return b.getDiffuseColor(l); });
}

Color GLSLBSDFList::getLightMult(Color& lightColor) {
  return sum(lightColor, nullptr, [](BRDFSampler& b, Color& l, Color&) { return b.getLightMult(l); });
}

Color GLSLBSDFList::eval(const TeskContext& rc, const Vector& direction, Color& lightColor, Color& origLightColor,
                         float probLight, int flags) {
  return sum(lightColor, &origLightColor, [&](BRDFSampler& b, Color& l, Color& o) {
    return b.eval(rc, direction, l, o, probLight, flags);
  });
}

Vector GLSLBSDFList::getDiffuseNormal(const TeskContext&) {
  Vector n(0, 0, 0);
  for (int i = 0; i < entries.count(); ++i) {
    const GLSLBSDFEntry& e = entries[i];
    if (e.brdf) n += e.normal * std::max(e.weight.r, std::max(e.weight.g, e.weight.b));
  }
  const float length = n.length();
  // Opposite normals or black weights can cancel out; the sum is then returned unscaled, which
  // avoids a division by zero.
  return length > kTinyLength ? n * (1.0f / length) : n;
}

Color GLSLBSDFList::getAlphaContribution(const TeskContext& rc, const Color&) {
  return notTransparent(getTransparency(rc));
}

Color GLSLBSDFList::getSelfIllumination(const TeskContext& rc) {
  Color c(0.0f);
  for (int i = 0; i < entries.count(); ++i)
    if (BRDFSampler* b = entries[i].brdf) c += b->getSelfIllumination(rc);
  return c;
}

BRDFSampler* GLSLBSDFList::getBRDF(BSDFSide s) {
  side = s;
  for (int i = 0; i < entries.count(); ++i) {
    GLSLBSDFEntry& e = entries[i];
    e.brdf = e.bsdf ? e.bsdf->getBRDF(s) : nullptr;
  }
  return this;
}

void GLSLBSDFList::traceForward(TeskContext& rc, int doDiffuse) {
  ShadeResult& r = rc.mtlresult;
  const Color black(0.0f), white(1.0f);
  // A forward ray from behind a glass closure passes the whole list.
  if (hasGlass && side == bsdfSideBack) {
    r = ShadeResult{black, white, black, white};
    return;
  }
  // Every closure writes its render channels straight into the context's
  // writer: the list keeps no writer of its own.
  Color colour(0.0f);
  for (int i = 0; i < entries.count(); ++i) {
    BRDFSampler* brdf = entries[i].brdf;
    if (!brdf) continue;
    // r refers to the context's own result, so it is reset before each closure. Only the colour is
    // gathered: the list's transparency replaces the closures' at the end.
    r = ShadeResult{black, white, black, white};
    brdf->traceForward(rc, doDiffuse);
    colour += r.color;
  }
  r = ShadeResult{colour, transparency, notTransparent(transparency), transparency};
}

}  // namespace TUtils
