// What the TeskFastSSS2 tests load and give the material: the library with
// the test host library beside it (one host, one registry), a constant image
// the host's bitmap map reads, and that map.
#pragma once
#include "platform/host/HostPluginManager.h"
#include "platform/host/sdk/BitmapTex.h"
#include "platform/imagefile/ImageFile.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <sstream>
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

// The host holding teskfastsss22011.so and hosttest2011.so, loaded once.
inline HostPluginManager& fastsss2Host() {
  static HostPluginManager* m = [] {
    auto* pm = new HostPluginManager;  // objects of tests may outlive a test
    std::ostringstream log;
    EXPECT_TRUE(pm->loadLibrary(std::string(TESK_HOST_PLUGIN_DIR) + "/teskfastsss22011.so", log)) << log.str();
    EXPECT_TRUE(pm->loadLibrary(std::string(TESK_HOST_TEST_PLUGIN_DIR) + "/hosttest2011.so", log)) << log.str();
    return pm;
  }();
  return *m;
}
