// The host material TeskFastSSS through the host's loader, hostprobe and
// tesk-render: its identifiers and slots, the block beside the table it is
// built from, the update's copies (bias, multipliers), the viewport colour
// and requirements, clones and saved files of every value, damaged files;
// through tesk-render a lit sphere in Naive and in Fast (which agree), on 1
// and 8 threads, and every block value at the ends of its range.
#include "platform/host/HostObjectFile.h"
#include "platform/host/HostPluginManager.h"
#include "platform/host/sdk/ParamBlockDesc2.h"
#include "platform/host/sdk/RemapDir.h"
#include "platform/host/tests/HostTestSupport.h"
#include "platform/imagefile/ImageFile.h"
#include "platform/testing/RenderTestSupport.h"
#include "platform/testing/TempFolder.h"
#include "shading/sss/hostfastsss/SkeletonTexmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using fastsss::SkeletonTexmap;
using TUtils::TempFolder;

namespace {

// One plugin manager serves the whole test program. The lambda runs at the first call, and the
// manager is never deleted, so class descriptions stay valid for materials that outlive their
// test. A library that fails to load is only an EXPECT failure in the test that called first;
// find() for its classes can then come back null.
HostPluginManager& library() {
  static HostPluginManager* m = [] {
    auto* pm = new HostPluginManager;  // objects of tests may outlive a test
    std::ostringstream log;
    EXPECT_TRUE(pm->loadLibrary(std::string(TESK_HOST_PLUGIN_DIR) + "/teskfastsss2011.so", log)) << log.str();
    EXPECT_TRUE(pm->loadLibrary(std::string(TESK_HOST_TEST_PLUGIN_DIR) + "/hosttest2011.so", log)) << log.str();
    return pm;
  }();
  return *m;
}

// Runs hostprobe as a separate process with both plugin folders. Its error stream is folded into
// the returned text, so tests can search messages and dumps in one string; status receives the
// result. The arguments are pasted in unquoted, so a path with a space would be split.
std::string probe(const std::string& args, int& status) {
  return runCommand(std::string(TESK_BIN_DIR) + "/hostprobe -plugindir " + TESK_HOST_PLUGIN_DIR + " -plugindir " +
                        TESK_HOST_TEST_PLUGIN_DIR + " " + args + " 2>&1",
                    status);
}

// A material of the loaded library. Its class's code is the library's, not
// this program's: every call goes through the host's Mtl, as the host's own
// do (a call through the class itself may be bound to the class's code at
// compile time), and only its plain members are read through the class.
struct Material {
  Mtl* mtl = nullptr;
  // A given object is taken over and deleted with the wrapper; without one, a new TeskFastSSS is
  // created through its class description. mtl stays null when that class is not registered.
  explicit Material(Mtl* m = nullptr) : mtl(m) {
    if (mtl) return;
    const HostClass* c = library().registry().find("TeskFastSSS");
    if (c) mtl = static_cast<Mtl*>(c->desc->Create(FALSE));
  }
  ~Material() {
    if (mtl) mtl->DeleteMe();
  }
  // Plain cast without a check: mtl must be non-null and really be a TeskFastSSS.
  SkeletonTexmap& own() const { return *static_cast<SkeletonTexmap*>(mtl); }
  IParamBlock2* pb() const { return own().pblock; }
  // Updates at time 0 and hands out the material's copies of its parameters. The interval is there
  // only because Update wants one; what it becomes is dropped. The reference must not be kept
  // beyond the material.
  const fastsss::FastSSSValues& updated() {
    Interval v = FOREVER;
    mtl->Update(0, v);
    return own().copies();
  }
};

// Makes a new map at each call, or returns null when the class is not registered. The caller hands
// it to a slot or deletes it itself.
Texmap* checker() {
  const HostClass* c = library().registry().find("TestChecker");
  return c ? static_cast<Texmap*>(c->desc->Create(FALSE)) : nullptr;
}

TEST(TeskFastSSSHost, IdentifiersSlotsAndTheViewport) {
  Material m;
  ASSERT_NE(m.mtl, nullptr);
  CStr name;
  m.mtl->GetClassName(name);
  EXPECT_STREQ(name.data(), "TeskFastSSS");
  EXPECT_EQ(m.mtl->ClassID(), Class_ID(0x5C007C6F, 0x10CD7B63));
  EXPECT_EQ(m.mtl->SuperClassID(), SClass_ID(0xC00));
  EXPECT_NE(m.mtl->GetInterface(ULONG(0x13072005)), nullptr);
  EXPECT_EQ(m.mtl->NumSubs(), 5);
  EXPECT_EQ(m.mtl->NumSubTexmaps(), 4);
  struct Slot {
    int index;
    const char* name;
  } slots[] = {{0, "Bump"}, {1, "Shallow color"}, {2, "Deep color"}, {3, "Back color"}, {4, ""}, {-1, ""}};
  for (const Slot& s : slots) {
    SCOPED_TRACE(s.index);
    EXPECT_STREQ(m.mtl->GetSubTexmapSlotName(s.index).data(), s.name);
  }
  Texmap* stray = checker();
  m.mtl->SetSubTexmap(4, stray);  // ignored
  stray->DeleteMe();
  EXPECT_EQ(m.mtl->GetSubTexmap(4), nullptr);
  m.mtl->SetSubTexmap(2, checker());
  EXPECT_EQ(m.mtl->GetSubTexmap(2), m.pb()->GetTexmap(fsss_deep_texmap, 0));
  // The expected colour is the shallow default laid over the deep one, shallow + (1 - shallow) *
  // deep: for red 0.616 + 0.384 * 0.8 = 0.9232, while green and blue keep 0.584 and 0.357 since
  // the deep default is 0 there. The checker just put in the deep slot does not change it.
  const Color d = m.mtl->GetDiffuse(0, FALSE);
  EXPECT_NEAR(d.r, 0.9232f, 1e-6f);
  EXPECT_NEAR(d.g, 0.584f, 1e-6f);
  EXPECT_NEAR(d.b, 0.357f, 1e-6f);
  EXPECT_EQ(m.mtl->GetSpecular(0, FALSE), Color(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(m.mtl->GetShininess(0, FALSE), 0.0f);

  int status = 0;
  const std::string list = probe("-list", status);
  EXPECT_NE(list.find("TeskFastSSS              material           (0x5c007c6f, 0x10cd7b63)  category \"\" internal "
                      "\"SkeletonTexmap\" public"),
            std::string::npos)
      << list;
}

// The block's table, in declaration order: id, name, type, default, range,
// animatable, control.
struct Row {
  int id;
  const char* name;
  int type;
  double def;
  // Equal bounds mean that no range is checked for the row.
  double lo, hi;
  bool anim;
  int control;
};
constexpr int kNone = -1;
// Rows are matched by position, not by id, so their order must follow the block's declaration. A
// parameter added here also changes the count written out in listing() and, if it has controls,
// the last identifier expected below and in the dialog test.
const Row kTable[] = {
    {20, "prepass_rate", TYPE_INT, -1, -100, 100, false, TYPE_SPINNER},
    {27, "interpolation_samples", TYPE_INT, 128, 1, 1000, false, TYPE_SPINNER},
    {19, "diffuse_roughness", TYPE_FLOAT, 0.25, 0, 0.999, false, TYPE_SPINNER},
    {0, "shallow_radius", TYPE_WORLD, 5.0, 0, 1e9, true, TYPE_SPINNER},
    {2, "shallow_color", TYPE_RGBA, 0, 0, 0, false, TYPE_COLORSWATCH},
    {12, "deep_radius", TYPE_WORLD, 10.0, 0, 1e9, true, TYPE_SPINNER},
    {13, "deep_color", TYPE_RGBA, 0, 0, 0, false, TYPE_COLORSWATCH},
    {21, "backscatter_depth", TYPE_WORLD, 0.0, 0, 1e6, false, TYPE_SPINNER},
    {22, "back_radius", TYPE_WORLD, 10.0, 0, 1e9, true, TYPE_SPINNER},
    {23, "back_color", TYPE_RGBA, 0, 0, 0, false, TYPE_COLORSWATCH},
    {11, "color_multiplier", TYPE_FLOAT, 1.0, 1e-6, 1e6, false, kNone},
    {14, "deep_filter_multiplier", TYPE_FLOAT, 1.0, 1e-6, 1e6, false, kNone},
    {1, "subdivs", TYPE_INT, 8, 1, 1000000, true, kNone},
    {7, "bias", TYPE_FLOAT, 0.0, -1e9, 1e9, true, kNone},
    {6, "trace_depth", TYPE_FLOAT, 1.0, 0, 1e9, true, kNone},
    {8, "shallow_texmap", TYPE_TEXMAP, 0, 0, 0, false, TYPE_TEXMAPBUTTON},
    {9, "shallow_texmap_on", TYPE_BOOL, 1, 0, 0, false, TYPE_SINGLECHEKBOX},
    {10, "shallow_texmap_multiplier", TYPE_FLOAT, 100.0, 0, 100, true, TYPE_SPINNER},
    {15, "deep_texmap", TYPE_TEXMAP, 0, 0, 0, false, TYPE_TEXMAPBUTTON},
    {16, "deep_texmap_on", TYPE_BOOL, 1, 0, 0, false, TYPE_SINGLECHEKBOX},
    {17, "deep_texmap_multiplier", TYPE_FLOAT, 100.0, 0, 100, true, TYPE_SPINNER},
    {24, "back_texmap", TYPE_TEXMAP, 0, 0, 0, false, TYPE_TEXMAPBUTTON},
    {25, "back_texmap_on", TYPE_BOOL, 1, 0, 0, false, TYPE_SINGLECHEKBOX},
    {26, "back_texmap_multiplier", TYPE_FLOAT, 100.0, 0, 100, true, TYPE_SPINNER},
    {3, "bump", TYPE_TEXMAP, 0, 0, 0, false, kNone},
    {4, "bump_on", TYPE_BOOL, 1, 0, 0, false, kNone},
    {5, "bump_multiplier", TYPE_FLOAT, 30.0, 0, 100, true, kNone},
    {18, "algorithm", TYPE_INT, 1, 0, 1, false, kNone},
};

TEST(TeskFastSSSHost, TheBlockIsItsTable) {
  Material m;
  const ParamBlockDesc2& desc = *m.pb()->GetDesc();
  EXPECT_STREQ(desc.int_name, "SkeletonTexmap parameters");
  // Fatal, since the loop below indexes kTable by the block's count.
  ASSERT_EQ(desc.Count(), int(std::size(kTable)));
  int next = 100;
  for (int i = 0; i < desc.Count(); i++) {
    const Row& r = kTable[i];
    const ParamDef& p = desc.paramDef(i);
    SCOPED_TRACE(r.name);
    EXPECT_EQ(int(p.ID), r.id);
    EXPECT_STREQ(p.int_name, r.name);
    EXPECT_EQ(p.type, r.type);
    EXPECT_EQ(p.local_name, 0) << "no labels";
    EXPECT_EQ((p.flags & P_ANIMATABLE) != 0, r.anim);
    EXPECT_EQ(p.ctrlType, r.control);
    if (ParamTypeTraits::isFloat(p.type)) {
      EXPECT_FLOAT_EQ(p.defFloat, float(r.def));
    } else if (ParamTypeTraits::isInt(p.type)) {
      EXPECT_EQ(p.defInt, int(r.def));
    }
    if (r.lo != r.hi) {
      EXPECT_TRUE(p.hasRange);
      // Both sides are cut to float, because bounds such as 0.999 or 1e-6 have no exact float
      // value and would differ from the table's doubles.
      EXPECT_DOUBLE_EQ(float(p.rangeLow), float(r.lo));
      EXPECT_DOUBLE_EQ(float(p.rangeHigh), float(r.hi));
    }
    // Control identifiers in declaration order from 100.
    for (int id : p.ctrlIDs) EXPECT_EQ(id, next++);
  }
  // Ten spinner rows take two identifiers each, and the three swatches, three map buttons and
  // three check boxes one each: 20 + 9 = 29, so the identifiers run from 100 to 128 and next ends
  // at 129.
  EXPECT_EQ(next, 129);
  const fastsss::FastSSSValues& v = m.updated();
  EXPECT_NEAR(v.backColor.r, 1, 1e-6f);
  EXPECT_NEAR(v.deepColor.r, 0.8f, 1e-6f);
  EXPECT_EQ(v.algorithm, fsssFast);
}

// The block's listing as hostprobe -dump prints it, from the table.
std::string listing() {
  std::string s = "  block 0 id 0 \"SkeletonTexmap parameters\" (28 parameters)\n";
  for (const Row& r : kTable) {
    std::string value;
    char number[32];
    switch (r.type) {
      case TYPE_INT: value = "int = " + std::to_string(int(r.def)); break;
      case TYPE_BOOL: value = std::string("bool = ") + (r.def != 0 ? "true" : "false"); break;
      case TYPE_TEXMAP: value = "texmap = none"; break;
      case TYPE_RGBA:
        // Colour defaults are written here because the table's single number cannot hold them.
        value = std::string("rgba = ") + (r.id == fsss_shallow_color ? "0.616,0.584,0.357"
                                          : r.id == fsss_deep_color  ? "0.8,0,0"
                                                                     : "1,0,0");
        break;
      default:
        // %g drops trailing zeros, so 5.0 becomes "5" and 0.25 stays "0.25".
        std::snprintf(number, sizeof number, "%g", r.def);
        value = std::string(r.type == TYPE_WORLD ? "world" : "float") + " = " + number;
    }
    s += "    " + std::to_string(r.id) + " \"" + r.name + "\" " + value + "\n";
  }
  return s;
}

TEST(TeskFastSSSHost, HostprobeDumpsTheTable) {
  int status = 0;
  const std::string out = probe("TeskFastSSS -dump", status);
  ASSERT_EQ(status, 0) << out;
  const std::string want = listing();
  // Only the text from the block's heading on is compared, over the listing's length; what
  // hostprobe prints before or after it is free to change.
  const size_t at = out.find("  block 0");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(out.substr(at, want.size()), want);
}

TEST(TeskFastSSSHost, TheUpdateCopiesBiasAndMultipliers) {
  struct Bias {
    float bias, exponent;
  } biases[] = {{1, 2}, {-1, 0.5f}, {0, 1}};
  for (const Bias& b : biases) {
    SCOPED_TRACE(b.bias);
    Material m;
    m.pb()->SetValue(fsss_bias, 0, b.bias);
    EXPECT_FLOAT_EQ(m.updated().radialExponent, b.exponent);
  }
  struct Mult {
    // The multiplier is a percentage and the copy a fraction: 50 becomes 0.5. At 0 the copies
    // report the map off and null, though the slot was filled and its switch is at the default of
    // on.
    float multiplier, amount;
    int on;
    bool map;
  } mults[] = {{50, 0.5f, 1, true}, {0, 0, 0, false}, {100, 1, 1, true}};
  for (const Mult& c : mults) {
    SCOPED_TRACE(c.multiplier);
    Material m;
    // Without a map in the slot, shallowTexmap could be null for every multiplier and the case of
    // 0 would prove nothing.
    m.mtl->SetSubTexmap(fsssSlotShallow, checker());
    m.pb()->SetValue(fsss_shallow_texmap_multiplier, 0, c.multiplier);
    const fastsss::FastSSSValues& v = m.updated();
    EXPECT_FLOAT_EQ(v.shallowAmount, c.amount);
    EXPECT_EQ(v.shallowOn, c.on);
    EXPECT_EQ(v.shallowTexmap != nullptr, c.map) << "a multiplier of 0 turns the map off";
  }
  // A change empties the copies' validity; the next update reads again.
  Material m;
  m.updated();
  EXPECT_TRUE(m.own().valid.InInterval(0));
  m.pb()->SetValue(fsss_deep_radius, 0, 3.0f);
  // Checked before updated() is called again, since that would make the copies valid once more.
  EXPECT_FALSE(m.own().valid.InInterval(0));
  EXPECT_FLOAT_EQ(m.updated().deepRadius, 3.0f);
}

// A map that asks for texture coordinates.
constexpr ULONG kTextureCoordinates = 0x2;
// Reports its need through LocalRequirements; the evaluations return constants, since the test
// only asks for requirements. Unlike the checker it is a class of this program, not of a loaded
// library.
struct CoordinateMap : Texmap {
  AColor EvalColor(ShadeContext&) override { return AColor(1, 1, 1, 1); }
  Point3 EvalNormalPerturb(ShadeContext&) override { return Point3(0, 0, 0); }
  ULONG LocalRequirements(int) override { return kTextureCoordinates; }
  Class_ID ClassID() override { return Class_ID(0x7e57, 0x0001); }
};

TEST(TeskFastSSSHost, TheBumpMapAddsNoRequirements) {
  Material m;
  m.mtl->SetSubTexmap(fsssSlotBump, new CoordinateMap);
  EXPECT_EQ(m.mtl->Requirements(0), 0u);
  // The back map's requirement does pass through, which shows that the 0 for the bump map does not
  // come from a material that reports nothing at all.
  m.mtl->SetSubTexmap(fsssSlotBack, new CoordinateMap);
  EXPECT_EQ(m.mtl->Requirements(0), kTextureCoordinates);
  m.pb()->SetValue(fsss_back_texmap_on, 0, 0);
  EXPECT_EQ(m.mtl->Requirements(0), 0u);
}

// Writes the block as one line of id and value per parameter, so two blocks can be compared as
// strings and a failure shows which value differs. Numbers have the six decimals of to_string, so
// smaller differences go unseen.
std::string blockText(IParamBlock2* pb) {
  std::string s;
  const ParamBlockDesc2& desc = *pb->GetDesc();
  for (int i = 0; i < desc.Count(); i++) {
    const ParamDef& p = desc.paramDef(i);
    s += std::to_string(p.ID) + " ";
    switch (int(p.type)) {
      case TYPE_FLOAT:
      case TYPE_WORLD: s += std::to_string(pb->GetFloat(p.ID, 0)); break;
      case TYPE_INT:
      case TYPE_BOOL: s += std::to_string(pb->GetInt(p.ID, 0)); break;
      case TYPE_RGBA: {
        const Color c = pb->GetColor(p.ID, 0);
        s += std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
        break;
      }
      // Only presence is written: a clone or a loaded material holds other map objects, so their
      // addresses could not match.
      case TYPE_TEXMAP: s += pb->GetTexmap(p.ID, 0) ? "map" : "none"; break;
      default: break;
    }
    s += "\n";
  }
  return s;
}

TEST(TeskFastSSSHost, ClonesAndSavedFilesKeepEveryValue) {
  Material m;
  const ParamBlockDesc2& desc = *m.pb()->GetDesc();
  for (int i = 0; i < desc.Count(); i++) {
    const ParamDef& p = desc.paramDef(i);
    switch (int(p.type)) {
      case TYPE_FLOAT:
      // Each position gets its own value away from the default, such as 0.28 for shallow_radius at
      // i = 3, so swapped or skipped parameters show up.
      case TYPE_WORLD: m.pb()->SetValue(p.ID, 0, 0.25f + 0.01f * i); break;
      case TYPE_INT: m.pb()->SetValue(p.ID, 0, i % 2); break;
      // Off differs from the switches' default of on, so a load that fell back to defaults would
      // fail the comparison.
      case TYPE_BOOL: m.pb()->SetValue(p.ID, 0, 0); break;
      case TYPE_RGBA: m.pb()->SetValue(p.ID, 0, Color(0.01f * i, 0.2f, 0.3f)); break;
      case TYPE_TEXMAP: m.pb()->SetValue(p.ID, 0, checker()); break;
      default: break;
    }
  }
  std::string why;
  const std::vector<unsigned char> bytes = saveObjectBytes(m.mtl, why);
  ASSERT_FALSE(bytes.empty()) << why;
  ReferenceTarget* root = loadObjectBytes(bytes, "saved", library().registry(), why);
  ASSERT_NE(root, nullptr) << why;
  Material loaded(static_cast<Mtl*>(root));
  EXPECT_EQ(blockText(loaded.pb()), blockText(m.pb()));
  RemapDir remap;
  Material copy(static_cast<Mtl*>(m.mtl->Clone(remap)));
  ASSERT_NE(copy.mtl, nullptr);
  ASSERT_NE(copy.pb(), m.pb());
  EXPECT_EQ(blockText(copy.pb()), blockText(m.pb()));
  // The maps are cloned as well: in each of the four slots the copy must hold another object than
  // the original.
  for (int i = 0; i < 4; i++) EXPECT_NE(copy.mtl->GetSubTexmap(i), m.mtl->GetSubTexmap(i)) << i;

  // Damaged files load nothing and name the file.
  TempFolder dir;
  const std::string file = dir.file("m.thost");
  int status = 0;
  const std::string saved = probe("TeskFastSSS -set deep_radius=3 -set deep_texmap=TestChecker -save " + file + " -dump", status);
  ASSERT_EQ(status, 0) << saved;
  const std::string again = probe("-load " + file + " -dump", status);
  ASSERT_EQ(status, 0) << again;
  // The save and the load are separate hostprobe runs, so only the file can carry the values
  // across. The comparison begins at the block because the text before it may differ.
  EXPECT_EQ(again.substr(again.find("block")), saved.substr(saved.find("block")));
  std::ifstream in(file, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(data.size(), 64u);
  for (size_t cut : {size_t(12), data.size() / 2, data.size() - 1}) {
    SCOPED_TRACE(cut);
    const std::string broken = dir.write("broken.thost", data.substr(0, cut));
    const std::string out = probe("-load " + broken + " -dump", status);
    EXPECT_NE(status, 0) << out;
    EXPECT_NE(out.find("broken.thost"), std::string::npos) << out;
    EXPECT_EQ(out.find("block 0"), std::string::npos) << out;
  }
}

// One sphere lit from behind and the side under a grey sky, in the host material.
std::string sphereScene(TempFolder& dir, const std::string& name, const std::string& sets, int size = 32,
                        const std::string& gi = "0.1") {
  // One number sets both sides, so the image is square. sets is pasted into the JSON array as it
  // is and must be a comma-separated list of quoted name=value strings. gi changes only the sky's
  // indirect light; its background stays 0.1.
  const std::string s = std::to_string(size);
  return dir.write(name + ".json", R"({"render": {"width": )" + s + R"(, "height": )" + s + R"(, "samples": 2,
      "seed": 3, "output": ")" + dir.file(name + ".exr") + R"(",
      "camera": {"position": [0, 0, 3.2], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 45}},
    "plugins": [
      {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0.1, 0.1, 0.1], "gi_color": [)" + gi + ", " + gi + ", " + gi + R"(]}},
      {"type": "GeomStaticMesh", "name": "ball", "obj": ")" + std::string(TESK_SOURCE_DIR) + R"(/scenes/sphere.obj"},
      {"type": "HostMtl", "name": "mtl", "params": {"library": "teskfastsss2011.so", "class": "TeskFastSSS",
       "set": [)" + sets + R"(]}},
      {"type": "Node", "name": "sphere", "params": {"geometry": "@ball", "material": "@mtl"}},
      {"type": "LightOmni", "name": "key", "params": {"intensity": 12,
       "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [1.5, 2, 2]}}}
    ]})");
}

// The quotes keep the two folders, joined by a semicolon, in one argument; the trailing space lets
// a scene path be appended directly.
const std::string kPlugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" -q ";

struct Mean {
  double sum = 0;
  int lit = 0;
  bool finite = true;
};
Mean meanOf(const TUtils::Image& img) {
  Mean m;
  for (int y = 0; y < img.height; y++)
    for (int x = 0; x < img.width; x++)
      for (int k = 0; k < 3; k++) {
        const float v = img.pixel(x, y)[k];
        // A NaN or infinity also enters sum, so finite has to be looked at before sum means
        // anything.
        if (!std::isfinite(v)) m.finite = false;
        m.sum += v;
        // Counted on red alone, so once a pixel. The threshold of 0.2 lies above the sky's
        // background of 0.1, which keeps empty pixels out.
        if (k == 0 && v > 0.2f) m.lit++;
      }
  return m;
}

TEST(TeskFastSSSRender, NaiveAndFastAgreeOnALitSphere) {
  TempFolder dir;
  const std::string common =
      R"("shallow_radius=0.15", "deep_radius=0.3", "shallow_color=0.5,0.45,0.4", "deep_color=0.8,0.3,0.2",
         "diffuse_roughness=0.25", "prepass_rate=0", "interpolation_samples=16")";
  // Lit by the light alone: the two weigh the sky's indirect light each their own way.
  const std::string naive = sphereScene(dir, "naive", common + R"(, "algorithm=0", "subdivs=12")", 32, "0");
  const std::string fast = sphereScene(dir, "fast", common + R"(, "algorithm=1")", 32, "0");
  for (const std::string& scene : {naive, fast}) {
    const TUtils::RunResult r = TUtils::runRender(kPlugins + scene);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
  }
  const Mean n = meanOf(TUtils::readImage(dir.file("naive.exr"))), f = meanOf(TUtils::readImage(dir.file("fast.exr")));
  EXPECT_TRUE(n.finite);
  EXPECT_TRUE(f.finite);
  // Two black images would agree too, so more than 50 of the 1024 pixels have to be lit.
  EXPECT_GT(n.lit, 50) << "the sphere is not lit";
  // The tolerance is relative to Naive: a total of 1000 would allow 950 to 1050. Totals are
  // compared, so single pixels may differ by more.
  EXPECT_NEAR(f.sum, n.sum, 0.05 * n.sum);

  TUtils::Image one, eight;
  ASSERT_TRUE(TUtils::renderOnOneAndEight(fast, dir.file("fast.exr"), dir.file("fast8.exr"), one, eight));
  EXPECT_EQ(TUtils::differingValues(one, eight), 0);
}

TEST(TeskFastSSSRender, EveryValueAtTheEndsOfItsRangeGivesFinitePixels) {
  TempFolder dir;
  struct Case {
    const char* label;
    std::string sets;
  } cases[] = {
      {"huge radii, Fast", R"("shallow_radius=1e9", "deep_radius=1e9", "back_radius=1e9", "backscatter_depth=1e6", "algorithm=1")"},
      {"huge radii, Naive", R"("shallow_radius=1e9", "deep_radius=1e9", "trace_depth=1e9", "algorithm=0", "subdivs=2")"},
      {"zero radii, Naive", R"("shallow_radius=0", "deep_radius=0", "algorithm=0", "subdivs=2")"},
      {"bias 1e9", R"("bias=1e9", "algorithm=0", "subdivs=2", "deep_radius=0.3")"},
      {"bias -1e9", R"("bias=-1e9", "algorithm=0", "subdivs=2", "deep_radius=0.3")"},
      {"subdivs 1e6", R"("subdivs=1000000", "algorithm=0", "deep_radius=0.3")"},
      {"both layers black", R"("shallow_color=0,0,0", "deep_color=0,0,0", "algorithm=0")"},
      {"colour multiplier 1e6", R"("color_multiplier=1000000", "algorithm=1", "backscatter_depth=0.5")"},
  };
  // The cases share the name "edge", so each one overwrites the scene and image of the one before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const TUtils::RunResult r = TUtils::runRender(kPlugins + sphereScene(dir, "edge", c.sets, 8));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_TRUE(meanOf(TUtils::readImage(dir.file("edge.exr"))).finite);
    // Tied to the label's text: renaming the case would silently drop these checks.
    if (std::string(c.label) == "subdivs 1e6") {
      // The count is subdivs squared, 1000000 * 1000000 = 10^12, which no 32-bit integer holds.
      // "mtl" is the name sphereScene gives the material.
      const std::string said = "mtl: subdivs 1000000 asks for 1000000000000 samples a point; 65536 are taken";
      EXPECT_NE(r.errors.find(said), std::string::npos) << r.errors;
      // First and last occurrence at the same place mean that the message appears once, though
      // many points are shaded.
      EXPECT_EQ(r.errors.find(said), r.errors.rfind(said)) << "said once";
    }
  }
}

TEST(TeskFastSSSHost, TheDialogIsOneGeneratedRollout) {
  TempFolder dir;
  int status = 0;
  const std::string out = probe("TeskFastSSS -dialog -script " + dir.write("ui.script", "show\n"), status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("rollout 0 \"TeskFastSSS Parameters\" at 0,0 217x"), std::string::npos) << out;
  EXPECT_NE(out.find("category 4000"), std::string::npos) << out;
  EXPECT_EQ(out.find("rollout 1"), std::string::npos) << out;
  // The controls from 100 to 128; `algorithm` has none.
  EXPECT_NE(out.find("  100 CustEdit"), std::string::npos) << out;
  EXPECT_NE(out.find("  128 SpinnerControl"), std::string::npos) << out;
  EXPECT_EQ(out.find("  129 "), std::string::npos) << out;
  EXPECT_EQ(out.find("-> algorithm"), std::string::npos) << out;
}

TEST(TeskFastSSSHost, TheFurnaceGivesFinitePixels) {
  TempFolder dir;
  int status = 0;
  const std::string out = probe("TeskFastSSS -eval 64x64 " + dir.file("furnace.exr"), status);
  ASSERT_EQ(status, 0) << out;
  const TUtils::Image img = TUtils::readImage(dir.file("furnace.exr"));
  // An image without pixels would count as finite, so the size is checked first.
  ASSERT_EQ(img.width, 64);
  EXPECT_TRUE(meanOf(img).finite);
}

}  // namespace
