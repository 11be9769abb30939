// TexChecker: a checker board of two colour textures in the uv plane, two
// cells per uv unit each way, white where the floors of 2u and 2v sum to an
// even number; a contrast pulls both towards their mean (or past it). The
// filtered look-up is the board's exact box average over the footprint
// (half-widths du, dv in cell units), closed-form, so a receding board stays
// free of moiré at any distance; the bump is the colour's difference
// gradient. It writes its own real-time description: its input names, its
// material-descriptor lines and its OpenCL colour and bump code
// (TexCheckerRT.cpp).
//
// The cell's parity is taken from the floors in double precision, so the
// board continues wherever u and v are finite numbers. The sub-textures are
// looked up at the shading point, not at the board's uvw. A contrast that is
// not finite is taken as 1 (said once per frame).
//
// Owns nothing beyond its base: the inputs are the core's. Threads: the
// look-ups run on every render thread at once and only read; frameBegin and
// writeRTSource run while nothing shades.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/FiniteInput.h"
#include "textures/framework/MappedTexture.h"

namespace TUtils {

class TexChecker : public MappedTexture {
public:
  explicit TexChecker(TeskPluginDesc* desc) : MappedTexture(desc, 0) {}
  static void declareParams(ParamBlock<TexChecker> p);

  // The cell value at cell coordinates (s, t) = (2u, 2v): 1 white, 0 black.
  static float cellValue(double s, double t);
  // The white area of the board over [0, x] x [0, y] in cell units (signed
  // for negative x or y).
  static double checkerCoverage(double x, double y);
  // The box average of the cell value over [s - du, s + du] x [t - dv, t + dv],
  // in [0, 1]; the point value for a box of no area.
  static float filteredCellValue(float s, float t, float du, float dv);

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector& footprint) override;
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  Vector bumpAt(TeskContext& rc, const Vector& uvw, const Vector& footprint) override;
  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData* data) override;
  void frameBegin(TeskRenderer* renderer) override;

  TextureInterface* whiteColor = nullptr;
  TextureInterface* blackColor = nullptr;
  TextureFloatInterface* contrastTex = nullptr;
  FiniteInput contrast{"contrast", 1.0f};

private:
  // The two colours mixed by cell value c after the contrast.
  AColor mix(TeskContext& rc, float c);
  // The OpenCL code for output "color" or "colorForBump" and for "bumpVector".
  int writeOCLColor(const char* output, const char* var, ShaderSource& source, OCLData* data);
  int writeOCLBump(const char* var, ShaderSource& source, OCLData* data);
};

}  // namespace TUtils
