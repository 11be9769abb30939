// The parameter listings of every plug-in class of the collection, compared
// byte for byte with the stored listings in listings/: what paramdump prints
// for each class (list order, names, types, defaults, counts, descriptions),
// and every field of each class's description records (hints, interface
// identifiers, texture defaults and the defaults of every type, which the
// printed listing leaves out). Any change to a class's parameters shows here.
//
// Run with TESK_WRITE_LISTINGS=1 to write the stored listings afresh from the
// built libraries, after a deliberate change.
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskParameterListDesc.h"
#include "tools/paramdump/tests/ParamdumpRun.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

struct Library {
  const char* name;  // tesk_<name>.so
  const char* folder;
};

const Library libraries[] = {
    {"Settings", TESK_PLUGIN_DIR},
    {"GeomStaticMesh", TESK_PLUGIN_DIR},
    {"TestAllTypes", TESK_TEST_PLUGIN_DIR},
    {"SettingsTestPlugins", TESK_TEST_PLUGIN_DIR},
    {"TestBSDFMtl", TESK_TEST_PLUGIN_DIR},
    {"AAFilters", TESK_PLUGIN_DIR},
    {"TestTextures", TESK_TEST_PLUGIN_DIR},
    {"LightOmni", TESK_PLUGIN_DIR},
    {"BRDFTeskMtl", TESK_PLUGIN_DIR},
    {"BRDFDiffuse", TESK_PLUGIN_DIR},
    {"BRDFBlinn", TESK_PLUGIN_DIR},
    {"BRDFMirror", TESK_PLUGIN_DIR},
    {"BRDFPhong", TESK_PLUGIN_DIR},
    {"BRDFGlass", TESK_PLUGIN_DIR},
    {"RenderView", TESK_PLUGIN_DIR},
    {"LightIES", TESK_PLUGIN_DIR},
    {"sunsky", TESK_PLUGIN_DIR},
    {"LightSpot", TESK_PLUGIN_DIR},
    {"LightDirect", TESK_PLUGIN_DIR},
    {"MayaLightDirect", TESK_PLUGIN_DIR},
    {"TestLightTex", TESK_TEST_PLUGIN_DIR},
    {"TexPtex", TESK_PLUGIN_DIR},
    {"CameraPhysical", TESK_PLUGIN_DIR},
    {"LightSphere", TESK_PLUGIN_DIR},
    {"LightRectangle", TESK_PLUGIN_DIR},
    {"LightDome", TESK_PLUGIN_DIR},
    {"LightMesh", TESK_PLUGIN_DIR},
    {"TexMax", TESK_PLUGIN_DIR},
    {"TestMappedTextures", TESK_TEST_PLUGIN_DIR},
    {"UVWGenChannel", TESK_PLUGIN_DIR},
    {"UVWGenPlanarWorld", TESK_PLUGIN_DIR},
    {"UVWGenEnvironment", TESK_PLUGIN_DIR},
    {"UVWGenProjection", TESK_PLUGIN_DIR},
    {"GeomStaticSmoothedMesh", TESK_PLUGIN_DIR},
    {"MtlRamp", TESK_PLUGIN_DIR},
    {"BRDFBump", TESK_PLUGIN_DIR},
    {"MtlBump", TESK_PLUGIN_DIR},
    {"GeomStaticNurbs", TESK_PLUGIN_DIR},
    {"BRDFLayered", TESK_PLUGIN_DIR},
    {"Mtl2Sided", TESK_PLUGIN_DIR},
    {"MtlWrapper", TESK_PLUGIN_DIR},
    {"BRDFSimbiont", TESK_PLUGIN_DIR},
    {"VolumeEnvironmentFog", TESK_PLUGIN_DIR},
    {"BRDFSampled", TESK_PLUGIN_DIR},
    {"GeomHair", TESK_PLUGIN_DIR},
    {"BRDFHair", TESK_PLUGIN_DIR},
    {"MtlGLSL", TESK_PLUGIN_DIR},
    {"GeomParticleInstance", TESK_PLUGIN_DIR},
    {"GeomBox", TESK_PLUGIN_DIR},
    {"Instancer", TESK_PLUGIN_DIR},
    {"GeomStaticDisplacedMesh", TESK_PLUGIN_DIR},
    {"TexMaya", TESK_PLUGIN_DIR},
    {"SphericalHarmonics", TESK_PLUGIN_DIR},
    {"BRDFSSS2", TESK_PLUGIN_DIR},
};

std::string storedPath(const Library& lib, const char* kind) {
  return std::string(TESK_SOURCE_DIR) + "/tools/paramdump/tests/listings/" + lib.name + "." + kind + ".txt";
}

bool writing() { return std::getenv("TESK_WRITE_LISTINGS") != nullptr; }

// Compares with the stored text, or stores it when asked to.
void compareWithStored(const Library& lib, const char* kind, const std::string& text) {
  const std::string path = storedPath(lib, kind);
  if (writing()) {
    std::ofstream(path, std::ios::binary) << text;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "no stored listing " << path;
  std::stringstream stored;
  stored << in.rdbuf();
  EXPECT_EQ(text, stored.str()) << path;
}

// paramdump -list, then paramdump <class> for each class it listed.
std::string printedListing(const Library& lib) {
  PluginFolder folder{std::string(lib.folder) + "/tesk_" + lib.name + ".so"};
  RunResult list = runParamdump({"-plugindir", folder.path, "-list"});
  std::string text = list.out;
  std::istringstream lines(list.out);
  for (std::string line; std::getline(lines, line);) {
    const std::string prefix = "Plugin: '";
    if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + 1) continue;
    text += runParamdump({"-plugindir", folder.path, line.substr(prefix.size(), line.size() - prefix.size() - 1)}).out;
  }
  return text;
}

std::string quoted(const char* s) { return s ? "\"" + std::string(s) + "\"" : "null"; }

std::string numbers(const float* v, int n) {
  std::string out;
  char buf[32];
  for (int i = 0; i < n; i++) {
    std::snprintf(buf, sizeof buf, "%s%.9g", i ? " " : "", double(v[i]));
    out += buf;
  }
  return out;
}

// Every field of one description record, on a few lines.
std::string recordText(const TeskParameterDescRecord& r) {
  char head[128];
  std::snprintf(head, sizeof head, "  %s type %d count %d interface %llu hasDefault %d\n", r.name, r.type, r.count,
                static_cast<unsigned long long>(r.interfaceId), int(r.hasDefault));
  char scalars[160];
  std::snprintf(scalars, sizeof scalars, "    int %d float %.9g double %.17g\n", r.intDefault, double(r.floatDefault),
                r.doubleDefault);
  return head + ("    description " + quoted(r.description) + "\n    hint " + quoted(r.uiHint) + "\n") + scalars +
         "    vector " + numbers(r.vectorDefault, 3) + " color " + numbers(r.colorDefault, 3) + " acolor " +
         numbers(r.acolorDefault, 4) + "\n    matrix " + numbers(r.matrixDefault, 9) + "\n    transform " +
         numbers(r.transformDefault, 12) + "\n    string " + quoted(r.stringDefault) + "\n";
}

// The description records of every class of the library, in list order.
std::string recordListing(const Library& lib) {
  const std::string path = std::string(lib.folder) + "/tesk_" + lib.name + ".so";
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return "cannot open " + path + "\n";
  std::string text;
  if (auto getLibDesc = reinterpret_cast<PluginLibDesc* (*)()>(dlsym(handle, "getLibDesc"))) {
    struct Dump : EnumPluginDescCallback {
      std::string* text;
      int onDesc(PluginDesc* desc) override {
        *text += std::string("class ") + desc->getName() + "\n";
        if (const TeskParameterListDesc* params = static_cast<TeskPluginDesc*>(desc)->paramListDesc)
          for (int i = 0; i < params->numParams; i++) *text += recordText(params->params[i]);
        return 1;
      }
    } dump;
    dump.text = &text;
    getLibDesc()->enumPluginDescs(&dump);
  }
  dlclose(handle);
  return text;
}

TEST(ParamListings, EveryClassPrintsAsStored) {
  for (const Library& lib : libraries) {
    SCOPED_TRACE(lib.name);
    compareWithStored(lib, "paramdump", printedListing(lib));
  }
}

TEST(ParamListings, EveryDescriptionRecordAsStored) {
  for (const Library& lib : libraries) {
    SCOPED_TRACE(lib.name);
    compareWithStored(lib, "records", recordListing(lib));
  }
}

}  // namespace
