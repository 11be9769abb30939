// What the tests of tesk_TexXSI share: the built library and a uvw
// comparison.
#pragma once
#include "textures/framework/tests/TextureRig.h"

#include <gtest/gtest.h>

#include <string>

namespace textest {

inline LoadedLibrary& xsiLibrary() {
  static LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_TexXSI.so");
  return lib;
}

inline void expectUVW(const Vector& a, const Vector& e, float tol) {
  EXPECT_NEAR(a.x, e.x, tol);
  EXPECT_NEAR(a.y, e.y, tol);
  EXPECT_NEAR(a.z, e.z, tol);
}

}  // namespace textest
