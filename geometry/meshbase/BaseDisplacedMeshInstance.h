// The render-instance base of meshes that are tessellated and displaced at
// render time (the smoothed and the displaced mesh plug-ins). It keeps the
// plug-in's displacement settings for the frame and answers the
// tessellator's callback parts: displacement and normal at a point of a base
// face (static or at a time), the water level, the subdivision level of an
// edge, the displacement bounds, abort polling and progress.
//
// A textured displacement shades one point of the compiled mesh through the
// renderer's shading context of the calling thread with a
// DisplacementMeshShader, which sets the pixel footprint and evaluates the
// texture. Its answer (a, b, c) stands for the object-space offset
// a*e1 + b*e2 + c*N of the base face (edges from its first corner, the mesh
// normal at the point). In the vector modes the texture's vector is taken
// from the uvw frame of the map channel into that face frame.
//
// The owning plug-in calls setTessellationSettings and then compileGeometry
// each frame; the callback parts may be used until clearGeometry, from many
// tessellating threads at once, each with its own thread index (they only
// read; the shader, shade data and shade instance live on the caller's
// stack). Outside a frame, or without a context for the thread, a textured
// displacement answers as an untextured one. The instance does not own the
// textures of its settings.
#pragma once
#include "geometry/meshbase/BaseMeshInstance.h"
#include "geometry/staticmesh/MeshInfo.h"

namespace TUtils {

class GenericPrimitive;
class TeskContext;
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
  Color minBoundColor{0, 0, 0};                   // min_bound
  Color maxBoundColor{1, 1, 1};                   // max_bound
};

// x clamped to [lo, hi]: hi above hi, lo when not above lo; a NaN gives hi.
inline float clampDisplacement(float x, float lo, float hi) {
  if (x > hi || x != x) return hi;
  if (!(x > lo)) return lo;
  return x;
}

// The core's mesh shader for one displacement evaluation: sets the context's
// position differentials to the pixel footprint at the point (the camera's
// right and up axes turned towards the ray) and evaluates the settings'
// texture into `result`, scaled by the amount. Lives on the caller's stack.
class DisplacementMeshShader : public ShadePointCallback {
public:
  explicit DisplacementMeshShader(const DisplacementParams* settings) : settings(settings) {}
  void shade(TeskContext& context) override;

  const DisplacementParams* settings;
  Vector result{0, 0, 0};
};

class StaticDisplacementFunc {
public:
  virtual Vector getDisplacement(int threadIndex, int face, float u, float v) = 0;
  virtual Vector getNormal(int ignored, int face, float u, float v) = 0;
  virtual float getWaterLevel() = 0;
  virtual float getEdgeLevel(const Vector& p0, const Vector& p1) = 0;
  // The most subdivisions an edge of a base-mesh triangle takes; a part of
  // the edge takes its share of them.
  virtual float getMaxEdgeLevel() { return 2147483647.0f; }
  virtual int isAborted(int ignored, int a, int b) = 0;
  // A stage of the tessellation begins (`text` says which, `total` its
  // steps) and ends (after `done` of `total` steps); both go to the
  // renderer's progress object.
  virtual void forwardToProgressA(const char* text, int ignored, int total) = 0;
  virtual void forwardToProgressB(int ignored, int done, int total) = 0;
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
  // faceObject: the smoothed face primitive, which also answers the smoothed
  // surface's uvw (SmoothedFaceInterface); contextBary may be null.
  virtual Vector getDisplacement(int threadIndex, int face, const Vector& bary, int ignored,
                                 GenericPrimitive* faceObject, int contextFace, const Vector* contextBary) = 0;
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

  // Segment i and its (unclamped) blend weight f of a normalised time.
  void segmentAt(float time, int& i, float& f) const;
  // The transform and normal matrix of samples i and i + 1 blended by f
  // (each entry and offset coordinate).
  void blendSamples(int i, float f, TraceTransform& T, Matrix& N) const;

  Vector getDisplacement(int threadIndex, int face, float u, float v) override;
  Vector getNormal(int ignored, int face, float u, float v) override;
  float getWaterLevel() override { return settings.waterLevel; }
  float getEdgeLevel(const Vector& p0, const Vector& p1) override;
  float getMaxEdgeLevel() override { return float(settings.maxSubdivs); }
  int isAborted(int ignored, int a, int b) override;
  void forwardToProgressA(const char* text, int ignored, int total) override;
  void forwardToProgressB(int ignored, int done, int total) override;
  int getFlagA() override { return 1; }
  Vector getMinBound() override { return settings.minBound; }
  Vector getMaxBound() override { return settings.maxBound; }
  int getFlagB() override { return 1; }

  Vector getDisplacement(int threadIndex, int face, float u, float v, int ignored, float time) override;
  Vector getNormal(int ignored, int face, float u, float v, float time) override;

  Vector getDisplacement(int threadIndex, int face, const Vector& bary, int ignored, GenericPrimitive* faceObject,
                         int contextFace, const Vector* contextBary) override;
  float getWaterLevel(int) override { return settings.waterLevel; }

  // The frames of the vector modes at the context's hit face and weights, of
  // sample `sample` (the moving forms blend it with the next sample by t).
  // The uvw frame is the inverse of the map channel's uvw-derivative matrix
  // with unit columns; the face frame the inverse of [e1 e2 N]; the
  // displacement frame their product (face frame first). A singular matrix,
  // a missing map channel or a hit outside the mesh gives the identity.
  virtual void getMovingUVWFrame(const TeskContext& context, int sample, float t, Matrix& out);
  virtual void getUVWFrame(const TeskContext& context, int sample, Matrix& out);
  virtual void getMovingFaceFrame(const TeskContext& context, int sample, float t, Matrix& out);
  virtual void getFaceFrame(const TeskContext& context, int sample, Matrix& out);
  virtual void getMovingDisplacementFrame(const TeskContext& context, int sample, float t, Matrix& out);
  virtual void getDisplacementFrame(const TeskContext& context, int sample, Matrix& out);

  DisplacementParams settings;
  TeskRenderer* renderer = nullptr;
  int settingsSet = 0;
  int displacementEnabled = 0;

private:
  Vector untextured() const;
  // The clamped answer of shader result d, mapped by `frame` in the vector modes.
  Vector finish(const Vector& d, const Matrix& frame) const;
  // The map channel's uvw-derivative matrix of a sample at the hit; false without one.
  bool uvwDerivs(const TeskContext& context, int sample, Matrix& out);
  bool ready(int sample) const;
};

}  // namespace TUtils
