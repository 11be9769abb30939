// The Hair Farm bridge through tesk-render, on scenes/hosthairfarm.json
// made small (a grey head under each groom, so that only the strands show
// colour): the strands take channel 1's coordinates through the hair
// material (a channel past the record's two gives none, channel 0 another
// picture), blurred and static; without the modifier, or with an object
// that answers no Hair Farm interface, the heads alone render, pixel for
// pixel the same; a mesh under the modifier renders as the mesh, with
// nothing on the log.
#include "platform/testing/RenderTestSupport.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace TUtils {
namespace {

using Edits = std::vector<std::pair<std::string, std::string>>;

const std::string demo = std::string(TESK_SCENES_DIR) + "/hosthairfarm.json";
const std::string modifier = ",\n     \"modifiers\": [{\"library\": \"teskhairfarmmod2011.so\", \"class\": \"TeskHairFarmMod\"}]";

struct Rendered {
  RunResult run;
  Image image;
  int colourful = 0;  // pixels whose channels differ by more than 0.1: strands only
};

Rendered render(TempFolder& dir, const std::string& name, Edits more) {
  const std::string out = dir.file(name + ".exr");
  Edits edits = {{"\"width\": 240, \"height\": 120, \"samples\": 6", "\"width\": 60, \"height\": 30, \"samples\": 1"},
                 {"out/hosthairfarm.png", out},
                 {"\"color\": [0.55, 0.5, 0.45]", "\"color\": [0.5, 0.5, 0.5]"}};
  edits.insert(edits.end(), more.begin(), more.end());
  const std::string text = editedText(demo, edits);
  EXPECT_FALSE(text.empty()) << name;
  Rendered r;
  r.run = runRender(std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" " +
                    dir.write(name + ".json", text));
  if (r.run.exitCode != 0) return r;
  r.image = readImage(out);
  for (int y = 0; y < r.image.height; y++)
    for (int x = 0; x < r.image.width; x++) {
      const float* p = r.image.pixel(x, y);
      if (std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 0.1f) r.colourful++;
    }
  return r;
}

// Both grooms' strands: 60 a hair object.
const Edits fewer = {{"\"strands=160\"", "\"strands=60\""}, {"\"strands=160\"", "\"strands=60\""}};

Edits with(Edits more) {
  Edits e = fewer;
  e.insert(e.end(), more.begin(), more.end());
  return e;
}

TEST(HairFarmRender, TheStrandsTakeChannelOneThroughTheHairMaterial) {
  TempFolder dir;
  struct Case {
    const char* label;
    Edits edits;
    bool colour;
  };
  const Rendered one = render(dir, "one", fewer);
  ASSERT_EQ(one.run.exitCode, 0) << one.run.errors;
  EXPECT_EQ(one.run.errors.find("Hair Farm"), std::string::npos) << one.run.errors;
  EXPECT_GT(one.colourful, 100);
  for (const Case& c : std::vector<Case>{
           {"channel 0", with({{"\"uvw_channel\": 1", "\"uvw_channel\": 0"}}), true},
           {"channel 2, past the record's two", with({{"\"uvw_channel\": 1", "\"uvw_channel\": 2"}}), false},
           {"static (no motion blur)", with({{"\"on\": true", "\"on\": false"}}), true}}) {
    SCOPED_TRACE(c.label);
    const Rendered r = render(dir, "case", c.edits);
    ASSERT_EQ(r.run.exitCode, 0) << r.run.errors;
    if (c.colour) {
      EXPECT_GT(r.colourful, 100);
      EXPECT_GT(differingValues(r.image, one.image), 100);
    } else {
      EXPECT_EQ(r.colourful, 0);
    }
  }
}

TEST(HairFarmRender, WithoutHairFarmHairTheHeadsAloneRender) {
  TempFolder dir;
  const Rendered none = render(dir, "none", with({{modifier, ""}, {modifier, ""}}));
  ASSERT_EQ(none.run.exitCode, 0) << none.run.errors;
  EXPECT_EQ(none.colourful, 0);
  const Rendered silent = render(dir, "silent", with({{"\"channels=2\"]", "\"channels=2\", \"offers=false\"]"},
                                                      {"\"sway=0.6\"", "\"sway=0.6\", \"offers=false\""}}));
  ASSERT_EQ(silent.run.exitCode, 0) << silent.run.errors;
  EXPECT_EQ(differingValues(silent.image, none.image), 0);
  // A mesh carrying the modifier renders as the mesh, and no Hair Farm node is made.
  const Rendered mesh = render(
      dir, "mesh",
      with({{"\"object\": {\"library\": \"hairfarmfake2011.so\", \"class\": \"FakeHfGroom\", \"set\": [\"hair_objects=2\", "
             "\"strands=60\", \"vertices=7\", \"length=0.75\", \"width=0.012\", \"tip=0.2\", \"channels=2\"]}",
             std::string("\"obj\": \"") + TESK_SCENES_DIR + "/sphere.obj\""}}));
  ASSERT_EQ(mesh.run.exitCode, 0) << mesh.run.errors;
  EXPECT_EQ(mesh.run.errors.find("Hair Farm"), std::string::npos) << mesh.run.errors;
  EXPECT_GT(differingValues(mesh.image, none.image), 20);
}

}  // namespace
}  // namespace TUtils
