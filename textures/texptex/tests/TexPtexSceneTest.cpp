// "obj" on a TexPtex in a scene file: the OBJ's polygons as origFaces and
// origFacesDegree, and the same triangles a GeomStaticMesh gets from it, so
// that render triangles and Ptex faces match.
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/renderer/SceneFile.h"
#include "platform/testing/TempFolder.h"
#include "tools/paramdump/PluginManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace TUtils;

namespace {

// A parameter the plugin does not have gives an empty list and no failure of its own, so a missing
// name shows up below as a mismatch with the expected numbers.
std::vector<int> ints(Plugin* p, const char* name) {
  TeskPluginParameter* param = static_cast<TeskPluginInterface*>(p->getInterface(EXT_TESK_PLUGIN))->getParameter(name);
  std::vector<int> out;
  if (!param) return out;
  for (int i = 0; i < param->getCount(); i++) out.push_back(param->getInt(i));
  return out;
}

TEST(TexPtexScene, AnObjGivesThePolygonsAndTheMeshsTriangles) {
  DefaultPluginManager* manager = new DefaultPluginManager;
  loadPluginLibraries(manager, TESK_PLUGIN_DIR, "/tesk_*.so", nullptr, nullptr);
  TempFolder dir;
  // A quad, a triangle and a pentagon.
  const std::string obj = dir.write("mixed.obj",
                                    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 3 0 0\nv 3.5 1 0\nv 2.5 2 0\nv 1.5 1 0\n"
                                    "f 1 2 3 4\nf 2 5 3\nf 5 6 7 8 9\n");
  const std::string path = dir.write("scene.json", "{\"plugins\": [{\"type\": \"TexPtex\", \"name\": \"tex\", \"obj\": \"" +
                                                       obj + "\"}, {\"type\": \"GeomStaticMesh\", \"name\": \"mesh\", "
                                                             "\"obj\": \"" + obj + "\"}]}");
  {
    // This scene ends with its block, before the second file is loaded and before the manager is
    // released.
    Scene scene;
    std::string error;
    ASSERT_TRUE(loadScene(path, *manager, scene, error)) << error;
    Plugin* tex = scene.find("tex");
    EXPECT_EQ(ints(tex, "origFacesDegree"), (std::vector<int>{4, 3, 5}));
    // OBJ counts vertices from 1 and these lists from 0, so the face 2 5 3 arrives as 1, 4, 2. The
    // corners of the polygons follow one another without a separator; only the degrees 4, 3, 5
    // tell where one ends.
    EXPECT_EQ(ints(tex, "origFaces"), (std::vector<int>{0, 1, 2, 3, 1, 4, 2, 4, 5, 6, 7, 8}));
    // A polygon is cut as a fan from its first corner, n corners giving n - 2 triangles: the
    // pentagon 4 5 6 7 8 becomes 4 5 6, 4 6 7 and 4 7 8. In all 2 + 1 + 3 triangles, 18 indices.
    EXPECT_EQ(ints(tex, "faces"), (std::vector<int>{0, 1, 2, 0, 2, 3, 1, 4, 2, 4, 5, 6, 4, 6, 7, 4, 7, 8}));
    // The check above has pinned the texture's list, so two empty lists cannot pass here.
    EXPECT_EQ(ints(tex, "faces"), ints(scene.find("mesh"), "faces"));
  }
  // Lists given twice are refused, naming the parameter.
  const std::string twice = dir.write("twice.json", "{\"plugins\": [{\"type\": \"TexPtex\", \"name\": \"tex\", \"obj\": \"" +
                                                        obj + "\", \"params\": {\"origFaces\": [0, 1, 2]}}]}");
  Scene scene;
  std::string error;
  EXPECT_FALSE(loadScene(twice, *manager, scene, error));
  EXPECT_NE(error.find("plugin \"tex\", parameter \"origFaces\": given both"), std::string::npos) << error;
  // The scene is a local that lives past the release of the manager on the next line, so it is
  // emptied by hand first.
  scene.clear();
  manager->release();
}

}  // namespace
