// The built tesk_BRDFBlinn loaded into a test as the render program loads it
// (platform/testing/LoadedPlugin.h), one of its plug-ins, and a pooled BSDF
// of it filled for a test context.
#pragma once
#include "platform/testing/LoadedPlugin.h"
#include "platform/testing/TestTexture.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "shading/materials/brdfglossy/BRDFGlossy.h"

namespace TUtils::GlossyTest {

using Testing::NotATexture;
using Testing::TestTexture;

class LoadedGlossy : public Testing::LoadedPlugin {
public:
  explicit LoadedGlossy(const char* type) : LoadedPlugin("tesk_BRDFBlinn", type, "glossy1") {}

  // The BSDF the plug-in lends for `rc` (the lobe classes share GlossyBSDF).
  GlossyBSDF* take(TeskContext& rc, int flags = 0) { return LoadedPlugin::take<GlossyBSDF>(rc, flags); }
  void giveBack(TeskContext& rc, GlossyBSDF* b) { LoadedPlugin::giveBack(rc, b); }
};

}  // namespace TUtils::GlossyTest
