// The host maps the TeskFastSSS2 tests give the material: a constant image
// the host's bitmap map reads, and that map.
#pragma once
#include "platform/host/sdk/BitmapTex.h"
#include "platform/imagefile/ImageFile.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

// A 2 x 2 image of one colour (alpha 1) in `dir`.
inline std::string flatImage(const TUtils::TempFolder& dir, const char* name, float r, float g, float b) {
  TUtils::Image img(2, 2);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 2; x++) {
      float* p = img.pixel(x, y);
      p[0] = r, p[1] = g, p[2] = b, p[3] = 1;
    }
  std::string error;
  const std::string path = dir.file(name);
  EXPECT_TRUE(TUtils::writeImage(path, img, error)) << error;
  return path;
}

// The host's bitmap map of `file`.
inline Texmap* bitmapMap(const std::string& file) {
  BitmapTex* t = NewDefaultBitmapTex();
  t->SetMapName(file.c_str());
  return t;
}
