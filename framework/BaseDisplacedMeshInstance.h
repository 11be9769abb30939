// The render-instance base of meshes that are tessellated and displaced at
// render time (the smoothed and the displaced mesh plug-ins). It keeps the
// plug-in's displacement settings for the frame and answers the
// tessellator's callback parts: displacement and normal at a point of a base
// face (static or at a time), the water level, the subdivision level of an
// edge, the displacement bounds, abort polling and progress.
//
// The owning plug-in calls setTessellationSettings and then compileGeometry
// each frame; the callback parts may be used until clearGeometry, from many
// tessellating threads at once (they only read). The instance does not own
// the textures of its settings.
//
// Not built yet: the textured displacement (it shades a point of the
// compiled mesh through a per-thread shading context and evaluates the
// texture there), which needs the core's texture interfaces and thread
// contexts. Until then getDisplacement answers only untextured settings and
// reports a textured one as unanswered (see hasAnswer).
#pragma once
#include "framework/BaseMeshInstance.h"

namespace TUtils {

class TextureInterface;
class TextureFloatInterface;

struct DisplacementParams {
  TextureInterface* colorTexture = nullptr;       // displacement_tex_color
  TextureFloatInterface* floatTexture = nullptr;  // displacement_tex_float
  float amount = 0;                               // displacement_amount
  float shift = 0;                                // displacement_shift
  float edgeLength = 4;                           // edge_length
  float waterLevel = -1e30f;                      // water_level
  int maxSubdivs = 2147483647;                    // max_subdivs
  int viewDependent = 1;                          // view_dep
  Vector minBound{0, 0, 0};                       // computed by the owner
  Vector maxBound{0, 0, 0};
  int keepContinuity = 0;                         // keep_continuity
  int vectorDisplacement = 0;                     // vector_displacement: 0 scalar, 1 and 2 vector modes
  int displace2d = 0;                             // displace_2d
  int mapChannel = 0;                             // map_channel
  int resolution = 256;                           // resolution
  int tightBounds = 0;                            // tight_bounds
  int precision = 8;                              // precision
  int filterTexture = 0;                          // filter_texture
  float filterBlur = 0.001f;                      // filter_blur
  int useBounds = 0;                              // use_bounds
  Vector minBoundColor{0, 0, 0};                  // min_bound
  Vector maxBoundColor{1, 1, 1};                  // max_bound
};

// x clamped to [lo, hi]: hi above hi, lo when not above lo; a NaN gives hi.
inline float clampDisplacement(float x, float lo, float hi) {
  if (x > hi || x != x) return hi;
  if (!(x > lo)) return lo;
  return x;
}

class StaticDisplacementFunc {
public:
  virtual Vector getDisplacement(int threadIndex, int face, float u, float v) = 0;
  virtual Vector getNormal(int ignored, int face, float u, float v) = 0;
  virtual float getWaterLevel() = 0;
  virtual float getEdgeLevel(const Vector& p0, const Vector& p1) = 0;
  virtual int isAborted(int ignored, int a, int b) = 0;
  virtual void forwardToProgressA(int a, int ignored, int b) = 0;
  virtual void forwardToProgressB(int ignored, int a, int b) = 0;
  virtual int getFlagA() = 0;
  virtual Vector getMinBound() = 0;
  virtual Vector getMaxBound() = 0;
  virtual int getFlagB() = 0;

protected:
  ~StaticDisplacementFunc() = default;
};

class MovingDisplacementFunc {
public:
  virtual Vector getDisplacement(int threadIndex, int face, float u, float v, int ignored, float time) = 0;
  virtual Vector getNormal(int ignored, int face, float u, float v, float time) = 0;
  virtual float getWaterLevel() = 0;

protected:
  ~MovingDisplacementFunc() = default;
};

class StaticSmoothedDisplacementFunc {
public:
  virtual Vector getDisplacement(int threadIndex, int face, const Vector& bary, int ignored, void* faceObject,
                                 int contextFace, const Vector* contextBary) = 0;
  virtual float getWaterLevel(int ignored) = 0;

protected:
  ~StaticSmoothedDisplacementFunc() = default;
};

class BaseDisplacedMeshInstance : public BaseMeshInstance,
                                  public StaticDisplacementFunc,
                                  public MovingDisplacementFunc,
                                  public StaticSmoothedDisplacementFunc {
public:
  using BaseMeshInstance::BaseMeshInstance;

  void setTessellationSettings(const DisplacementParams& params);
  void compileGeometry(TeskRenderer* renderer, const TraceTransform* transforms, const double* times,
                       int count) override;
  int clearGeometry() override;

  // Whether getDisplacement can answer the settings (no texture to evaluate).
  bool hasAnswer() const { return !settings.colorTexture && !settings.floatTexture; }
  // Segment i and its (unclamped) blend weight f of a normalised time.
  void segmentAt(float time, int& i, float& f) const;

  Vector getDisplacement(int threadIndex, int face, float u, float v) override;
  Vector getNormal(int ignored, int face, float u, float v) override;
  float getWaterLevel() override { return settings.waterLevel; }
  float getEdgeLevel(const Vector& p0, const Vector& p1) override;
  int isAborted(int ignored, int a, int b) override;
  void forwardToProgressA(int a, int ignored, int b) override;
  void forwardToProgressB(int ignored, int a, int b) override;
  int getFlagA() override { return 1; }
  Vector getMinBound() override { return settings.minBound; }
  Vector getMaxBound() override { return settings.maxBound; }
  int getFlagB() override { return 1; }

  Vector getDisplacement(int threadIndex, int face, float u, float v, int ignored, float time) override;
  Vector getNormal(int ignored, int face, float u, float v, float time) override;

  Vector getDisplacement(int threadIndex, int face, const Vector& bary, int ignored, void* faceObject,
                         int contextFace, const Vector* contextBary) override;
  float getWaterLevel(int) override { return settings.waterLevel; }

  DisplacementParams settings;
  TeskRenderer* renderer = nullptr;
  int settingsSet = 0;
  int displacementEnabled = 0;

private:
  Vector untextured() const;
};

}  // namespace TUtils
