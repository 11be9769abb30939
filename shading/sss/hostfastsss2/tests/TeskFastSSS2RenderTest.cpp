// TeskFastSSS2 at render time: in process, the BSDF its renderer side lends
// on stand-in contexts (one table of the set-up's rules, two threads'
// pools, the brackets); through tesk-render, a sphere of the host material
// beside the same sphere in the renderer plug-in BRDFSSS2Complex with the
// same values, and the TeskSSS2 element beside render channel 133.
#include "platform/core/TeskRenderer.h"
#include "platform/host/HostPluginManager.h"
#include "platform/host/sdk/BitmapTex.h"
#include "platform/host/tests/HostTestSupport.h"
#include "shading/sss/hostfastsss2/tests/FastSSS2TestMaps.h"
#include "platform/imagefile/ImageFile.h"
#include "platform/testing/RenderTestSupport.h"
#include "platform/testing/TempFolder.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "shading/sss/hostfastsss2/SkeletonTexmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using fastsss2::BumpedFastSSS2BSDF;
using fastsss2::SkeletonTexmap;
using TUtils::ShadingTestContext;
using TUtils::Vector;
using TUtils::TempFolder;

namespace {

// Goes through the function-local static in fastsss2Host, so each Rendering looks its class up in
// the same registry and the libraries load once, on first use.
HostPluginManager& sssLibrary() { return fastsss2Host(); }

// A material of the library, its renderer side begun on a bare renderer.
// Calls go through the host's Mtl (the class's code is the loaded
// library's); only its plain members are read through the class.
struct Rendering {
  // Stays null when the registry has no TeskFastSSS2. Tests that want a clear failure assert on it
  // before using the other methods.
  Mtl* mtl = nullptr;
  // Its address goes to both renderBegin and renderEnd. As a member it is destroyed after the
  // destructor's body, so it is still alive when end() passes it on.
  TUtils::TeskRenderer renderer;
  // True between the two brackets. A test that opens them by hand must set it, or the destructor
  // will not close them.
  bool begun = false;
  Rendering() {
    if (const HostClass* c = sssLibrary().registry().find("TeskFastSSS2")) mtl = static_cast<Mtl*>(c->desc->Create(FALSE));
  }
  // The cast is unchecked. It rests on the constructor having asked for TeskFastSSS2 by name, and
  // on mtl not being null.
  SkeletonTexmap& own() const { return *static_cast<SkeletonTexmap*>(mtl); }
  // Closes the render before the material goes, also when a failed ASSERT leaves the test early
  // with BSDFs still lent.
  ~Rendering() {
    end();
    if (mtl) mtl->DeleteMe();
  }
  IParamBlock2* pb() { return own().pblock; }
  TUtils::TRenderMtl* side() { return static_cast<TUtils::TRenderMtl*>(mtl->GetInterface(ULONG(TUtils::I_TRENDERMTL))); }
  // Parameters have to be set before this call: Update comes first, then the host's RenderBegin,
  // and the renderer side begins last, on the state those two leave.
  void begin() {
    // Update takes the interval by reference and may narrow it. Only time 0 is rendered here, so
    // the result is dropped.
    Interval valid = FOREVER;
    mtl->Update(0, valid);
    mtl->RenderBegin(0, 0);
    side()->renderBegin(0, &renderer);
    begun = true;
  }
  // Undoes begin() in reverse order, renderer side first. The flag makes a second call do nothing,
  // so a test may call it and still leave the destructor to run.
  void end() {
    if (!begun) return;
    side()->renderEnd(&renderer);
    mtl->RenderEnd(0);
    begun = false;
  }
  // A null from newBSDF stays null through the cast. The context's threadIndex picks the pool, so
  // deleteBSDF needs a context with the same index; what is not handed back is reclaimed by end().
  BumpedFastSSS2BSDF* take(ShadingTestContext& rc) {
    return static_cast<BumpedFastSSS2BSDF*>(side()->newBSDF(rc, 0));
  }
};

// Makes a new bitmap map per call, so two slots given the same file do not share a map object.
void setMap(IParamBlock2* pb, ParamID id, const std::string& file) { pb->SetValue(id, 0, bitmapMap(file)); }

void expectColor(const TUtils::Color& c, float r, float g, float b) {
  EXPECT_NEAR(c.r, r, 1e-6f);
  EXPECT_NEAR(c.g, g, 1e-6f);
  EXPECT_NEAR(c.b, b, 1e-6f);
}

TEST(TeskFastSSS2Render, TheBSDFOfAShadingPoint) {
  TempFolder dir;
  const std::string half = flatImage(dir, "half.exr", 0.5f, 0.5f, 0.5f);
  // One channel below 0, one above 1 and one between, so a clamp at either end shows up in the
  // result.
  const std::string wild = flatImage(dir, "wild.exr", -1.0f, 2.0f, 0.5f);
  // The mean free path of a plain material of radius r (to compare with).
  auto sigmaTrOfRadius = [](float r) {
    // A second material with its own render, independent of the one under test. The colour is
    // copied into the return value before plain ends its render, so the BSDF need not be handed
    // back. Without a BSDF the result is -1 per channel, which makes the comparison fail instead
    // of crashing.
    Rendering plain;
    plain.pb()->SetValue(fss2_scatter_radius, 0, r);
    plain.begin();
    ShadingTestContext rc;
    BumpedFastSSS2BSDF* b = plain.take(rc);
    return b ? b->layered.sss.dipole.sigmaTr : TUtils::Color(-1, -1, -1);
  };
  // std::function rather than plain function pointers, because some cases capture the image paths
  // or sigmaTrOfRadius by reference. Those locals outlive the loop that runs the cases.
  struct Case {
    const char* label;
    std::function<void(IParamBlock2*)> set;
    Vector look;  // the ray's direction at the hit (normal +z)
    std::function<void(BumpedFastSSS2BSDF&, ShadingTestContext&)> check;
  } cases[] = {
      {"IOR 1: the specular layer lets everything through",
       [](IParamBlock2* pb) {
         // With equal indices on both sides nothing is reflected, so the specular amount of 0.7
         // must not darken what passes: 1, not 0.3.
         pb->SetValue(fss2_IOR, 0, 1.0f);
         pb->SetValue(fss2_trace_reflections, 0, 1);
         pb->SetValue(fss2_specular_amount, 0, 0.7f);
       },
       Vector(0, 0.6f, -0.8f), [](BumpedFastSSS2BSDF& b, ShadingTestContext&) { expectColor(b.layered.phong.transmissionColor, 1, 1, 1); }},
      {"total internal reflection: 1 - specular amount",
       [](IParamBlock2* pb) {
         // The look vector has z > 0, so the ray leaves through the surface from inside. Its sine
         // is 0.9, and 0.9 * 1.5 = 1.35 exceeds 1: no refracted direction exists, reflection is
         // full, and 1 - 0.7 = 0.3 is left.
         pb->SetValue(fss2_IOR, 0, 1.5f);
         pb->SetValue(fss2_trace_reflections, 0, 1);
         pb->SetValue(fss2_specular_amount, 0, 0.7f);
       },
       Vector(0.9f, 0, 0.43588989f),
       [](BumpedFastSSS2BSDF& b, ShadingTestContext&) { expectColor(b.layered.phong.transmissionColor, 0.3f, 0.3f, 0.3f); }},
      {"a bump map at multiplier 0 leaves the normal",
       [&](IParamBlock2* pb) {
         // The map is not flat zero, so only the multiplier can keep the bump vector at zero.
         setMap(pb, fss2_texmap_bump, wild);
         pb->SetValue(fss2_texmap_bump_multiplier, 0, 0.0f);
       },
       Vector(0, 0, -1),
       [](BumpedFastSSS2BSDF& b, ShadingTestContext& rc) {
         EXPECT_EQ(b.bumpVector, Vector(0, 0, 0));
         EXPECT_EQ(rc.rayresult.normal, Vector(0, 0, 1));
         // The base pointer must lead to the layered BSDF inside this same object. The cast gives
         // the address of its BSDFSampler part, which is what baseBSDF holds.
         EXPECT_EQ(b.baseBSDF, static_cast<TUtils::BSDFSampler*>(&b.layered));
       }},
      {"a radius map of 0.5 at multiplier 100 halves the radius",
       [&](IParamBlock2* pb) {
         // The multiplier is a percentage: 2.0 * 0.5 * 100 / 100 = 1.0, so the result must equal
         // that of a plain material of radius 1.
         pb->SetValue(fss2_scatter_radius, 0, 2.0f);
         setMap(pb, fss2_texmap_scatter_radius, half);
         pb->SetValue(fss2_texmap_scatter_radius_multiplier, 0, 100.0f);
       },
       Vector(0, 0, -1),
       [&](BumpedFastSSS2BSDF& b, ShadingTestContext&) {
         const TUtils::Color want = sigmaTrOfRadius(1.0f);
         expectColor(b.layered.sss.dipole.sigmaTr, want.r, want.g, want.b);
       }},
      {"map colours are clamped below only",
       [&](IParamBlock2* pb) {
         // The map (-1, 2, 0.5) becomes (0, 2, 0.5), and times 0.25 gives (0, 0.5, 0.125). A clamp
         // at 1 as well would give 0.25 in green.
         pb->SetValue(fss2_sub_surface_color, 0, Color(0.25f, 0.25f, 0.25f));
         setMap(pb, fss2_texmap_overall_color, wild);
         pb->SetValue(fss2_texmap_overall_color_multiplier, 0, 100.0f);
       },
       Vector(0, 0, -1),
       [](BumpedFastSSS2BSDF& b, ShadingTestContext&) { expectColor(b.layered.sss.dipole.rd, 0, 0.5f, 0.125f); }},
      {"diffuse amount 1: an opaque diffuse layer of the full colour",
       [](IParamBlock2* pb) {
         // Transparency is one minus the amount, here 0, so nothing below the diffuse layer shows;
         // the colour is scaled by the amount, here 1, and stays as set.
         pb->SetValue(fss2_diffuse_amount, 0, 1.0f);
         pb->SetValue(fss2_diffuse_color, 0, Color(0.2f, 0.4f, 0.6f));
       },
       Vector(0, 0, -1),
       [](BumpedFastSSS2BSDF& b, ShadingTestContext&) {
         expectColor(b.layered.diffuse.transparency, 0, 0, 0);
         expectColor(b.layered.diffuse.diffuseColor, 0.2f, 0.4f, 0.6f);
       }},
      {"diffuse amount 0: a clear, black diffuse layer", [](IParamBlock2* pb) { pb->SetValue(fss2_diffuse_amount, 0, 0.0f); },
       Vector(0, 0, -1),
       [](BumpedFastSSS2BSDF& b, ShadingTestContext&) {
         expectColor(b.layered.diffuse.transparency, 1, 1, 1);
         expectColor(b.layered.diffuse.diffuseColor, 0, 0, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh material per case, so no parameter carries over from the case before.
    Rendering r;
    ASSERT_NE(r.mtl, nullptr);
    c.set(r.pb());
    r.begin();
    ShadingTestContext rc;
    // The direction must be set before take(), since the specular transmission is worked out from
    // it when the BSDF is made.
    rc.lookAlong(c.look);
    BumpedFastSSS2BSDF* b = r.take(rc);
    ASSERT_NE(b, nullptr);
    c.check(*b, rc);
    r.side()->deleteBSDF(rc, b);
  }
  // Only "Raytraced (refractive)" hands the subsurface layer the medium.
  for (int mode = 0; mode <= 3; mode++) {
    // Runs through the four values of single_scatter; modes 0 to 2 must leave the volume pointer
    // null.
    SCOPED_TRACE(mode);
    Rendering r;
    r.pb()->SetValue(fss2_single_scatter, 0, mode);
    r.begin();
    ShadingTestContext rc;
    BumpedFastSSS2BSDF* b = r.take(rc);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->layered.sss.volume != nullptr, mode == 3);
    r.side()->deleteBSDF(rc, b);
  }
}

TEST(TeskFastSSS2Render, PoolsPerThreadBetweenTheBrackets) {
  Rendering r;
  ASSERT_NE(r.mtl, nullptr);
  // Used both before the render begins and after it ends; newBSDF has to refuse in both states.
  ShadingTestContext early;
  EXPECT_EQ(r.side()->newBSDF(early, 0), nullptr);  // no render begun
  r.begin();
  // Two threads draw three each from their own pools.
  BumpedFastSSS2BSDF* taken[2][3] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; t++)
    threads.emplace_back([&, t] {
      // Each thread has its own context and writes only its own row of taken, so the test needs no
      // lock. The index must be set before the first take, as it selects the pool.
      ShadingTestContext rc;
      rc.threadIndex = t;
      for (auto*& b : taken[t]) b = r.take(rc);
    });
  // The counts and pointers are read only after both threads have finished.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(r.own().lentBSDFs(0), 3);
  EXPECT_EQ(r.own().lentBSDFs(1), 3);
  // Compares all nine pairs across the two threads: a shared object would mean the pools overlap.
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) EXPECT_NE(taken[0][i], taken[1][j]);
  ShadingTestContext second;
  second.threadIndex = 1;
  // Handed back with index 1, the index it was drawn with, so that pool's count falls from 3 to 2.
  // The null that follows must leave it at 2.
  r.side()->deleteBSDF(second, taken[1][0]);
  r.side()->deleteBSDF(second, nullptr);  // ignored
  EXPECT_EQ(r.own().lentBSDFs(1), 2);
  // The object given back last is lent again first, so the same pointer returns instead of a new
  // one.
  EXPECT_EQ(r.take(second), taken[1][0]);  // the front of its free list
  // Thread 0 never handed back its three. Ending the render must reclaim them, so pointers in
  // taken are not to be used past this point.
  r.end();
  EXPECT_EQ(r.own().lentBSDFs(0), 0);
  EXPECT_EQ(r.side()->newBSDF(early, 0), nullptr);
}

TEST(TeskFastSSS2Render, AMaterialEditorRenderUsesNoFile) {
  TempFolder dir;
  struct Case {
    const char* label;
    ULONG flags;
    int mode;
    int noFile;
  } cases[] = {{"autosave", 0, 1, 0}, {"from file", 0, 2, 0}, {"autosave in the editor", 1, 1, 1},
               {"from file in the editor", 1, 2, 1}, {"single frame", 0, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The steps of begin() are written out because begin() passes flags of 0 to RenderBegin, and
    // the flags are what these cases vary. begun is then set by hand so the destructor closes the
    // render.
    Rendering r;
    r.pb()->SetValue(fss2_prepass_mode, 0, c.mode);
    r.pb()->SetValue(fss2_prepass_fileName, 0, dir.file("map.trsssmap").c_str());
    Interval valid = FOREVER;
    r.mtl->Update(0, valid);
    r.mtl->RenderBegin(0, c.flags);
    r.side()->renderBegin(0, &r.renderer);
    r.begun = true;
    // Modes 1 and 2 use the file at flags 0 and must drop it at flags 1; mode 0 has no file either
    // way.
    EXPECT_EQ(r.own().lightMapRecord().no_file, c.noFile);
  }
}

// One sphere lit by an omni light under a grey sky, in `material`.
std::string sphereScene(TempFolder& dir, const std::string& name, const std::string& material, const std::string& more) {
  // The material text must define a plug-in named "mtl", which the node refers to, and carry no
  // trailing comma. A non-empty `more` must start with its own comma. The picture goes to name.exr
  // in the folder.
  return dir.write(name + ".json", R"({"render": {"width": 32, "height": 32, "samples": 4, "seed": 3,
      "channels": [133], "output": ")" + dir.file(name + ".exr") + R"(",
      "camera": {"position": [0, 0, 3.2], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 45}},
    "plugins": [
      {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0.2, 0.2, 0.2], "gi_color": [0.2, 0.2, 0.2]}},
      {"type": "GeomStaticMesh", "name": "ball", "obj": ")" + std::string(TESK_SOURCE_DIR) + R"(/scenes/sphere.obj"},
      )" + material + R"(,
      {"type": "Node", "name": "sphere", "params": {"geometry": "@ball", "material": "@mtl"}},
      {"type": "LightOmni", "name": "key", "params": {"intensity": 12,
       "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [1.5, 2, 2]}}})" + more + R"(
    ]})");
}

// The pre-pass map files through tesk-render: mode 1 writes the frame's
// file, mode 2 reads it back into the same picture, a damaged file is said
// once (naming it and the material) and the frame renders without it.
TEST(TeskFastSSS2Render, PrepassFilesAreWrittenReadAndRefused) {
  TempFolder dir;
  const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" -q ";
  // Scenes differ only in name, mode and file, so a difference between the pictures comes from the
  // map.
  auto scene = [&](const std::string& name, int mode, const std::string& file) {
    return sphereScene(dir, name,
        R"({"type": "HostMtl", "name": "mtl", "params": {"library": "teskfastsss22011.so", "class": "TeskFastSSS2",
          "set": ["specular_amount=0", "single_scatter=0", "scatter_radius=20", "prepass_mode=)" + std::to_string(mode) +
            R"(", "prepass_fileName=)" + file + R"("]}})", "");
  };
  const std::string map = dir.file("skin.trsssmap");
  TUtils::RunResult r = TUtils::runRender(plugins + scene("save", 1, map));
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  // The frame number is put before the extension as four digits: skin.trsssmap at frame 0 becomes
  // skin0000.trsssmap. Loading is given the plain name again and has to find the numbered file.
  ASSERT_TRUE(std::filesystem::exists(dir.file("skin0000.trsssmap"))) << r.errors;
  r = TUtils::runRender(plugins + scene("load", 2, map));
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  // Checked on its own because a render that fails to read the map still finishes, and its picture
  // could pass the comparison below.
  EXPECT_EQ(r.errors.find("Unable to read"), std::string::npos) << r.errors;
  const TUtils::Image saved = TUtils::readImage(dir.file("save.exr")), loaded = TUtils::readImage(dir.file("load.exr"));
  ASSERT_EQ(saved.width, loaded.width);
  double ds = 0, dl = 0;
  for (int y = 0; y < saved.height; y++)
    for (int x = 0; x < saved.width; x++) ds += saved.pixel(x, y)[0], dl += loaded.pixel(x, y)[0];
  // Compares the sum of the red channel within 2 percent, not pixel by pixel.
  EXPECT_NEAR(dl, ds, 0.02 * ds);

  // Has the numbered name that mode 2 looks for, so the file is found and opened and the failure
  // comes from its content.
  dir.write("bad0000.trsssmap", std::string("TRSSSMAP") + std::string(4, char(0xff)) + "garbage");
  r = TUtils::runRender(plugins + scene("bad", 2, dir.file("bad.trsssmap")));
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  const std::string said = "Unable to read SSS irradiance map file \"" + dir.file("bad0000.trsssmap") + "\" (mtl)";
  EXPECT_NE(r.errors.find(said), std::string::npos) << r.errors;
  // The first and last occurrence are at the same place, so the message appears exactly once.
  EXPECT_EQ(r.errors.find(said), r.errors.rfind(said)) << r.errors;
  const TUtils::Image bad = TUtils::readImage(dir.file("bad.exr"));
  for (int y = 0; y < bad.height; y++)
    for (int x = 0; x < bad.width; x++) EXPECT_TRUE(std::isfinite(bad.pixel(x, y)[0]));
}

TEST(TeskFastSSS2Render, TheHostMaterialRendersAsTheRendererPlugin) {
  TempFolder dir;
  // The two materials spell the radius differently: scatter_color 0.5 times scatter_radius 2 here,
  // scatter_radius 0.5 times scatter_radius_mult 2 in the plug-in. Both come to 1. A value changed
  // in one list must be changed in the other, or the exact comparison fails.
  const std::string host = sphereScene(dir, "host",
      R"({"type": "HostMtl", "name": "mtl", "params": {"library": "teskfastsss22011.so", "class": "TeskFastSSS2",
        "set": ["sub_surface_color=0.8,0.5,0.3", "overall_color=1,1,1", "scatter_color=0.5,0.5,0.5",
                "scatter_radius=2", "IOR=1.3", "diffuse_amount=0", "specular_amount=0", "trace_reflections=false",
                "single_scatter=1", "front_lighting=true", "back_lighting=true", "scatter_gi=false",
                "phase_function=0", "prepass_rate=-1", "prepass_blur=1.2", "interpolation_accuracy=1", "scale=1",
                "single_scatter_subdivs=8", "refraction_depth=5"]}})",
      R"(,
      {"type": "HostRenderElement", "name": "element", "params": {"library": "teskfastsss22011.so", "class": "TeskSSS2"}})");
  const std::string plugin = sphereScene(dir, "plugin",
      R"({"type": "BRDFSSS2Complex", "name": "mtl", "params": {"sub_surface_color": [0.8, 0.5, 0.3],
        "overall_color": [1, 1, 1], "scatter_radius": [0.5, 0.5, 0.5], "scatter_radius_mult": 2, "ior": 1.3,
        "diffuse_amount": 0, "specular_amount": 0, "trace_reflections": false, "single_scatter": 1,
        "front_scatter": true, "back_scatter": true, "scatter_gi": false, "phase_function": 0, "prepass_rate": -1,
        "prepass_blur": 1.2, "interpolation_accuracy": 1, "scale": 1, "subdivs": 8, "refraction_depth": 5}})",
      "");
  const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" -q ";
  for (const std::string& scene : {host, plugin}) {
    const TUtils::RunResult r = TUtils::runRender(plugins + scene);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
  }
  // The pools per thread: one thread and eight render the same picture.
  for (const char* threads : {"1", "8"}) {
    // The -o option sends each picture to its own file, t1.exr or t8.exr, so host.exr from the
    // first run stays for the comparisons.
    const TUtils::RunResult r =
        TUtils::runRender(plugins + "-threads " + threads + " -o " + dir.file(std::string("t") + threads + ".exr") + " " + host);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
  }
  const TUtils::Image a = TUtils::readImage(dir.file("host.exr")), b = TUtils::readImage(dir.file("plugin.exr"));
  ASSERT_EQ(a.width, 32);
  ASSERT_EQ(b.width, 32);
  // Both draw the same samples through the same kit: the same picture, bit
  // for bit (the host's update, unit factor and slot rules give the plug-in's
  // target and mean free path exactly).
  double lit = 0;
  int differing = 0;
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++)
      for (int k = 0; k < 3; k++) {
        // Summed so that two black pictures cannot pass as equal.
        lit += b.pixel(x, y)[k];
        if (a.pixel(x, y)[k] != b.pixel(x, y)[k]) differing++;
      }
  EXPECT_GT(lit, 10.0) << "the sphere is not lit";
  EXPECT_EQ(differing, 0);
  const TUtils::Image one = TUtils::readImage(dir.file("t1.exr")), eight = TUtils::readImage(dir.file("t8.exr"));
  ASSERT_EQ(one.width, 32);
  ASSERT_EQ(eight.width, 32);
  int threadsDiffer = 0;
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++)
      for (int k = 0; k < 3; k++)
        if (one.pixel(x, y)[k] != eight.pixel(x, y)[k] || one.pixel(x, y)[k] != a.pixel(x, y)[k]) threadsDiffer++;
  EXPECT_EQ(threadsDiffer, 0);
  // The element is render channel 133 of the same render.
  const TUtils::Image channel = TUtils::readImage(dir.file("host.133.exr"));
  // The extra outputs take the picture's name with a part added before the extension: the channel
  // number for one, the element's class name for the other.
  const TUtils::Image element = TUtils::readImage(dir.file("host.TeskSSS2.exr"));
  ASSERT_EQ(element.width, channel.width);
  double sss = 0;
  int off = 0;
  for (int y = 0; y < channel.height; y++)
    for (int x = 0; x < channel.width; x++)
      for (int k = 0; k < 3; k++) {
        // As with the lit sum above, an empty channel would match an empty element, so some
        // subsurface light is required.
        sss += channel.pixel(x, y)[k];
        if (std::fabs(element.pixel(x, y)[k] - channel.pixel(x, y)[k]) > 1e-6f) off++;
      }
  EXPECT_GT(sss, 1.0) << "channel 133 shows nothing";
  EXPECT_EQ(off, 0);
}

}  // namespace
