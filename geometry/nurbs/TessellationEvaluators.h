// The error measures of the adaptive NURBS tessellation. A FlatnessEvaluator
// gives the error of three world-space points a, b, c: how far c strays from
// the chord a-b. ProjectedPixelLengthEvaluator measures that in pixels of
// the frame's image at the chord's distance from the camera, from the frame
// data's view (cameraView.position, fov, output.imgWidth); the trims
// evaluator also maps trim points onto the surface so the trim sampler can
// measure its chords in the same pixels.
//
// The evaluators keep pointers, not copies: the frame data must outlive the
// pixel evaluator, the bound patch, evaluator and pixel evaluator the trims
// evaluator. Frame set-up thread only.
#pragma once
#include "framework/base/Vector.h"
#include "geometry/nurbs/TrimCurve.h"

namespace TUtils {

class TeskFrameData;
struct SurfacePatch;
struct SurfaceEvaluator;

class FlatnessEvaluator {
public:
  virtual ~FlatnessEvaluator() = default;
  virtual float error(const Vector& a, const Vector& b, const Vector& c) = 0;
};

class ProjectedPixelLengthEvaluator : public FlatnessEvaluator {
public:
  explicit ProjectedPixelLengthEvaluator(const TeskFrameData& view) : view(view) {}
  // |c - (a + b) / 2| over the width of one pixel at the midpoint's distance;
  // infinite when the midpoint is the camera position.
  float error(const Vector& a, const Vector& b, const Vector& c) override;

  const TeskFrameData& view;
};

class TrimsFlatnessEvaluatorInterface : public FlatnessEvaluator {
public:
  // out = the surface point of the homogeneous trim point (x holds v, y u).
  virtual void map(Vector& out, const TrimVertex& trimPoint) = 0;
};

class TrimsFlatnessEvaluator : public TrimsFlatnessEvaluatorInterface {
public:
  TrimsFlatnessEvaluator() = default;
  void bind(SurfacePatch* p, SurfaceEvaluator* e, FlatnessEvaluator* pixels) {
    patch = p;
    evaluator = e;
    pixelEvaluator = pixels;
  }
  float error(const Vector& a, const Vector& b, const Vector& c) override;
  void map(Vector& out, const TrimVertex& trimPoint) override;

  SurfacePatch* patch = nullptr;
  SurfaceEvaluator* evaluator = nullptr;
  FlatnessEvaluator* pixelEvaluator = nullptr;
};

}  // namespace TUtils
