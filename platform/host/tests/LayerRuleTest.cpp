// The layers of scripts/check-layers on small planted trees: the host
// stand-in sees only framework/base/ and platform/core/ of the system (with
// the image files, and the shared BRDFs for the test library), and
// one host library's folder includes nothing of another's; the core sees
// nothing above framework/base/, nothing outside apps/ includes the
// programs, and the render engine of platform/renderer/ is included only by
// the programs, the test helpers and the tests, benchmarks and fuzz targets,
// and linked by no plug-in library.
#include "platform/host/tests/HostTestSupport.h"
#include "platform/testing/TempFolder.h"

#include <filesystem>

namespace {

struct Tree : TUtils::TempFolder {
  void add(const std::string& rel, const std::string& text) {
    std::filesystem::create_directories((path / rel).parent_path());
    write(rel, text);
  }
  Tree() {
    add("platform/host/liba/CMakeLists.txt", "tesk_add_host_plugin(liba2011 SOURCES A.cpp)\n");
    add("platform/host/liba/A.h", "#pragma once\n");
    add("platform/host/libb/CMakeLists.txt", "tesk_add_host_plugin(libb2011 TEST SOURCES B.cpp)\n");
    add("platform/host/libb/B.cpp", "#include \"platform/host/sdk/X.h\"\n#include \"framework/base/Table.h\"\n");
    add("platform/host/tests/T.cpp", "#include \"platform/host/liba/A.h\"\n#include \"platform/testing/TempFolder.h\"\n");
    // The image files for the whole stand-in; the shared BRDFs for the test library.
    add("platform/host/sdk/Image.cpp", "#include \"platform/imagefile/ImageFile.h\"\n");
    add("platform/host/testplugins/t/CMakeLists.txt", "tesk_add_host_plugin(t2011 TEST SOURCES T.cpp)\n");
    add("platform/host/testplugins/t/T.cpp", "#include \"shading/brdflib/DiffuseBRDF.h\"\n");
  }
  int check(std::string& out) {
    int status = 0;
    out = runCommand("bash " + std::string(TESK_SOURCE_DIR) + "/scripts/check-layers " + path.string(), status);
    return status;
  }
};

// One include planted into a tree, and the line the check must refuse it with.
struct PlantedInclude {
  const char* label;
  const char* file;
  const char* include;  // Embree's headers are included in angle brackets, the system's in quotes
  const char* says;
};

// The tree of plantAllowed passes the check; with each case's include added
// it fails, refusing that include once and nothing else.
template <class Plant, size_t n>
void expectEachRefusedOnce(const Plant& plantAllowed, const PlantedInclude (&cases)[n]) {
  std::string out;
  {
    Tree clean;
    plantAllowed(clean);
    EXPECT_EQ(clean.check(out), 0) << out;
  }
  for (const PlantedInclude& c : cases) {
    SCOPED_TRACE(c.label);
    Tree tree;
    plantAllowed(tree);
    const bool angled = std::string(c.include).rfind("embree", 0) == 0;
    tree.add(c.file, std::string("#include ") + (angled ? "<" : "\"") + c.include + (angled ? ">" : "\"") + "\n");
    EXPECT_NE(tree.check(out), 0) << out;
    const std::string line = std::string(c.file) + ": includes \"" + c.include + "\" (" + c.says;
    EXPECT_NE(out.find(line), std::string::npos) << out;
    size_t refusals = 0;
    for (size_t at = out.find(": includes \""); at != std::string::npos; at = out.find(": includes \"", at + 1)) ++refusals;
    EXPECT_EQ(refusals, 1u) << out;
  }
}

TEST(HostLayers, PlantedIncludesFailTheCheck) {
  std::string out;
  {
    Tree clean;
    EXPECT_EQ(clean.check(out), 0) << out;
  }
  struct Case {
    const char* label;
    const char* file;
    const char* include;
    const char* says;
  } cases[] = {
      {"across host libraries", "platform/host/libb/B2.cpp", "platform/host/liba/A.h",
       "plug-in library platform/host/libb reaches into plug-in library platform/host/liba"},
      {"host stand-in above the framework base", "platform/host/sdk/Y.cpp", "framework/ParamBlock.h",
       "the host stand-in sees only framework/base and platform/core"},
      {"host stand-in into a subsystem", "platform/host/Z.cpp", "tools/paramdump/PluginManager.h",
       "the host stand-in sees only framework/base and platform/core"},
      {"host stand-in into the render loop", "platform/host/trender/R.cpp", "platform/renderer/RenderContext.h",
       "the host stand-in sees only framework/base and platform/core"},
      {"shared BRDFs outside the test library", "platform/host/sdk/B.cpp", "shading/brdflib/DiffuseBRDF.h",
       "the host stand-in sees only framework/base and platform/core"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Tree tree;
    tree.add(c.file, std::string("#include \"") + c.include + "\"\n");
    EXPECT_NE(tree.check(out), 0) << out;
    EXPECT_NE(out.find(std::string(c.file) + ": includes \"" + c.include + "\" (" + c.says), std::string::npos) << out;
  }
}

TEST(ProgramLayers, PlantedIncludesFailTheCheck) {
  // What the top floor and the core may include, and what may include them.
  const auto plantAllowed = [](Tree& tree) {
    tree.add("apps/tesk-render/R.cpp", "#include \"platform/core/C.h\"\n#include \"tools/paramdump/PluginManager.h\"\n");
    tree.add("apps/texprobe/P.cpp", "#include \"apps/tesk-render/R.h\"\n");
    tree.add("apps/tesk-render/tests/T.cpp", "#include \"apps/tesk-render/R.h\"\n");
    tree.add("apps/tesk-render/bench/B.cpp", "#include \"apps/tesk-render/bench/P.h\"\n");
    tree.add("platform/core/C.cpp", "#include \"platform/core/C.h\"\n#include \"framework/base/Table.h\"\n");
    tree.add("platform/core/tests/CT.cpp", "#include \"platform/testing/TempFolder.h\"\n");
  };
  const PlantedInclude cases[] = {
      {"core into the programs", "platform/core/A.cpp", "apps/tesk-render/RenderLoop.h",
       "the core sees only framework/base of the system"},
      {"core into a subsystem", "platform/core/B.cpp", "geometry/staticmesh/StaticDMesh.h",
       "the core sees only framework/base of the system"},
      {"core into the test helpers", "platform/core/T.cpp", "platform/testing/TempFolder.h",
       "the core sees only framework/base of the system"},
      {"core above the framework base", "platform/core/F.cpp", "framework/ParamBlock.h",
       "the core sees only framework/base of the framework"},
      {"framework into the programs", "framework/W.cpp", "apps/tesk-render/SceneFile.h",
       "the framework sits below every subsystem"},
      {"subsystem into the programs", "geometry/g/G.cpp", "apps/tesk-render/R.h",
       "nothing outside apps/ includes the programs"},
      {"tool into a program", "tools/t/T.cpp", "apps/texprobe/P.h",
       "nothing outside apps/ includes the programs"},
      {"shared platform library into the programs", "platform/imagefile/I.cpp", "apps/tesk-render/R.h",
       "nothing outside apps/ includes the programs"},
      {"a subsystem's test into the programs", "geometry/g/tests/T.cpp", "apps/tesk-render/R.h",
       "nothing outside apps/ includes the programs"},
      {"a benchmark into a program's benchmark", "geometry/g/bench/B.cpp", "apps/tesk-render/bench/P.h",
       "nothing outside apps/ includes the programs"},
      {"a fuzz target into the programs", "textures/t/fuzz/F.cpp", "apps/tesk-render/R.h",
       "nothing outside apps/ includes the programs"},
      {"the test helpers into the programs", "platform/testing/S.h", "apps/tesk-render/R.h",
       "nothing outside apps/ includes the programs"},
      {"the engine into the programs", "platform/renderer/E.cpp", "apps/tesk-render/R.h",
       "nothing outside apps/ includes the programs"},
  };
  expectEachRefusedOnce(plantAllowed, cases);
}

TEST(RendererLayers, PlantedIncludesFailTheCheck) {
  // The engine above the plug-in framework and the core's interfaces, below
  // the programs: what it may include, and who may include or link it.
  const auto plantAllowed = [](Tree& tree) {
    tree.add("platform/renderer/E.cpp",
             "#include \"platform/renderer/E.h\"\n#include \"platform/core/C.h\"\n#include \"framework/ParamBlock.h\"\n"
             "#include \"raycast/kit/K.h\"\n#include \"tools/paramdump/PluginManager.h\"\n#include <embree3/rtcore.h>\n");
    tree.add("platform/renderer/tests/ET.cpp", "#include \"platform/renderer/E.h\"\n");
    tree.add("apps/tesk-render/M.cpp", "#include \"platform/renderer/E.h\"\n");
    tree.add("geometry/g/CMakeLists.txt", "tesk_add_plugin(G SOURCES G.cpp LIBS tesk_meshio)\n");
    tree.add("geometry/g/tests/CMakeLists.txt", "tesk_add_test(g_tests SOURCES T.cpp LIBS tesk_renderloop)\n");
    tree.add("geometry/g/tests/T.cpp", "#include \"platform/renderer/E.h\"\n#include <embree3/rtcore.h>\n");
    tree.add("geometry/g/bench/B.cpp", "#include \"platform/renderer/E.h\"\n");
    tree.add("textures/t/fuzz/F.cpp", "#include \"platform/renderer/E.h\"\n");
    tree.add("platform/testing/S.h", "#include \"platform/renderer/E.h\"\n");
  };
  const char* floor = "the render engine sits above the plug-in libraries and below the programs";
  const PlantedInclude cases[] = {
      {"plug-in library into the engine", "geometry/g/G.cpp", "platform/renderer/E.h", floor},
      {"kit library into the engine", "raycast/kit/K.cpp", "platform/renderer/E.h", floor},
      {"tool into the engine", "tools/t/T.cpp", "platform/renderer/E.h", floor},
      {"shared platform library into the engine", "platform/imagefile/I.cpp", "platform/renderer/E.h", floor},
      {"framework into the engine", "framework/W.cpp", "platform/renderer/E.h", "the framework sits below every subsystem"},
      {"core into the engine", "platform/core/A.cpp", "platform/renderer/E.h",
       "the core sees only framework/base of the system"},
      {"Embree outside the engine and the tests", "geometry/g/G.cpp", "embree3/rtcore.h",
       "only the stand-in core's programs, tests and benchmarks use Embree"},
  };
  expectEachRefusedOnce(plantAllowed, cases);

  // A plug-in library that links the engine, deliverable or test.
  const struct {
    const char* label;
    const char* cmake;
    const char* says;
  } links[] = {
      {"plug-in library", "tesk_add_plugin(G SOURCES G.cpp LIBS tesk_meshio tesk_renderloop)\n",
       "geometry/g/CMakeLists.txt: plug-in library G links the render engine"},
      {"test plug-in on two lines", "tesk_add_plugin(GT TEST SOURCES G.cpp\n  LIBS tesk_scene)\n",
       "geometry/g/CMakeLists.txt: plug-in library GT links the render engine"},
      {"host plug-in library", "tesk_add_host_plugin(g2011 SOURCES G.cpp LIBS tesk_scene)\n",
       "geometry/g/CMakeLists.txt: plug-in library g2011 links the render engine"},
  };
  std::string out;
  for (const auto& l : links) {
    SCOPED_TRACE(l.label);
    Tree tree;
    plantAllowed(tree);
    tree.add("geometry/g/CMakeLists.txt", l.cmake);
    EXPECT_NE(tree.check(out), 0) << out;
    EXPECT_NE(out.find(l.says), std::string::npos) << out;
  }
}

}  // namespace
