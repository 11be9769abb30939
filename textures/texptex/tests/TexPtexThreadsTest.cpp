// Eight render threads on one TexPtex: tesk-render's image of the wave grid
// is the same with one and with eight threads. Run under ThreadSanitizer by
// make tsan.
#include "textures/texptex/tests/TexPtexRenderSupport.h"

#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <string>

using namespace texptextest;

namespace {

TEST(TexPtexThreads, EightRenderThreadsGiveTheImageOfOne) {
  TESK_REQUIRE_TEST_DATA();
  TempFolder dir;
  const std::string obj = writeGridObj(dir);
  const std::string file = std::string(TESK_DATA_DIR) + "/ptex/dispplane-wave_lo-pPlane1.ptx";
  const std::string plugins =
      "{\"type\": \"TexPtex\", \"name\": \"waveTex\", \"obj\": \"" + obj + "\", \"params\": {\"ptex_file\": \"" + file +
      "\", \"filter_type\": 2}}, {\"type\": \"TestBSDFMtl\", \"name\": \"mtl\", \"params\": {\"bsdf\": \"light\", "
      "\"color\": \"@waveTex\"}}, {\"type\": \"GeomStaticMesh\", \"name\": \"grid\", \"obj\": \"" + obj +
      "\"}, {\"type\": \"Node\", \"name\": \"node\", \"params\": {\"geometry\": \"@grid\", \"material\": \"@mtl\"}}";
  TopView view;
  view.width = view.height = 64;
  Image one, eight;
  std::string errors;
  ASSERT_TRUE(renderView(dir, "one", view, plugins, 1, one, errors)) << errors;
  ASSERT_TRUE(renderView(dir, "eight", view, plugins, 8, eight, errors)) << errors;
  int differing = 0;
  for (size_t i = 0; i < one.rgba.size(); i++) differing += one.rgba[i] != eight.rgba[i];
  EXPECT_EQ(differing, 0);
}

}  // namespace
