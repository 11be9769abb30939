// Hair strands as Intel Embree 3 sees them, for the hair tests and
// benchmarks (linked only there): one RTC_GEOMETRY_TYPE_FLAT_LINEAR_CURVE
// geometry, a ray-facing ribbon through each strand's vertices with a
// radius per vertex (or another linear curve type, such as round ones).
// With `moved` (the same strands at time 1) the curves move linearly over
// time 0 to 1. The caller owns the device; the scene is released with the
// object; nearest() may be called from any thread once the scene is
// committed. A hit's face is the segment's index: strand by
// strand, a strand of n vertices taking n - 1 of them.
#pragma once
#include "platform/testing/EmbreeScene.h"

#include <embree3/rtcore.h>

#include <vector>

namespace TUtils {

struct EmbreeStrand {
  std::vector<Vector> points;
  std::vector<float> radii;  // as many as points
};

class EmbreeCurves {
public:
  EmbreeCurves(RTCDevice device, const std::vector<EmbreeStrand>& strands,
               const std::vector<EmbreeStrand>* moved = nullptr, RTCBuildQuality quality = RTC_BUILD_QUALITY_MEDIUM,
               RTCGeometryType type = RTC_GEOMETRY_TYPE_FLAT_LINEAR_CURVE)
      : scene(rtcNewScene(device)) {
    rtcSetSceneBuildQuality(scene, quality);
    RTCGeometry g = rtcNewGeometry(device, type);
    rtcSetGeometryBuildQuality(g, quality);
    if (moved) rtcSetGeometryTimeStepCount(g, 2);
    size_t vertices = 0, segments = 0;
    for (const EmbreeStrand& s : strands) {
      vertices += s.points.size();
      if (s.points.size() >= 2) segments += s.points.size() - 1;
    }
    for (unsigned slot = 0; slot < (moved ? 2u : 1u); slot++) {
      const std::vector<EmbreeStrand>& from = slot ? *moved : strands;
      auto* v = static_cast<float*>(
          rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, slot, RTC_FORMAT_FLOAT4, 4 * sizeof(float), vertices));
      for (const EmbreeStrand& s : from)
        for (size_t k = 0; k < s.points.size(); k++, v += 4) {
          v[0] = s.points[k].x;
          v[1] = s.points[k].y;
          v[2] = s.points[k].z;
          v[3] = s.radii[k];
        }
    }
    auto* index = static_cast<unsigned*>(
        rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT, sizeof(unsigned), segments));
    unsigned first = 0;
    for (const EmbreeStrand& s : strands) {
      for (size_t k = 0; k + 1 < s.points.size(); k++) *index++ = first + unsigned(k);
      first += unsigned(s.points.size());
    }
    rtcCommitGeometry(g);
    rtcAttachGeometry(scene, g);
    rtcReleaseGeometry(g);
    rtcCommitScene(scene);
  }
  ~EmbreeCurves() { rtcReleaseScene(scene); }
  EmbreeCurves(const EmbreeCurves&) = delete;
  EmbreeCurves& operator=(const EmbreeCurves&) = delete;

  RTCScene get() const { return scene; }
  // The nearest hit in [tnear, tfar] at the time; u runs along the segment.
  EmbreeScene::Hit nearest(const Vector& origin, const Vector& dir, float tnear = 0,
                           float tfar = std::numeric_limits<float>::infinity(), float time = 0) const {
    return EmbreeScene::nearestIn(scene, origin, dir, tnear, tfar, time);
  }

private:
  RTCScene scene;
};

}  // namespace TUtils
