// The beams of the host's spot (ShapedLight<0>: a cone of directions from
// the light) and direct light (ShapedLight<1>: a cylinder of parallel rays),
// each circular or rectangular (shape_type 1) in cross-section, fully lit
// inside the hotspot and fading with the cubic out to fallsize. For the cone
// fallsize and hotspot are full angles in radians, for the parallel beam
// radii in scene units. The light shines down its local -z axis.
//
// frameBegin halves the cone's angles in place (the members hold half
// angles from the end of the set-up to the next parameter evaluation) and
// prepares the cross-section, the cosines and, for a rectangular cone, the
// two spherical triangles of its pyramid for photon sampling.
//
// Threads: written only in frameBegin; read by any render thread after it.
#pragma once
#include "lights/maxstyle/AttenLight.h"

namespace TUtils {

// A spherical triangle (A, B, C) of unit vectors with what uniform sampling
// of its solid angle needs (Arvo 1995).
struct SphericalTriangle {
  Vector A, B, C;
  float area = 0;       // solid angle
  float alpha = 0;      // the angle at A
  float sinAlpha = 0;
  float cosC = 0;       // cosine of the side AB
  Vector CperpA;        // unit vector along C orthogonal to A
  // False when an edge is degenerate (the corners coincide).
  bool build(const Vector& a, const Vector& b, const Vector& c);
  // A unit direction inside the triangle, uniform in solid angle.
  Vector sample(float xi1, float xi2) const;
};

template <int parallel>
class ShapedLight : public AttenLight {
public:
  explicit ShapedLight(TeskPluginDesc* desc) : AttenLight(desc) {}
  // The attenuation block, then fallsize, hotspot, shape_type, rect_aspect, overshoot.
  static void registerShapedLightParams(ParamBlock<ShapedLight> p);

  void frameBegin(TeskRenderer* renderer) override;

  // The beam factor b at the world point (0 outside, behind the light or in an empty beam).
  float beamFactor(const TracePoint& p, double time) const;
  // The edge of a rectangular section at (ax, ay), each |coordinate| / half extent.
  float rectFactor(float ax, float ay) const;
  // The distance the attenuation uses: |L - P| for the cone, the depth along the beam for the parallel light.
  float beamDistance(const TracePoint& p, double time) const;

  Vector getLightVector(TeskContext& rc) override;
  Color getAttenuation(TeskContext& rc) override;
  float isInBeam(const TracePoint& p) override;
  void getSamplePdfs(TeskContext& rc, float& weight, float& pdf) override;
  void getEmissionDirPdf(TeskContext& rc, const Vector& dir, float& directionPdf) override;
  // A photon from the beam (sampleBeam) at its time.
  void emitPhoton(TeskPhotonContext& pc, int second, float share) override;
  float getPowerDivisor(bool atTime, double time) override;
  void getProjectorTransform(TeskContext& rc, bool& valid, Transform& t) override;
  Vector sampleShadowPoint(TeskContext& rc, const TracePoint& origin, float u, float v, float& weight,
                           const LightFrame* frame) override;

  // A photon of the beam for (xi1, xi2) at the light transform T: origin,
  // unit direction, edge weight, power factor and density.
  void sampleBeam(const TraceTransform& T, float xi1, float xi2, TracePoint& origin, Vector& dir, float& edge,
                  float& powerFactor, float& density) const;

  bool rectangular() const { return shape_type != 0; }

  float fallsize = 1, hotspot = 0;
  int shape_type = 0;
  float rect_aspect = 1;
  int overshoot = 0;

  // Frame state.
  bool halfAngles = false;  // the cone's members hold half angles
  float X = 0, Y = 0;       // half extents of the cross-section (cone: at unit depth)
  float cosFall = 1, cosHot = 1;
  float fall2 = 0;          // fallsize^2 (parallel)
  Vector beamAxis{0, 0, 1}; // the unit local +z in world space (back towards the light)
  SphericalTriangle triangles[2];
  float omega = 0;          // the rectangular cone's solid angle
  bool pyramidOk = false;
};

extern template class ShapedLight<0>;
extern template class ShapedLight<1>;

}  // namespace TUtils
