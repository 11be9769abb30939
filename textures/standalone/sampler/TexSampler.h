// TexSampler: the facts of the shading point as 23 output textures (points
// and normals in world, reference, object and camera space, view and ray
// directions, frame and ray time, the facing ratio, the material id, the
// back-face flag, automatic clipping distances, the uvw and uvw tangents of
// map channel 0, the pixel centre). The plug-in's own float value is the
// facing ratio.
//
// Every output is a member object bound by its name; none keeps state
// except the clipping record, computed once per frame (the first request
// of either clip output) under its lock and cleared at frameBegin.
//
// Camera motion: under motion blur the outputs carry values along the
// sequence's camera sampler. The "first pair" of time mappings is the
// sampler's transformPoint/transformDir (reference camera to the camera at
// the ray's time; camToWorld uses it); the "second pair" is its
// untransformPoint/untransformDir (back from the ray's time to the
// reference camera; the camera-space outputs and the tangents use it).
//
// Threads: outputs are evaluated by any number of render threads at once.
// The class lives in its own namespace, apart from the light kit's image
// sampler of the same short name; its type name is "TexSampler".
#pragma once
#include "framework/ParamBlock.h"
#include "framework/base/CriticalSection.h"
#include "textures/framework/TeskTexture.h"
#include "textures/standalone/sampler/OperandInputs.h"

#include <atomic>

namespace TUtils::samplerinfo {

// The automatic clipping distances of one frame.
struct AutoClipPlanes {
  CriticalSection lock;
  float nearDist = 0.1f, farDist = 0.1f;
  std::atomic<int> computed{0};
  // The near (which 0) or far (1) distance, computed on the first request.
  float get(TeskContext& rc, int which);
};

#define TESK_SAMPLER_VECTOR_OUTPUT(Name)                            \
  struct Name : BareOutput<TextureVectorInterface> {                           \
    Vector getTexVector(TeskContext& rc) override;                 \
    void getTexVectorBounds(Vector& lo, Vector& hi) override;      \
  }
#define TESK_SAMPLER_FLOAT_OUTPUT(Name)                             \
  struct Name : BareOutput<TextureFloatInterface> {                            \
    float getTexFloat(TeskContext& rc) override;                   \
    void getTexFloatBounds(float& lo, float& hi) override;         \
  }

TESK_SAMPLER_VECTOR_OUTPUT(PointTex);
TESK_SAMPLER_VECTOR_OUTPUT(PointRefTex);
TESK_SAMPLER_VECTOR_OUTPUT(PointObjectTex);
TESK_SAMPLER_VECTOR_OUTPUT(PointCameraTex);
TESK_SAMPLER_VECTOR_OUTPUT(NormalTex);
TESK_SAMPLER_VECTOR_OUTPUT(NormalObjTex);
TESK_SAMPLER_VECTOR_OUTPUT(NormalRefTex);
TESK_SAMPLER_VECTOR_OUTPUT(NormalCameraTex);
TESK_SAMPLER_VECTOR_OUTPUT(GNormalTex);
TESK_SAMPLER_VECTOR_OUTPUT(ViewTex);
TESK_SAMPLER_VECTOR_OUTPUT(UVCoordTex);
TESK_SAMPLER_VECTOR_OUTPUT(RayDirectionTex);
TESK_SAMPLER_VECTOR_OUTPUT(PixelCenterTex);
TESK_SAMPLER_FLOAT_OUTPUT(FrameTimeTex);
TESK_SAMPLER_FLOAT_OUTPUT(RayTimeTex);
TESK_SAMPLER_FLOAT_OUTPUT(FacingRatioTex);
TESK_SAMPLER_FLOAT_OUTPUT(FlippedNormalTex);
#undef TESK_SAMPLER_VECTOR_OUTPUT
#undef TESK_SAMPLER_FLOAT_OUTPUT

struct CamToWorldTex : BareOutput<TextureTransformInterface> {
  Transform getTexTransform(TeskContext& rc) override;
};

struct MtlIDTex : BareOutput<TextureIntInterface> {
  int getTexInt(TeskContext& rc) override;
};

// A clip output: the record's near (which 0) or far (1) distance.
struct ClipPlaneTex : BareOutput<TextureFloatInterface> {
  explicit ClipPlaneTex(int which) : which(which) {}
  float getTexFloat(TeskContext& rc) override { return clip ? clip->get(rc, which) : 0.1f; }
  void getTexFloatBounds(float& lo, float& hi) override;
  AutoClipPlanes* clip = nullptr;
  int which;
};
struct CameraNearClipPlaneTex : ClipPlaneTex {
  CameraNearClipPlaneTex() : ClipPlaneTex(0) {}
};
struct CameraFarClipPlaneTex : ClipPlaneTex {
  CameraFarClipPlaneTex() : ClipPlaneTex(1) {}
};

// The U (axis 0) or V (axis 1) direction of uvw space in camera space.
struct TangentCameraTex : BareOutput<TextureVectorInterface> {
  explicit TangentCameraTex(int axis) : axis(axis) {}
  Vector getTexVector(TeskContext& rc) override;
  void getTexVectorBounds(Vector& lo, Vector& hi) override;
  int axis;
};

class TexSampler : public TeskTextureFloat {
public:
  explicit TexSampler(TeskPluginDesc* desc) : TeskTextureFloat(desc) {}
  static void declareParams(ParamBlock<TexSampler> p);

  float getTexFloat(TeskContext& rc) override { return facingRatio.getTexFloat(rc); }
  void getTexFloatBounds(float& lo, float& hi) override { facingRatio.getTexFloatBounds(lo, hi); }
  void renderBegin(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;

  PointTex point;
  PointRefTex pointReference;
  PointObjectTex pointObject;
  PointCameraTex pointCamera;
  NormalTex normal;
  NormalObjTex normalObject;
  NormalRefTex normalReference;
  NormalCameraTex normalCamera;
  GNormalTex gnormal;
  CamToWorldTex camToWorld;
  ViewTex viewDir;
  FrameTimeTex frameTime;
  RayTimeTex rayTime;
  FacingRatioTex facingRatio;
  MtlIDTex materialId;
  FlippedNormalTex flippedNormal;
  CameraNearClipPlaneTex nearClip;
  CameraFarClipPlaneTex farClip;
  AutoClipPlanes clipPlanes;
  UVCoordTex uvCoord;
  RayDirectionTex rayDirection;
  PixelCenterTex pixelCenter;
  TangentCameraTex tangentU{0};
  TangentCameraTex tangentV{1};
};

}  // namespace TUtils::samplerinfo
