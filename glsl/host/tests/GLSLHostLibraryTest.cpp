// teskglsl2011.so as the host sees it: loaded by the host's loader, its
// classes listed, fresh objects dumped, tweaks set, saved and loaded back
// through hostprobe.
#include "glsl/host/tests/GLSLHostTestSupport.h"
#include "platform/host/HostObjectFile.h"
#include "platform/testing/FileBytes.h"
#include "platform/testing/TempFolder.h"

#include <dlfcn.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include <set>
#include <sstream>

namespace {

// Checks the class list three ways: through the host's registry, through the library's exported
// functions, and through hostprobe in a process of its own.
TEST(GLSLHostLibrary, OffersItsTwoClasses) {
  HostClassRegistry& classes = glslHostLibrary().registry();
  struct Want {
    const char* name;
    SClass_ID super;
    Class_ID id;
  } want[] = {{"TeskGLSLTex", TEXMAP_CLASS_ID, Class_ID(0x255b6d8c, 0x327d6190)},
              {"TeskGLSLMtl", MATERIAL_CLASS_ID, Class_ID(0x3eaa4843, 0x75570b30)}};
  for (const Want& w : want) {
    SCOPED_TRACE(w.name);
    const HostClass* c = classes.find(w.name);
    // Fatal, unlike the checks after it, because they dereference the class.
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->desc->SuperClassID(), w.super);
    EXPECT_EQ(c->desc->ClassID(), w.id);
    ASSERT_NE(c->desc->Category(), nullptr);
    EXPECT_STREQ(c->desc->Category(), "");
    EXPECT_STREQ(c->desc->InternalName(), w.name);
    EXPECT_EQ(c->desc->IsPublic(), 1);
    EXPECT_NE(c->desc->HInstance(), nullptr);
    EXPECT_EQ(c->desc->NumParamBlockDescs(), 3);
  }

  // RTLD_NOLOAD yields a handle only if the library is already resident, so the glslHostLibrary()
  // call above must come first. The exports are then read from that same loaded copy, and dlclose
  // gives back just this extra reference.
  void* lib = dlopen(kGLSLHostLibrary.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr);
  auto classDesc = reinterpret_cast<ClassDesc* (*)(int)>(dlsym(lib, "LibClassDesc"));
  auto description = reinterpret_cast<const char* (*)()>(dlsym(lib, "LibDescription"));
  auto version = reinterpret_cast<ULONG (*)()>(dlsym(lib, "LibVersion"));
  ASSERT_TRUE(classDesc && description && version);
  // Valid indices are 0 and 1; the indices just past either end must answer null instead of
  // reading outside the list.
  EXPECT_EQ(classDesc(2), nullptr);
  EXPECT_EQ(classDesc(-1), nullptr);
  EXPECT_STREQ(description(), "TeskGLSL plugin");
  EXPECT_EQ(version(), 0x32642200u);
  dlclose(lib);

  int status = 0;
  const std::string list = runHostprobe("-list", status);
  EXPECT_EQ(status, 0) << list;
  EXPECT_NE(list.find("TeskGLSLTex"), std::string::npos) << list;
  EXPECT_NE(list.find("TeskGLSLMtl"), std::string::npos) << list;
}

// Uses a plug-in manager of its own, so the refused library cannot disturb the registry that the
// other tests share. The log is compared whole, so an additional line would fail too, and the
// registry must hold no class left over from the refused attempt.
TEST(GLSLHostLibrary, AFailingShaderMachineRefusesTheLibrary) {
  HostPluginManager m;
  std::ostringstream log;
  const std::string path = std::string(GLSL_HOST_VMFAIL_DIR) + "/teskglsl2011_vmfail.so";
  EXPECT_FALSE(m.loadLibrary(path, log));
  EXPECT_EQ(log.str(), path + ": not loaded: the library refused to attach\n");
  EXPECT_EQ(m.registry().find("TeskGLSLTex"), nullptr);
}

// Checks each class's main block twice: its defaults as text in hostprobe's dump, then its ranges
// and control ids on an object made in process.
TEST(GLSLHostLibrary, MainBlocksHoldTheirDefaultsRangesAndControls) {
  struct Case {
    const char* cls;
    int firstControl, controls;
    // Each entry is searched for as a substring of the dump. The entries ending in a newline pin
    // the whole value: without it, "float = 1" would also accept 1.44.
    std::vector<std::string> lines;
  } cases[] = {
      {"TeskGLSLTex", 10000, 12,
       {"0 \"shader_file\" filename = \"\"", "1 \"material\" mtl = none", "2 \"shader_node\" int = 0",
        "4 \"refraction ior\" float = 1.44", "5 \"incident ior\" float = 1\n", "6 \"max ray depth\" int = 5",
        "3 \"animation time\" float = 0\n", "7 \"show preview\" bool = true", "8 \"clamp shader result\" bool = false",
        "9 \"clamping limit\" float = 1\n", "11 \"time limit\" int = 1000", "(11 parameters)"}},
      {"TeskGLSLMtl", 10012, 13,
       {"10 \"viewport color\" rgba = ", "4 \"refraction ior\" float = 1.44", "11 \"time limit\" int = 1000",
        "(12 parameters)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    int status = 0;
    const std::string dump = runHostprobe(std::string(c.cls) + " -dump", status);
    ASSERT_EQ(status, 0) << dump;
    for (const std::string& line : c.lines) EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;

    const HostClass* cls = glslHostLibrary().registry().find(c.cls);
    ASSERT_NE(cls, nullptr);
    Animatable* made = cls->desc->Create(FALSE);
    ASSERT_NE(made, nullptr);
    auto* obj = static_cast<ReferenceTarget*>(made);
    IParamBlock2* b = obj->GetParamBlock(0);
    ASSERT_NE(b, nullptr);
    // Each row writes a value outside the parameter's range and expects the nearest end back, for
    // instance 0.5 becomes 1 for the refraction ior. The clamping limit has two rows, one for each
    // end.
    struct Clamp {
      ParamID id;
      float set, want;
    } clamps[] = {{glsl_refraction_ior, 0.5f, 1.0f}, {glsl_incident_ior, 5.0f, 4.0f}, {glsl_clamping_limit, -1.0f, 0.0f},
                  {glsl_clamping_limit, 2000.0f, 1000.0f}};
    for (const Clamp& k : clamps) {
      b->SetValue(k.id, 0, k.set);
      EXPECT_FLOAT_EQ(b->GetFloat(k.id), k.want) << k.id;
    }
    // Spinners stop at their range ends.
    b->SetValue(glsl_max_ray_depth, 0, 151);
    EXPECT_EQ(b->GetInt(glsl_max_ray_depth), 150);
    b->SetValue(glsl_max_ray_depth, 0, -1);
    EXPECT_EQ(b->GetInt(glsl_max_ray_depth), 0);

    // The rollout's generated controls: a run of ids of its own, each once.
    std::multiset<int> ids;
    ParamBlockDesc2* desc = b->GetDesc();
    for (int i = 0; i < desc->Count(); i++)
      for (int id : desc->paramDef(i).ctrlIDs)
        if (id >= 10000) ids.insert(id);
    ASSERT_EQ(int(ids.size()), c.controls);
    EXPECT_EQ(*ids.begin(), c.firstControl);
    // Count, first, last and uniqueness together prove a run without gaps: 12 distinct ids from
    // 10000 to 10011 leave none out. The material's run starts at 10012, right after the map's.
    EXPECT_EQ(*ids.rbegin(), c.firstControl + c.controls - 1);
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), ids.size());
    EXPECT_EQ(desc->GetParamDef(glsl_material)->ctrlIDs, std::vector<int>{9002});
    obj->DeleteMe();
  }
}

// A shader file is outside input: hostprobe's evaluation of each file of
// the engine's tests/data/ ends as for a shader that does not compile, with
// exactly one message naming the file (the sanitizers of the test build
// watching the engine and the machine's heap).
TEST(GLSLHostLibrary, EvaluatingAnUntrustedShaderEndsWithOneMessageNamingIt) {
  TUtils::TempFolder dir;
  const std::string data = std::string(TESK_SOURCE_DIR) + "/glsl/host/engine/tests/data/";
  const std::string broken = dir.write("broken.frag", "void main() { gl_FragColor = vec4(undefinedThing); }\n");
  // The time limit of 50 ms passed to every run is what the endless shader's message quotes, so
  // the two must change together.
  const struct {
    std::string file;
    int messages;      // lines naming the file
    const char* says;  // in the output
  } cases[] = {
      {broken, 0, "'undefinedThing' : undeclared identifier"},  // the yardstick of bad input
      {data + "forged.pfrag", 1, "a sampler value the engine did not hand out"},
      {data + "shortrecord.pfrag", 1, "a light result struct holds 20 bytes"},
      {data + "endless.frag", 1, "Shader execution timed out. (time limit 50 ms)"},
      {data + "mistyped.frag", 1, "uniform \"refracted_ior\" must be a float"},
      {data + "texcoord1.frag", 0, ""},  // legal: it shades
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Starts at a failing value, so the check for 0 cannot pass on a status that was never
    // written.
    int status = -1;
    const std::string out = runHostprobe("TeskGLSLTex -set shader_file=" + c.file + " -set 'time limit=50' -eval 8x8 " +
                                             dir.file("eval.exr"),
                                         status);
    EXPECT_EQ(status, 0) << out;
    int named = 0;
    // Counts every occurrence of the path in the output, so a message logged once per pixel of the
    // 8x8 evaluation would show as a higher number.
    for (size_t at = out.find(c.file); at != std::string::npos; at = out.find(c.file, at + 1)) ++named;
    EXPECT_EQ(named, c.messages) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    EXPECT_EQ(out.find("ERROR: AddressSanitizer"), std::string::npos) << out;
  }
}

// Sets two tweaks, saves and dumps in one hostprobe run, then loads and dumps in a second. The
// last part damages the saved bytes and loads them in process.
TEST(GLSLHostLibrary, TweaksAreSavedAndLoadedBack) {
  TUtils::TempFolder dir;
  const std::string file = dir.file("tex.thost");
  int status = 0;
  const std::string saved = runHostprobe("TeskGLSLTex -set shader_file=" + kTweaksShader +
                                         " -set tweak_fvec_0[0]=0.125 -set tweak_ivec_1[0]=9 -save " + file + " -dump",
                                         status);
  ASSERT_EQ(status, 0) << saved;
  EXPECT_NE(saved.find("\"TeskGLSLTex GLSL tweaks\""), std::string::npos) << saved;
  // The search text stops after the first element because only element 0 was set; the other
  // elements are left unchecked here.
  EXPECT_NE(saved.find("503 \"tweak_fvec_0\" float[] = [0.125"), std::string::npos) << saved;
  EXPECT_NE(saved.find("512 \"tweak_ivec_1\" int[] = [9"), std::string::npos) << saved;
  // The colour tweak keeps the shader's default.
  EXPECT_NE(saved.find("534 \"tweak_color_3\" rgba = 0.25,0.5,0.75"), std::string::npos) << saved;
  const std::string loaded = runHostprobe("-load " + file + " -dump", status);
  ASSERT_EQ(status, 0) << loaded;
  // The second run is given no -set, so equal dumps mean that every value shown came from the
  // file.
  EXPECT_EQ(loaded, saved);

  // A saved file whose tweak-block count is beyond what it holds is refused whole.
  std::string why;
  std::vector<unsigned char> bytes;
  {
    const HostClass* cls = glslHostLibrary().registry().find("TeskGLSLTex");
    const std::string read = TUtils::readFileBytes(file);
    bytes.assign(read.begin(), read.end());
    ASSERT_NE(cls, nullptr);
  }
  // Three little-endian 32-bit numbers as the save wrote them, the middle one being the count of
  // 1. They serve as a search pattern, so a change to the saved layout stops the test at the
  // assertion below instead of patching the wrong bytes.
  const unsigned char data[] = {2, 0, 0, 0, 1, 0, 0, 0, 0xff, 0xff, 0xff, 0xff};
  auto at = std::search(bytes.begin(), bytes.end(), std::begin(data), std::end(data));
  ASSERT_NE(at, bytes.end());
  // Rewrites only bytes 4 to 7, from 1 to 0x7fffffff (2147483647), the largest positive signed
  // 32-bit count. The sizes around it stay as saved, so the count alone is wrong.
  at[7] = 0x7f, at[6] = at[5] = at[4] = 0xff;
  ReferenceTarget* root = loadObjectBytes(bytes, "huge.thost", glslHostLibrary().registry(), why);
  // No partly loaded object may come back: the result is null and the reason is reported through
  // why.
  EXPECT_EQ(root, nullptr);
  EXPECT_NE(why.find("does not load from its data"), std::string::npos) << why;
}

}  // namespace
