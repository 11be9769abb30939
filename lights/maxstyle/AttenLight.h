// The projector light with the host's distance attenuation and soft-shadow
// shapes. The distance factor: near and far ranges (a hard step when start
// equals end, else the cubic t t (3 - 2t) across the range) and a decay of
// 1/d (decay_type 1 or any other non-zero value) or 1/d^2 (2) beyond
// decay_start. Soft shadows leave from a box with sizes (shadowRadius,
// shadowRadius1, shadowRadius2), turned with the light, its six faces
// chosen by area, or from the sphere of radius shadowRadius.
//
// frameBegin (one thread) derives the face weights; shading only reads them.
#pragma once
#include "lights/maxstyle/ProjectorLight.h"

namespace TUtils {

// The unit box's faces: face i is origin + s edge1 + t edge2, s, t in [0, 1].
struct BoxFace {
  Vector origin, edge1, edge2;
};
extern const BoxFace boxFaces[6];

// The cubic of every range and beam edge.
inline float smoothStep(float t) { return t * t * (3 - 2 * t); }

class AttenLight : public ProjectorLight {
public:
  explicit AttenLight(TeskPluginDesc* desc) : ProjectorLight(desc) {}
  // The projector block, then the decay, the ranges and the shadow shape.
  static void registerAttenLightParams(ParamBlock<AttenLight> p);

  void frameBegin(TeskRenderer* renderer) override;

  // The distance factor at distance d from the light.
  float distanceFactor(float d) const;
  // f b times the projector colour (black where f b is 0, whatever the map holds).
  Color attenuationColor(TeskContext& rc, float d, float beam) const;
  // A point of the soft-shadow shape for the sample numbers (u, v): the box
  // in the frame `rotation` or the sphere in world axes, centred on `centre`.
  // The centre itself without soft shadows or when the box has no area.
  TracePoint shapePoint(const Matrix& rotation, const TracePoint& centre, float u, float v) const;
  // The box face (u) and the sample number reused along it; -1 for a box of no area.
  int pickBoxFace(float u, float& s) const;

  int decay_type = 0;
  float decay_start = 1;
  int near_attenuation = 0;
  float near_attenuation_start = 0, near_attenuation_end = 0;
  int far_attenuation = 0;
  float far_attenuation_start = 0, far_attenuation_end = 0;
  int shadowShape = 0;  // 0 box, else sphere
  float shadowRadius1 = 0, shadowRadius2 = 0;

  // Frame state (box only): face weights and their running sums.
  float faceWeights[6] = {}, faceSums[6] = {};
};

}  // namespace TUtils
