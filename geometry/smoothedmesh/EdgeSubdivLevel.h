// The subdivision level of one edge of a mesh that is tessellated at render
// time: the edge's length over the wanted edge length, measured in pixels of
// the frame's image when view dependent, kept within [1, maxSubdivs].
#pragma once
#include "framework/base/Vector.h"
#include "platform/core/TeskRenderer.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

inline float edgeSubdivLevel(const Vector& p0, const Vector& p1, TeskRenderer* renderer, int viewDependent,
                             float edgeLength, int maxSubdivs) {
  double L;
  if (viewDependent && renderer) {
    const TeskFrameData& frame = renderer->getFrameData();
    const TracePoint& c = frame.cameraView.position;
    auto distance = [&](const Vector& p) {
      const double x = p.x - c.x, y = p.y - c.y, z = p.z - c.z;
      return std::sqrt(x * x + y * y + z * z);
    };
    const double r = std::min(distance(p0), distance(p1));
    if (r < 1e-12) return 1.0f;
    const double dx = p0.x / r - p1.x / r, dy = p0.y / r - p1.y / r, dz = p0.z / r - p1.z / r;
    L = std::sqrt(dx * dx + dy * dy + dz * dz) / frame.fov * frame.output.imgWidth / edgeLength;
  } else {
    const double dx = double(p0.x) - p1.x, dy = double(p0.y) - p1.y, dz = double(p0.z) - p1.z;
    L = std::sqrt(dx * dx + dy * dy + dz * dz) / edgeLength;
  }
  // A NaN (a zero edge length over a zero edge) is the lowest level.
  if (!(L >= 1)) L = 1;
  if (L > maxSubdivs) L = maxSubdivs;
  return float(L);
}

}  // namespace TUtils
