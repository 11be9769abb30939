// The host layers of scripts/check-layers on small planted trees: the host
// stand-in sees only framework/base/ and platform/core/ of the system (with
// the image files, and the shared BRDFs for the test library), and
// one host library's folder includes nothing of another's.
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

}  // namespace
