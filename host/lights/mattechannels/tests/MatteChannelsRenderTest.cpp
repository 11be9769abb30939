// Both elements of mattechannels2011 on the real road: scenes/hostmattes.json
// rendered in the test process with a table of elements, while a recorder
// of the render loop keeps every camera sample's hit (object id, material
// id, transparency, colour, matte flag). Each layer is compared pixel by
// pixel with the matte the test computes from those samples; one run
// serves every case. The same render on 1 and 8 threads gives identical
// layers.
#include "framework/DefaultTeskShadeData.h"
#include "framework/SurfaceInfoInterface.h"
#include "framework/TeskShadeData.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskSurfaceProperties.h"
#include "platform/renderer/RenderLoop.h"
#include "platform/renderer/SceneFile.h"
#include "platform/renderer/SceneNode.h"
#include "platform/testing/TempFolder.h"
#include "tools/paramdump/PluginManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

// These have to agree with the render settings in the scene file: Recorder sizes its array from
// them and indexes it without a check.
constexpr int kWidth = 64, kHeight = 48, kSamples = 4;
// The scene's objects by their object ids.
constexpr int kRed = 1, kGreen = 2, kBlue = 3, kVeil = 4;

// What the test keeps of one camera sample.
struct Sample {
  // True when the hit has per-object shade data. Without it objectId stays 0, which an object with
  // id 0 would give too.
  bool hit = false;
  int objectId = 0, materialId = 0;
  TUtils::Color transparency, colour;
  bool matte = false;
};

// Copies what the mattes depend on out of each sample's context, so the tests can work out the
// expected layers without running the elements' code.
class Recorder final : public CameraSampleRecorder {
public:
  // 64 x 48 x 4 gives 12288 slots, made up front, so record only writes into the slot of its own
  // sample.
  Recorder() : samples(size_t(kWidth * kHeight * kSamples)) {}
  void record(int x, int y, int s, const TeskContext& rc) override {
    Sample& k = at(x, y, s);
    // Reads the hit directly and not through the helpers of MatteSample.h, so an error in those
    // would show up as a differing layer.
    TeskShadeData* sd = (rc.hitFlags & hitFlagSurface) ? rc.rayresult.shadeData : nullptr;
    auto* d = sd ? static_cast<DefaultTeskShadeData*>(sd->getInterface(EXT_DEFAULT_SHADE_DATA)) : nullptr;
    auto* info = sd ? static_cast<SurfaceInfoInterface*>(sd->getInterface(EXT_SURFACE_INFO)) : nullptr;
    k.hit = d != nullptr;
    k.objectId = d ? d->getObjectID() : 0;
    k.materialId = info ? info->getMaterialID(rc) : 0;
    k.transparency = rc.mtlresult.transparency;
    k.colour = rc.mtlresult.color;
    auto* p = surfacePropertiesOf(rc.surfaceProperties);
    k.matte = p && p->properties.matteSurface;
  }
  // The samples of a pixel lie together, row after row: x 2, y 1, s 3 is (64 + 2) * 4 + 3 = 267.
  Sample& at(int x, int y, int s) { return samples[size_t((y * kWidth + x) * kSamples + s)]; }
  std::vector<Sample> samples;
};

std::string sourceScene() {
  std::ifstream in(std::string(TESK_SOURCE_DIR) + "/scenes/hostmattes.json");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // is not replaced again. The searched text must not be empty: it would be found at every
  // position and the loop would not end.
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
}

// One element of the table: its scene entry's settings and props.
struct ElementCase {
  const char* name;
  const char* cls;
  std::vector<std::string> sets, props;
};

// Builds one plugin entry that ends in a comma, a newline and four spaces, so entries can be
// strung together. writeScene cuts those six characters off the last one.
std::string entry(const ElementCase& c) {
  auto list = [](const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& t : v) s += (s.empty() ? "\"" : ", \"") + t + "\"";
    return s;
  };
  std::vector<std::string> sets = c.sets;
  // The name set here is also the key under which the tests look up the element's layer.
  sets.insert(sets.begin(), std::string("elementName=") + c.name);
  return std::string("{\"type\": \"HostRenderElement\", \"name\": \"") + c.name +
         "\", \"params\": {\"library\": \"" TESK_HOST_PLUGIN_DIR "/mattechannels2011.so\", \"class\": \"" + c.cls +
         "\", \"set\": [" + list(sets) + "], \"props\": [" + list(c.props) + "]}},\n    ";
}

const std::vector<ElementCase>& elementCases() {
  // Names have to be unique, since the layers are kept in a map by name. A Raw entry also yields
  // two more layers, its name with _filter and with _alpha.
  static const std::vector<ElementCase> cases = {
      {"osNormal", "TeskObjectSelect", {"object_id=1"}, {}},
      {"osRaw", "TeskObjectSelect", {"object_id=1", "mode=1"}, {}},
      {"osNone", "TeskObjectSelect", {"object_id=0"}, {}},
      {"osAll", "TeskObjectSelect", {"object_id=0", "invert_selection=true"}, {}},
      {"osNotRed", "TeskObjectSelect", {"object_id=1", "invert_selection=true"}, {}},
      {"osMatId", "TeskObjectSelect", {"object_id=2", "use_material_id=true"}, {}},
      {"osMatte", "TeskObjectSelect", {"object_id=3"}, {}},
      {"osMatteOff", "TeskObjectSelect", {"object_id=3", "affect_matte_objects=false"}, {}},
      {"mmDefault", "MultiMatteElement", {}, {}},
      {"mmLists", "MultiMatteElement", {"R_gbufIDOn=false", "G_gbufIDOn=false"}, {"redList=pair", "greenListType=0"}},
      {"mmExclude", "MultiMatteElement", {"R_gbufIDOn=false"}, {"redList=red", "redListType=0"}},
      {"mmMatId", "MultiMatteElement", {"MatID=true"}, {"blueList=veil"}},
      {"mmMatteOff", "MultiMatteElement", {"affect_matte_objects=false"}, {}},
  };
  return cases;
}

// The scene with the table's elements in place of its own, its files found from the temporary folder.
std::string writeScene(const TempFolder& dir, const std::string& name) {
  std::string text = sourceScene();
  replaceAll(text, "\"quad4.obj\"", "\"" TESK_SOURCE_DIR "/scenes/quad4.obj\"");
  // The replaced range runs from the first host element to the end of the plugin list. In the
  // source scene the elements therefore have to come last, and the text before host_nodes has to
  // keep exactly this layout.
  const size_t from = text.find("{\"type\": \"HostRenderElement\"");
  const size_t to = text.find("\n  ],\n  \"host_nodes\"");
  EXPECT_TRUE(from != std::string::npos && to != std::string::npos && from < to);
  std::string elements;
  for (const ElementCase& c : elementCases()) elements += entry(c);
  elements.resize(elements.size() - 6);  // the last ",\n    "
  text.replace(from, to - from, elements);
  return dir.write(name, text);
}

// layers points into this object's own result.elements, so a copy of a Render would still refer to
// the images of the original.
struct Render {
  RenderResult result;
  std::map<std::string, const Image*> layers;
};

// One plugin manager serves every scene the process loads. The lambda runs on the first call only;
// later calls return the same pointer.
DefaultPluginManager* scenePlugins() {
  static DefaultPluginManager* m = [] {
    DefaultPluginManager* pm = openScenePlugins(TESK_PLUGIN_DIR);
    loadPluginLibraries(pm, TESK_TEST_PLUGIN_DIR, "/tesk_TestBSDFMtl.so", nullptr, nullptr);
    return pm;
  }();
  return m;
}

// Loads and renders one scene into out. An error in either step is recorded as a test failure with
// its text, and the comma expression then returns false. A null recorder means that no samples are
// kept.
bool render(const std::string& path, int threads, Recorder* recorder, Render& out) {
  Scene scene;
  std::string error;
  RenderOptions o;
  o.quiet = true;
  o.threads = threads;
  o.sampleRecorder = recorder;
  if (!loadScene(path, *scenePlugins(), scene, error)) return ADD_FAILURE() << error, false;
  if (!renderScene(scene, o, out.result, error)) return ADD_FAILURE() << error, false;
  // The addresses are taken only after the render has filled elements, because a vector that still
  // grows could move its images.
  for (size_t i = 0; i < out.result.elementFiles.size(); i++) out.layers[out.result.elementFiles[i]] = &out.result.elements[i];
  return true;
}

// Holds the single-threaded render and its recorded samples for all cases. The tests have to leave
// both as they are, since each one compares against the same data.
class MatteChannelsRender : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    folder = new TempFolder;
    recorder = new Recorder;
    one = new Render;
    ASSERT_TRUE(render(writeScene(*folder, "mattes.json"), 1, recorder, *one));
  }
  static void TearDownTestSuite() {
    delete one;
    delete recorder;
    delete folder;
  }

  // Compares a layer with the per-pixel mean of `value` over the pixel's samples.
  static void expectLayer(const char* name, const std::function<TUtils::Color(const Sample&)>& value) {
    SCOPED_TRACE(name);
    auto it = one->layers.find(name);
    ASSERT_NE(it, one->layers.end());
    int wrong = 0;
    for (int y = 0; y < kHeight; y++)
      for (int x = 0; x < kWidth; x++) {
        TUtils::Color sum(0.0f);
        for (int s = 0; s < kSamples; s++) sum = sum + value(recorder->at(x, y, s));
        // All samples of a pixel weigh the same, and unselected ones count as black: two selected
        // samples of (1, 0, 0) out of four give (0.5, 0, 0).
        const TUtils::Color want = sum * (1.0f / kSamples);
        const float* got = it->second->pixel(x, y);
        // The tolerance absorbs float rounding, as the renderer may reach the same mean by other
        // steps than this sum.
        const bool same = std::fabs(got[0] - want.r) < 1e-5f && std::fabs(got[1] - want.g) < 1e-5f &&
                          std::fabs(got[2] - want.b) < 1e-5f;
        // Counts every wrong pixel but prints only the first three, so a wholly wrong layer does
        // not fill the log with 3072 messages.
        if (!same && wrong++ < 3)
          ADD_FAILURE() << "pixel " << x << "," << y << ": (" << got[0] << ", " << got[1] << ", " << got[2]
                        << ") for (" << want.r << ", " << want.g << ", " << want.b << ")";
      }
    EXPECT_EQ(wrong, 0);
  }

  static TempFolder* folder;
  static Recorder* recorder;
  static Render* one;
};

TempFolder* MatteChannelsRender::folder = nullptr;
Recorder* MatteChannelsRender::recorder = nullptr;
Render* MatteChannelsRender::one = nullptr;

TUtils::Color selectedColour(const Sample& s, bool selected) { return selected ? s.colour : TUtils::Color(0.0f); }

TEST_F(MatteChannelsRender, TheSceneShowsEveryObjectAndHalfCoveredEdges) {
  std::set<int> seen;
  // Counts the pixels with one to three of their four samples on the red object. The Raw mode test
  // needs them: at coverage 0 or 1 the divided and undivided colours are the same.
  int partial = 0;
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++) {
      int red = 0;
      for (int s = 0; s < kSamples; s++) {
        seen.insert(recorder->at(x, y, s).objectId);
        red += recorder->at(x, y, s).objectId == kRed;
      }
      partial += red > 0 && red < kSamples;
    }
  // The sets have to be equal, so id 0, which a sample without an object records, must occur as
  // well, and no further id may.
  EXPECT_EQ(seen, (std::set<int>{0, kRed, kGreen, kBlue, kVeil}));
  EXPECT_GT(partial, 4) << "pixels on the red object's edges";
}

TEST_F(MatteChannelsRender, ObjectSelectLayersAreTheSelectedSamplesColours) {
  // Each predicate restates a selection by the recorded ids. osNone asks for id 0 and has to stay
  // black even where the sample's id is 0; osAll inverts that and takes every sample, those
  // without a hit included. osMatteOff is black because the object with id 3 is the matte one.
  struct Case {
    const char* layer;
    std::function<bool(const Sample&)> selects;
  } cases[] = {
      {"osNormal", [](const Sample& s) { return s.objectId == kRed; }},
      {"osNone", [](const Sample&) { return false; }},
      {"osAll", [](const Sample&) { return true; }},
      {"osNotRed", [](const Sample& s) { return s.objectId != kRed; }},
      {"osMatId", [](const Sample& s) { return s.materialId == 2; }},
      {"osMatte", [](const Sample& s) { return s.objectId == kBlue; }},
      {"osMatteOff", [](const Sample&) { return false; }},
  };
  for (const Case& c : cases) expectLayer(c.layer, [&](const Sample& s) { return selectedColour(s, c.selects(s)); });
}

TEST_F(MatteChannelsRender, RawModeDividesByTheCoverage) {
  // Channel A is the selected samples' mean colour, B and C the coverage.
  for (const char* layer : {"osRaw", "osRaw_filter", "osRaw_alpha"}) ASSERT_TRUE(one->layers.count(layer)) << layer;
  // Normal mode must not append the coverage channels.
  EXPECT_EQ(one->layers.count("osNormal_filter"), 0u);
  int halves = 0;
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++) {
      TUtils::Color sum(0.0f);
      int count = 0;
      for (int s = 0; s < kSamples; s++)
        if (recorder->at(x, y, s).objectId == kRed) sum = sum + recorder->at(x, y, s).colour, count++;
      // The mean runs over the selected samples and not over all four: three red samples of (1, 0,
      // 0) give 1 here, with a coverage of 0.75. A pixel without a selected sample stays black, as
      // coverage 0 leaves its zero colour undivided.
      const TUtils::Color want = count ? sum * (1.0f / count) : TUtils::Color(0.0f);
      const float coverage = float(count) / kSamples;
      const float* a = one->layers["osRaw"]->pixel(x, y);
      const float* b = one->layers["osRaw_filter"]->pixel(x, y);
      const float* c = one->layers["osRaw_alpha"]->pixel(x, y);
      const float* normal = one->layers["osNormal"]->pixel(x, y);
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      ASSERT_NEAR(a[0], want.r, 1e-5f);
      ASSERT_NEAR(a[1], want.g, 1e-5f);
      ASSERT_NEAR(a[2], want.b, 1e-5f);
      ASSERT_NEAR(b[0], coverage, 1e-6f);
      ASSERT_NEAR(b[2], coverage, 1e-6f);
      ASSERT_NEAR(c[0], coverage, 1e-6f);
      // A pixel half on the red light and half off it: (1, 0, 0) raw, (0.5, 0, 0) normal.
      if (count == kSamples / 2 && want.r == 1 && want.g == 0 && want.b == 0) {
        halves++;
        EXPECT_FLOAT_EQ(a[0], 1.0f);
        EXPECT_FLOAT_EQ(normal[0], 0.5f);
        EXPECT_FLOAT_EQ(normal[1], 0.0f);
      }
    }
  // Makes sure the half-covered case came up at all; otherwise the exact checks inside the loop
  // would never have run.
  EXPECT_GT(halves, 0);
}

TEST_F(MatteChannelsRender, MultiMatteComponentsFollowTheirRules) {
  const std::set<int> pair = {kGreen, kBlue};  // the group and its nested group
  // A selected component shows the sample's opacity, 1 minus its transparency in that component,
  // so the veil's 0.5 gives 0.5. A transparency above 1 is held at 0 and does not go negative. An
  // unselected component is 0.
  auto opacity = [](const Sample& s, bool r, bool g, bool b) {
    return TUtils::Color(r ? std::max(0.0f, 1 - s.transparency.r) : 0.0f, g ? std::max(0.0f, 1 - s.transparency.g) : 0.0f,
                 b ? std::max(0.0f, 1 - s.transparency.b) : 0.0f);
  };
  struct Case {
    const char* layer;
    std::function<TUtils::Color(const Sample&)> value;
  } cases[] = {
      {"mmDefault", [&](const Sample& s) { return opacity(s, s.objectId == 1, s.objectId == 2, s.objectId == 3); }},
      // Red: an include list of a group; green: an empty exclude list; blue: an empty include list and its id.
      {"mmLists", [&](const Sample& s) { return opacity(s, pair.count(s.objectId) > 0, true, s.objectId == 3); }},
      {"mmExclude", [&](const Sample& s) { return opacity(s, s.objectId != kRed, s.objectId == 2, s.objectId == 3); }},
      // Material ids for the ids, render ids (the veil node) for the list.
      {"mmMatId", [&](const Sample& s) {
         // Blue takes either test: a sample with material id 3 counts off the veil too, and the
         // veil counts whatever its material id.
         return opacity(s, s.materialId == 1, s.materialId == 2, s.materialId == 3 || s.objectId == kVeil);
       }},
      {"mmMatteOff", [&](const Sample& s) {
         // A matte sample drops out of all three components before its object id is looked at.
         return s.matte ? TUtils::Color(0.0f) : opacity(s, s.objectId == 1, s.objectId == 2, s.objectId == 3);
       }},
  };
  for (const Case& c : cases) expectLayer(c.layer, c.value);
  // The veil's half-transparent samples add a half.
  bool half = false;
  // At least one veil sample has to be recorded, or the layers above would have matched without a
  // partly transparent sample among them.
  for (const Sample& s : recorder->samples)
    if (s.objectId == kVeil) {
      EXPECT_FLOAT_EQ(s.transparency.r, 0.5f);
      half = true;
    }
  EXPECT_TRUE(half);
  // The same guard for the matte cases: with no blue sample flagged as matte, mmMatteOff would
  // expect the same layer as mmDefault and prove nothing.
  bool matte = false;
  for (const Sample& s : recorder->samples) matte = matte || (s.matte && s.objectId == kBlue);
  EXPECT_TRUE(matte) << "the blue object is matte";
}

TEST_F(MatteChannelsRender, AnUnknownElementClassStopsTheRenderWithOneLine) {
  std::string text = sourceScene();
  replaceAll(text, "\"quad4.obj\"", "\"" TESK_SOURCE_DIR "/scenes/quad4.obj\"");
  replaceAll(text, "\"mattechannels2011.so\"", "\"" TESK_HOST_PLUGIN_DIR "/mattechannels2011.so\"");
  // The library path stays the real one and only the class name changes, so the unknown class is
  // what the render stops on.
  replaceAll(text, "\"class\": \"MultiMatteElement\"", "\"class\": \"NoSuchElement\"");
  const std::string path = folder->write("unknown.json", text);
  Scene scene;
  RenderResult result;
  RenderOptions o;
  o.quiet = true;
  std::string error;
  // Either step may be the one that reports the class, and a failed load is not rendered.
  const bool ok = loadScene(path, *scenePlugins(), scene, error) && renderScene(scene, o, result, error);
  EXPECT_FALSE(ok);
  // The message has to name the scene file, the plugin entry and the class, all without a line
  // break, so that a user can tell from one line which entry to change.
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_NE(error.find("plugin \"mattes\""), std::string::npos) << error;
  EXPECT_NE(error.find("NoSuchElement"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

TEST_F(MatteChannelsRender, OneAndEightThreadsGiveTheSameLayers) {
  Render eight;
  // Renders the same elements from a second file. No recorder is passed, since only the finished
  // layers are compared.
  ASSERT_TRUE(render(writeScene(*folder, "mattes8.json"), 8, nullptr, eight));
  // Equal counts, together with the null check below, mean that neither render has a layer the
  // other lacks.
  ASSERT_EQ(eight.layers.size(), one->layers.size());
  for (const auto& [name, image] : one->layers) {
    SCOPED_TRACE(name);
    // The map's index operator gives null for a name the second render lacks, which the next
    // assertion catches.
    const Image* other = eight.layers[name];
    ASSERT_NE(other, nullptr);
    // Compares all four components exactly and without a tolerance: however the threads share out
    // the work, no pixel may change even in its last bit.
    int differing = 0;
    for (int y = 0; y < kHeight; y++)
      for (int x = 0; x < kWidth; x++)
        for (int k = 0; k < 4; k++) differing += image->pixel(x, y)[k] != other->pixel(x, y)[k];
    EXPECT_EQ(differing, 0);
  }
}

}  // namespace
