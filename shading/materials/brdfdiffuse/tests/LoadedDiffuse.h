// The built tesk_BRDFDiffuse loaded into a test as the render program loads
// it (platform/testing/LoadedPlugin.h), one plug-in of it, and the test
// textures the cases hand to its texture parameters.
#pragma once
#include "platform/core/TeskMaterial.h"
#include "platform/testing/LoadedPlugin.h"
#include "platform/testing/TestTexture.h"
#include "shading/materials/brdfdiffuse/BRDFDiffuse.h"
#include "shading/materials/framework/tests/LoadedBRDF.h"

namespace TUtils::DiffuseTest {

using Testing::NotATexture;
using Testing::TestTexture;

using Testing::DescribedTexture;
using Testing::describedTextureOCL;

class LoadedDiffuse : public Testing::LoadedPlugin {
public:
  explicit LoadedDiffuse(const char* type = "BRDFDiffuse") : LoadedPlugin("tesk_BRDFDiffuse", type, "diffuse1") {}

  // The plug-in objects (their classes' layout is the library's).
  BRDFDiffuse* diffuse() const { return static_cast<BRDFDiffuse*>(static_cast<TeskBSDF*>(bsdfs)); }
  BRDFDiffuse_forSSS* forSSS() const { return static_cast<BRDFDiffuse_forSSS*>(static_cast<TeskBSDF*>(bsdfs)); }
};

}  // namespace TUtils::DiffuseTest
