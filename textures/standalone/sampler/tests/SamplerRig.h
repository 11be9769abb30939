// What the tests of tesk_TexSampler share: the built library, a rig whose
// context belongs to its renderer, the library's objects made on it, and
// vectors compared.
#pragma once
#include "textures/framework/tests/TextureSource.h"
#include "textures/standalone/tests/StandaloneRig.h"

#include <gtest/gtest.h>

namespace textest {

inline LoadedLibrary& samplerLibrary() { return standaloneLibrary("TexSampler"); }

struct SamplerRig : TextureRig {
  SamplerRig() { rc.renderer = &renderer; }
  Texture& node(const char* type, const Params& params = {}) {
    Texture& t = make(samplerLibrary(), type, params);
    EXPECT_NE(t.plugin, nullptr) << type;
    return t;
  }
};

inline void expectVector(const Vector& a, const Vector& e, float tol = 1e-6f) {
  EXPECT_NEAR(a.x, e.x, tol);
  EXPECT_NEAR(a.y, e.y, tol);
  EXPECT_NEAR(a.z, e.z, tol);
}

}  // namespace textest
