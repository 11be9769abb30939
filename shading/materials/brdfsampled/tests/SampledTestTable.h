// Fixture of the measured-BRDF kit's tests: a bitmap buffer over texels the
// test writes (recording the last point it was asked for), a table laid out
// over it, a synthetic Phong lobe cos^m(thetaH) in the tile layout, and the
// direction pair of given half and difference angles.
#pragma once
#include "platform/core/BitmapTexels.h"
#include "platform/core/TeskTexture.h"
#include "shading/materials/brdfsampled/MeasuredBRDFTable.h"

#include <cmath>

namespace TUtils {

struct TexelBitmap : BitmapBufferInterface {
  TexelBitmap(int width, int height) : texels(width, height) {}
  PluginBase* getPlugin() override { return nullptr; }
  void getBitmapSize(int& w, int& h) override {
    w = texels.width;
    h = texels.height;
  }
  AColor getPixel(float x, float y, int filter) override {
    lastX = x;
    lastY = y;
    lastFilter = filter;
    return texels.read(x, y);
  }
  BitmapTexels texels;
  float lastX = -1, lastY = -1;
  int lastFilter = -1;
};

// A table over `bitmap` with diffThetaCount tile columns and diffPhiCount
// pixels per tile row.
inline MeasuredBRDFTable tableOver(TexelBitmap& bitmap, int diffThetaCount, int diffPhiCount) {
  MeasuredBRDFTable t;
  t.bitmap = &bitmap;
  t.width = bitmap.texels.width;
  t.height = bitmap.texels.height;
  t.diffThetaCount = diffThetaCount;
  t.diffPhiCount = diffPhiCount;
  t.halfThetaCells = t.width / diffThetaCount;
  t.halfPhiCells = t.height / diffPhiCount;
  return t;
}

// Every texel cos^m of the half angle at its centre: a Blinn-Phong lobe
// that depends on thetaH alone.
inline void fillPhong(TexelBitmap& bitmap, int halfThetaCells, float m, float scale = 1) {
  for (int j = 0; j < bitmap.texels.height; j++)
    for (int i = 0; i < bitmap.texels.width; i++) {
      const float thetaH = (float(i % halfThetaCells) + 0.5f) / float(halfThetaCells) * float(M_PI / 2);
      const float f = scale * std::pow(std::cos(thetaH), m);
      bitmap.texels.at(i, j) = AColor(f, 0.5f * f, 0.25f * f, 1);
    }
}

// Light a and view b of half angle thetaH at azimuth phiH, difference
// angle thetaD and difference azimuth phiD (in the half vector's frame
// b = h x z normalised, c = h x b, as the table reads it).
inline void pairOfAngles(float thetaH, float phiH, float thetaD, float phiD, Vector& a, Vector& b) {
  const Vector h(std::sin(thetaH) * std::cos(phiH), std::sin(thetaH) * std::sin(phiH), std::cos(thetaH));
  const Vector bn = normalize(Vector(h.y, -h.x, 0));
  const Vector cn = crossf(h, bn);
  b = h * std::cos(thetaD) + (bn * std::cos(phiD) + cn * std::sin(phiD)) * std::sin(thetaD);
  a = h * float(2 * dotd(h, b)) - b;
}

}  // namespace TUtils
