// The host fur scene through the built tesk-render (scenes/hostfur.json
// made small): the same picture on one and eight threads, static and under
// motion blur (the furred ball moving while the shutter is open, which
// changes the picture), and the furs with an empty source rendering
// nothing of their own.
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace TUtils;

namespace {

const std::string sceneFolder = std::string(TESK_SOURCE_DIR) + "/scenes/";

// scenes/hostfur.json at 64 x 36, one sample, with a quarter of its hairs,
// into `output`, its meshes
// found where they are (its length map is copied beside the written scene,
// where the fur's map name finds it), with the further edits.
std::string smallFurScene(const std::string& output, std::vector<std::pair<std::string, std::string>> more) {
  std::vector<std::pair<std::string, std::string>> edits = {
      {"\"width\": 192, \"height\": 112, \"samples\": 6", "\"width\": 64, \"height\": 36, \"samples\": 1"},
      {"out/hostfur.png", output},
      {"\"sphere.obj\"", "\"" + sceneFolder + "sphere.obj\""},
      {"\"vdplane.obj\"", "\"" + sceneFolder + "vdplane.obj\""},
      {"\"perArea=250\"", "\"perArea=60\""},
      {"\"perArea=1200\"", "\"perArea=300\""}};
  edits.insert(edits.end(), more.begin(), more.end());
  return editedText(sceneFolder + "hostfur.json", edits);
}

// Pixels whose colour is not the background's, in columns from x0 on.
int covered(const Image& image, int x0 = 0) {
  int n = 0;
  for (int y = 0; y < image.height; y++)
    for (int x = x0; x < image.width; x++) {
      const float* p = image.pixel(x, y);
      if (std::fabs(p[0] - 0.16f) + std::fabs(p[1] - 0.18f) + std::fabs(p[2] - 0.22f) > 0.02f) n++;
    }
  return n;
}

}  // namespace

TEST(FurSceneRender, SamePictureOnOneAndEightThreadsStaticAndMotionBlurred) {
  TempFolder dir;
  std::filesystem::create_directories(dir.file("bitmaps"));
  std::filesystem::copy_file(sceneFolder + "bitmaps/furlength.exr", dir.file("bitmaps/furlength.exr"));
  const std::vector<std::pair<std::string, std::string>> blur = {
      {"\"plugins\": [", "\"plugins\": [{\"type\": \"SettingsMotionBlur\", \"name\": \"blur\", \"params\": {\"on\": true, "
                         "\"geom_samples\": 3, \"duration\": 1}},"},
      {"\"transform\": {\"matrix\": [[0.8, 0, 0], [0, 0.8, 0], [0, 0, 0.8]], \"offset\": [-1.25, 0, 0.1]}",
       "\"transform\": {\"keys\": [[-80, {\"matrix\": [[0.8, 0, 0], [0, 0.8, 0], [0, 0, 0.8]], \"offset\": [-1.6, 0, 0.1]}],"
       " [80, {\"matrix\": [[0.8, 0, 0], [0, 0.8, 0], [0, 0, 0.8]], \"offset\": [-0.9, 0, 0.1]}]]}"}};
  // The first two on one and on eight threads; the others on eight only.
  struct Case {
    const char* label;
    const char* file;
    bool threads;
    std::vector<std::pair<std::string, std::string>> edits;
    Image one, eight;
  } cases[] = {{"static", "still", true, {}, {}, {}},
               {"motion blur", "moving", true, blur, {}, {}},
               {"no length map", "even", false, {{"\"map_length=bitmaps/furlength.exr\"", "\"lengthVar=0\""}}, {}, {}},
               {"empty sources", "bare", false, {{"\"sourceNode=ball\", ", ""}, {"\"sourceNode=mat\", ", ""}}, {},
                {}}};
  const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" ";
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string name = c.file;
    const std::string one = dir.file(name + "-1.exr"), eight = dir.file(name + "-8.exr");
    const std::string text = smallFurScene(one, c.edits);
    ASSERT_FALSE(text.empty());
    const std::string scene = dir.write(name + ".json", text);
    if (c.threads) {
      ASSERT_TRUE(renderOnOneAndEight(scene, one, eight, c.one, c.eight));
      EXPECT_EQ(differingValues(c.one, c.eight), 0);
      continue;
    }
    const RunResult r = runRender(plugins + "-q -threads 8 " + scene);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    c.one = readImage(one);
  }
  // The moving ball's fur smears; without sources only the two meshes show.
  EXPECT_GT(differingValues(cases[0].one, cases[1].one), 0);
  EXPECT_GT(covered(cases[0].one), covered(cases[3].one) + 64);
  // The plane's fur (the right half) under the striped map: shorter than
  // without a map, but there.
  const int half = cases[0].one.width / 2;
  EXPECT_GT(covered(cases[2].one, half), covered(cases[0].one, half) + 16);
  EXPECT_GT(covered(cases[0].one, half), covered(cases[3].one, half) + 16);
}
