// The Phong BRDF's real-time text through the loaded library: the
// description with constants, with described transparency and glossiness
// textures, with glossiness textures that cannot describe themselves, and
// with back_side on; other modes write nothing and answer 0.
#include "shading/materials/framework/tests/LoadedBRDF.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

struct LoadedPhong : LoadedBRDF {
  LoadedPhong() : LoadedBRDF("tesk_BRDFPhong", "BRDFPhong") {}
};

// All three expected texts end with these lines, whatever the case sets, and the comparison is of
// the whole string, so order and line breaks count.
const char* const tail = "lock_glossiness 0\naffect_shadows 0\ndouble_sided 0\nreflect_on_backside 0\nclamp_colors 1\n"
                         "brdf_type 0\n";
const char* const white = "reflection\ncolor 1.000000 1.000000 1.000000\n";
// The first two texts carry this block after the transparency; the third expects it to be gone.
const char* const subtex = "subtex\nbitmap -976\ncompatibility_with 1\n";

TEST(BRDFPhongRTTest, MaterialDescriptor) {
  // The cases' lambdas hold these textures by reference, so they are declared outside the loop and
  // outlive the plug-in that each pass loads.
  DescribedTexture described(AColor(0.25f, 0.5f, 0.75f, 1)), glossy(0.4f);
  TestTexture plain(0.5f);
  struct Case {
    const char* label;
    std::function<void(LoadedPhong&)> set;
    // Takes the id as an argument because it is known only once the case's plug-in has been
    // loaded.
    std::function<std::string(const std::string& id)> text;
  };
  const Case cases[] = {
      {"defaults", [](LoadedPhong&) {},
       [](const std::string& id) {
         // Without a glossiness texture the reference names the parameter reflectionGlossiness
         // itself; with one it names reflectionGlossiness_tex.
         return std::string(white) + "transparency\ncolor 0.000000 0.000000 0.000000\n" + subtex +
                "reflection_glossiness\nfloat 0.800000\nreflection_glossiness\nreference " + id +
                " reflectionGlossiness\nhilight_glossiness\nfloat 0.800000\n" + tail;
       }},
      {"described transparency and glossiness textures",
       [&](LoadedPhong& m) {
         m.set("transparency_tex", &described);
         m.set("transparency_tex_mult", 0.5f);
         m.set("reflectionGlossiness_tex", &glossy);
         m.set("hilightGlossiness_tex", &glossy);
       },
       [](const std::string& id) {
         // The multiplier 0.5 is written apart as bitmap_mult and the colour stays 0.25 0.5 0.75;
         // the two are not multiplied together.
         return std::string(white) +
                "transparency\ncolor 0.250000 0.500000 0.750000 1.000000\nbitmap_mult 0.500000\nblendColor\n" + subtex +
                "reflection_glossiness\nfloat 0.400000\nreflection_glossiness\nreference " + id +
                " reflectionGlossiness_tex\nhilight_glossiness\nfloat 0.400000\n" + tail;
       }},
      {"glossiness textures without a real-time part, back_side on",
       [&](LoadedPhong& m) {
         m.set("reflectionGlossiness_tex", &plain);
         m.set("hilightGlossiness_tex", &plain);
         m.set("back_side", true);
         m.set("transparency", Color(0.3f));
       },
       [](const std::string& id) {
         // Both glossiness floats and the hilight_glossiness heading drop out, while the reference
         // to the reflection texture stays.
         return std::string(white) + "transparency\ncolor 0.300000 0.300000 0.300000\nreflection_glossiness\nreference " +
                id + " reflectionGlossiness_tex\n" + tail;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new plug-in for each case, so that no parameter carries over from the one before.
    LoadedPhong m;
    ASSERT_TRUE(m.ok());
    c.set(m);
    m.frame();
    // Starts at 0 so that the 1 expected below must come from the call.
    int answer = 0;
    EXPECT_EQ(m.write("anything", "", "MaterialDescriptor", &answer),
              c.text(std::to_string(PluginInterface::getPluginId(m.rt()))));
    EXPECT_EQ(answer, 1);
  }
}

// Every other mode, an OpenCL one included, writes nothing and answers 0:
// no caller may take it for written.
TEST(BRDFPhongRTTest, OtherModesWriteNothing) {
  LoadedPhong m;
  ASSERT_TRUE(m.ok());
  m.frame();
  // The near misses in letter case and length show that the mode is matched exactly.
  for (const char* mode : {"OpenCL", "HierarchyDescriptor", "materialdescriptor", "MaterialDescriptorX", ""}) {
    SCOPED_TRACE(mode);
    // Neither 0 nor 1, so a call that left the answer alone would fail.
    int answer = -5;
    EXPECT_EQ(m.write("initBRDF", "x", mode, &answer), "");
    EXPECT_EQ(answer, 0);
  }
  expectBSDFDescriptor(m, true);
  EXPECT_EQ(m.plugin->getPluginDesc()->getPluginID(), 2004101933);
}

}  // namespace
