// The layers of scripts/check-layers on small planted trees: the host
// stand-in sees only framework/base/ and platform/core/ of the system (with
// the image files, and the shared BRDFs for the test library), and
// one host library's folder includes nothing of another's; the core sees
// nothing above framework/base/, and nothing below apps/ but the tests,
// benchmarks and fuzz targets includes the programs.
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
      {"host stand-in into the render loop", "platform/host/trender/R.cpp", "apps/tesk-render/RenderContext.h",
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
    tree.add("geometry/g/tests/T.cpp", "#include \"apps/tesk-render/R.h\"\n");
    tree.add("geometry/g/bench/B.cpp", "#include \"apps/tesk-render/bench/P.h\"\n");
    tree.add("apps/tesk-render/fuzz/F.cpp", "#include \"apps/tesk-render/R.h\"\n");
    tree.add("textures/t/fuzz/F.cpp", "#include \"apps/tesk-render/R.h\"\n");
    tree.add("platform/testing/S.h", "#include \"apps/tesk-render/R.h\"\n");
    tree.add("platform/core/C.cpp", "#include \"platform/core/C.h\"\n#include \"framework/base/Table.h\"\n");
    tree.add("platform/core/tests/CT.cpp", "#include \"platform/testing/TempFolder.h\"\n");
  };
  std::string out;
  {
    Tree clean;
    plantAllowed(clean);
    EXPECT_EQ(clean.check(out), 0) << out;
  }
  struct Case {
    const char* label;
    const char* file;
    const char* include;
    const char* says;
  } cases[] = {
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
      {"subsystem into the programs", "geometry/g/G.cpp", "apps/tesk-render/SceneFile.h",
       "nothing below apps/ includes the programs"},
      {"tool into a program", "tools/t/T.cpp", "apps/texprobe/TexProbe.h",
       "nothing below apps/ includes the programs"},
      {"shared platform library into the programs", "platform/imagefile/I.cpp", "apps/tesk-render/ChannelImages.h",
       "nothing below apps/ includes the programs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Tree tree;
    plantAllowed(tree);
    tree.add(c.file, std::string("#include \"") + c.include + "\"\n");
    EXPECT_NE(tree.check(out), 0) << out;
    const std::string line = std::string(c.file) + ": includes \"" + c.include + "\" (" + c.says;
    EXPECT_NE(out.find(line), std::string::npos) << out;
    // The planted include is refused once, and nothing else is.
    size_t refusals = 0;
    for (size_t at = out.find(": includes \""); at != std::string::npos; at = out.find(": includes \"", at + 1)) ++refusals;
    EXPECT_EQ(refusals, 1u) << out;
  }
}

}  // namespace
