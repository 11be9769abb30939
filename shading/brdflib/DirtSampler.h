// Measures how much of a shading point's surroundings is blocked within a
// radius: ambient occlusion about the normal, or reflection occlusion about
// the mirror direction or a glossy lobe. Driven by the core's adaptive
// sampler: each sample shoots one probe ray, walks through up to a number
// of transparent hits, applies the occluder and receiver lists and answers
// the blend of the occluded and unoccluded colours; the occlusion itself is
// summed in occlusionSum. A stack object of its user; the lists it points to
// must outlive it.
#pragma once
#include "framework/base/Vector.h"
#include "platform/core/TeskShading.h"

#include <cstdint>
#include <vector>

namespace TUtils {

struct TeskHitResult;

// An ascending list of node identifiers (the instance ids that the hits'
// shade data report); `invert` flips membership.
struct ObjectIDList {
  std::vector<int> ids;
  int invert = 0;
  // Binary search; an empty list has no members, inverted or not.
  bool contains(int id) const;
};

class DirtSampler : public AdaptiveColorSampler {
public:
  // The lists may be null; an empty (or missing) occluder list sets the
  // occluder mode to 0, so that every hit with an identifier counts.
  DirtSampler(const ObjectIDList* receivers, const ObjectIDList* occluders, int occluderMode);

  // Stores the settings and builds the probe frame: about the reflected ray
  // direction in mode 1, about n otherwise.
  void init(const TeskContext& rc, const Vector& n, float radius, float spread, int sameObjectOnly, float falloff,
            float sideSign, int transparency, const Vector& point, const Color& occludedColor,
            const Color& unoccludedColor, bool multipleHits, int ignoreSelf, int mode, int environment);

  Color sample(TeskContext& rc, TeskContext& probe, float u, float& weight) override;
  void scaleResult(float x) override { occlusionSum *= x; }

  float radius = 0;       // maximum probe distance
  float spread = 0;       // lobe exponent: cos of the probe angle is u^(1/(spread+1)); < 0 in modes 1-3: the mirror direction
  float falloff = 0;      // occlusion weight (1 - d/radius)^falloff when > 1e-6, else 1
  int sameObjectOnly = 0;
  int ignoreSelf = 0;
  float sideSign = 1;     // probes with (Ng.d)*sideSign < 0 are rejected
  int transparency = 0;   // hits are shaded and their transparency lets the probe on
  Vector startPoint;      // the point moved along the frame axis by the ray offset
  bool multipleHits = false;  // the probe may pass up to the transparency-level count of hits
  int mode = 0;           // 0 about the normal, 1 about the reflection, 2 glossy, 3 Ward-like
  int environment = 0;    // the unoccluded part takes the environment colour along the probe
  float occlusionSum = 0;
  Color occludedColor, unoccludedColor;
  Vector uAxis, vAxis, wAxis;
  const ObjectIDList* receivers;
  const ObjectIDList* occluders;
  int occluderMode;

private:
  // How much a hit at `distance` occludes the shading point `self`.
  float occlusionWeight(const TeskHitResult& self, const TeskHitResult& hit, double distance) const;
};

}  // namespace TUtils
