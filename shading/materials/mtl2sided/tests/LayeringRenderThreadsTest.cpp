// The layering plug-ins on many render threads at once: a layered ball (a
// glossy coat behind a noise weight over a diffuse base) and a two-sided
// leaf seen from both sides, with translucency, through tesk-render on
// eight threads give the one-thread image bit for bit (the layered BSDFs
// and their layers come from per-thread pools and take no lock).
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace TUtils;

namespace {

const char* scene = R"({"render": {"width": 40, "height": 16, "samples": 4, "seed": 2,
    "camera": {"position": [0, 0.6, 4], "target": [0, 0.4, 0], "up": [0, 1, 0], "fov": 60}},
  "plugins": [
    {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0.5, 0.6, 0.9], "gi_color": [1, 1, 1]}},
    {"type": "GeomStaticMesh", "name": "groundMesh", "params": {"vertices": [[-20, 0, -20], [20, 0, -20],
      [20, 0, 20], [-20, 0, 20]], "faces": [0, 2, 1, 0, 3, 2]}},
    {"type": "BRDFDiffuse", "name": "grey", "params": {"color": [0.5, 0.5, 0.5]}},
    {"type": "Node", "name": "ground", "params": {"geometry": "@groundMesh", "material": "@grey"}},
    {"type": "GeomStaticMesh", "name": "ballMesh", "obj": ")" TESK_SOURCE_DIR R"(/scenes/sphere.obj"},
    {"type": "UVWGenObjectBBox", "name": "ballBox", "params": {}},
    {"type": "TexNoiseMax", "name": "coatWeight", "params": {"uvwgen": "@ballBox", "size": 0.2,
      "color1": [0.1, 0.1, 0.1], "color2": [0.9, 0.9, 0.9]}},
    {"type": "TexNoiseMax", "name": "fullWeight", "params": {"uvwgen": "@ballBox", "color1": [1, 1, 1],
      "color2": [1, 1, 1]}},
    {"type": "BRDFBlinn", "name": "coat", "params": {"color": [0.9, 0.9, 0.9], "reflectionGlossiness": 0.8,
      "hilightGlossiness": 0.8, "subdivs": 2}},
    {"type": "BRDFDiffuse", "name": "base", "params": {"color": [0.7, 0.2, 0.1]}},
    {"type": "BRDFLayered", "name": "coated", "params": {"brdfs": ["@coat", "@base"], "weights": ["@coatWeight", "@fullWeight"]}},
    {"type": "Node", "name": "ball", "params": {"geometry": "@ballMesh", "material": "@coated",
      "transform": {"matrix": [[0.4, 0, 0], [0, 0.4, 0], [0, 0, 0.4]], "offset": [-0.8, 0.4, 0]}}},
    {"type": "GeomStaticMesh", "name": "leafMesh", "params": {"vertices": [[0, 0, -0.5], [1.2, 0, -0.5],
      [1.2, 1.2, 0.3], [0, 1.2, 0.3]], "faces": [0, 1, 2, 0, 2, 3]}},
    {"type": "BRDFDiffuse", "name": "green", "params": {"color": [0.2, 0.7, 0.2]}},
    {"type": "BRDFDiffuse", "name": "yellow", "params": {"color": [0.8, 0.7, 0.1]}},
    {"type": "Mtl2Sided", "name": "leaf", "params": {"front": "@green", "back": "@yellow",
      "translucency": [0.3, 0.3, 0.3]}},
    {"type": "Node", "name": "leafNode", "params": {"geometry": "@leafMesh", "material": "@leaf"}}
  ]})";

TEST(LayeringRenderThreadsTest, EightThreadsGiveTheOneThreadImage) {
  MtlTempFolder dir;
  Image images[2];
  const int threads[2] = {1, 8};
  for (int k = 0; k < 2; k++) {
    std::string errors;
    ASSERT_TRUE(renderSceneText(dir, scene, images[k], errors, "-threads " + std::to_string(threads[k]))) << errors;
    EXPECT_EQ(errors, "");
  }
  ASSERT_EQ(images[0].rgba.size(), images[1].rgba.size());
  size_t differing = 0;
  for (size_t i = 0; i < images[0].rgba.size(); i++) differing += images[0].rgba[i] != images[1].rgba[i];
  EXPECT_EQ(differing, 0u);
  double sum = 0;
  for (float v : images[0].rgba) sum += v;
  EXPECT_GT(sum, 0);
}

}  // namespace
