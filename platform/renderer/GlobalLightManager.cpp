/*
 * Estimates indirect light by handing the context's adaptive sampler a callback that traces one
 * cosine-distributed ray per sample, all through a single spawned child context that is released
 * before the result is returned.
 */
#include "platform/renderer/GlobalLightManager.h"

#include "framework/base/MathConstants.h"
#include "platform/core/TeskContext.h"
#include "shading/brdflib/LobeFrame.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

constexpr int kIndirectStreamId = 7001;
constexpr float kFullEnvironment = 1e18f;  // the sample probability of a ray that counts the environment fully

class IndirectSampler : public AdaptiveColorSampler {
public:
  explicit IndirectSampler(const Vector& n) : frame(n) {}
  Color sample(TeskContext& parent, TeskContext& child, float u, float& weight) override {
    // The square root makes the density follow the cosine: u = 0.25 gives cosTheta 0.5, a ray 60
    // degrees off the normal.
    const float cosTheta = std::sqrt(std::max(0.0f, u));
    const float sinTheta = std::sqrt(std::max(0.0f, 1 - u));
    const float phi = twoPi * child.getDMCParam(1);
    const Vector dir = frame.u * (std::cos(phi) * sinTheta) + frame.v * (std::sin(phi) * sinTheta) + frame.w * cosTheta;
    weight = 1;
    child.sampleProbability = kFullEnvironment;
    child.rayDirDx = child.rayDirDy = Vector();
    child.rayOrigin = parent.rayresult.hitPoint;
    return child.traceUnitDir(dir, 0, 1e18);
  }
  void scaleResult(float) override {}

private:
  LobeFrame frame;
};

}  // namespace

Color RenderGlobalLightManager::evalIndirect(TeskContext& rc, const Color& weight) {
  if (rc.rayFlags & rayFlagNoIndirect) return Color(0.0f);
  const Vector n = rc.rayresult.normal;
  TeskContext* child = rc.newSpawnContext(rayKindGlossy, weight, rayFlagGI, n);
  // Without a child context there is nothing to trace with, so the hit gets no indirect light.
  if (!child) return Color(0.0f);
  child->rayWeight = child->rayWeight * weight;
  IndirectSampler sampler(n);
  Color result(0.0f);
  rc.adaptiveSample(result, sampler, *child, std::max(1, rc.getOptions().diffuseSubdivs), kIndirectStreamId);
  rc.releaseContext(child);
  // sample() leaves the caller's weight out of its colours, so it is applied here.
  return result * weight;
}

}  // namespace TUtils
