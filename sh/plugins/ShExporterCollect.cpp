// The bake's collection: each mesh node of the scene into an ShObject in
// world space, sorted by render index.
#include "sh/plugins/ShExporter.h"

#include "framework/StringHashMap.h"
#include "framework/base/TeskPlugin.h"
#include "geometry/staticmesh/MeshInfoInterface.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskNode.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderServices.h"
#include "platform/core/TeskRenderer.h"
#include "sh/ShFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace TUtils {

namespace {

// A null plug-in, or one without the interface, gives null, so addNode can ask a missing geometry
// for its "mesh" and needs only the one test of the answer.
TeskPluginParameter* paramOf(PluginBase* plugin, const char* name) {
  auto* tesk = plugin ? static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN)) : nullptr;
  return tesk ? tesk->getParameter(name) : nullptr;
}

// Every scene plug-in of type "Node" joins the bake.
struct FillShNode final : ScenePluginCallback {
  std::vector<Plugin*> nodes;
  void onPlugin(Plugin* plugin) override {
    PluginDesc* desc = plugin ? plugin->getPluginDesc() : nullptr;
    if (desc && desc->getName() && std::strcmp(desc->getName(), "Node") == 0) nodes.push_back(plugin);
  }
};

}  // namespace

void ShExporter::addNode(Plugin* plugin) {
  const char* name = plugin->getPluginName() ? plugin->getPluginName() : "";
  auto* tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
  TeskNodeInterface* nodePart = tesk ? nodeInterfaceOf(tesk) : nullptr;
  Transform tm = Transform::identity();
  if (TeskPluginParameter* t = paramOf(plugin, "transform")) tm = t->getTransform(0, 0.0);
  TeskPluginParameter* g = paramOf(plugin, "geometry");
  PluginBase* geometry = g ? g->getPlugin(0, 0.0) : nullptr;
  // A geometry that has a "mesh" parameter stands in for another plug-in, and the mesh is taken
  // from that one; if the parameter holds none, geometry turns null and the node is skipped below
  // with the warning.
  if (TeskPluginParameter* mesh = paramOf(geometry, "mesh")) geometry = mesh->getPlugin(0, 0.0);
  auto* source = geometry ? static_cast<MeshInfoInterface*>(geometry->getInterface(EXT_MESH_INFO)) : nullptr;
  MeshInfoTime* mesh = source ? source->getMeshInfo(frameTime) : nullptr;
  if (!mesh) {
    if (progress) progress->warning("%s is not suitable for spherical harmonics baking.\n", name);
    return;
  }
  mesh->compile(progress);
  // The face loop below keeps a face only with valid normal indices, so a mesh without normals
  // gets them here, before its counts and array pointers are read.
  if (!mesh->getFaceNormals() || mesh->getNumNormals() <= 0) mesh->makeFaceNormals();
  ShObject o;
  o.name = name;
  o.perNormal = perNormal != 0;
  TeskContext blank;
  o.renderIndex = nodePart ? nodePart->getRenderID(blank) : 0;
  if (TeskPluginParameter* a = paramOf(plugin, "user_attributes")) {
    UserAttributes attributes;
    attributes.parseAttributes(a->getString(0, 0.0));
    if (const char* id = attributes.find("nodeID")) o.nodeId = int(std::strtol(id, nullptr, 10));
  }
  const int numVertices = mesh->getNumVertices(), numNormals = mesh->getNumNormals(), numFaces = mesh->getNumFaces();
  const Vector* vertices = mesh->getVertices();
  const Vector* normals = mesh->getNormals();
  const int* faces = mesh->getFaces();
  const int* faceNormals = mesh->getFaceNormals();
  const Matrix& m = tm.m;
  for (int i = 0; vertices && i < numVertices; i++) o.vertices.push_back(tm.transformPoint(vertices[i]));
  // Normals go through the cofactor matrix, which keeps them perpendicular under any scale.
  const Vector n0 = crossf(m.f[1], m.f[2]), n1 = crossf(m.f[2], m.f[0]), n2 = crossf(m.f[0], m.f[1]);
  // For a scale of (2, 1, 1) the cofactor rows are (1, 0, 0), (0, 2, 0) and (0, 0, 2): the normal
  // (1, 1, 0) becomes (1, 2, 0) before normalising, still perpendicular to the tangent (1, -1, 0),
  // which the transform makes (2, -1, 0).
  for (int i = 0; normals && i < numNormals; i++)
    o.normals.push_back(normalize(n0 * normals[i].x + n1 * normals[i].y + n2 * normals[i].z));
  // A face whose indices leave the mesh's arrays is left out.
  for (int f = 0; faces && faceNormals && f < numFaces; f++) {
    bool inside = true;
    // The bounds are the copied arrays' sizes, so computeVertexNormals and the face passes can
    // index with these values without testing them again.
    for (int c = 0; c < 3; c++)
      inside &= faces[3 * f + c] >= 0 && faces[3 * f + c] < int(o.vertices.size()) && faceNormals[3 * f + c] >= 0 &&
                faceNormals[3 * f + c] < int(o.normals.size());
    if (!inside) continue;
    o.faces.insert(o.faces.end(), faces + 3 * f, faces + 3 * f + 3);
    o.faceNormals.insert(o.faceNormals.end(), faceNormals + 3 * f, faceNormals + 3 * f + 3);
  }
  // What the bake needs has been copied into o by now; the mesh's array pointers must not be used
  // past this call.
  source->releaseMeshInfo(mesh);
  o.computeVertexNormals();
  o.allocateTransfer(numCoeffs, shModeIsInterreflected(mode));
  objects.push_back(std::move(o));
}

// Mode 0 takes the node alone, the others every node of the scene; false
// (with the warning or error given, and an abort requested) when there is
// nothing to bake.
bool ShExporter::collect() {
  objects.clear();
  target = -1;
  if (mode == shOneObjectOcclusion) {
    if (Plugin* n = dynamic_cast<Plugin*>(node)) addNode(n);
  } else if (TeskSceneAccessor* scene = renderer->getSceneAccessor()) {
    FillShNode fill;
    scene->enumPlugins(fill);
    for (Plugin* n : fill.nodes) addNode(n);
  }
  // Mode 0 with no node set passes on, so that the target test below reports the unset parameter
  // as an error; every other empty collection ends here with a warning.
  if (objects.empty() && !(mode == shOneObjectOcclusion && !node)) {
    if (progress) {
      progress->warning("There are no suitable objects for spherical harmonics baking.\n");
      progress->setAbort(1);
    }
    return false;
  }
  // The binary search of findObject relies on this order, and target is an index into the table,
  // so the sort has to come before the name search.
  std::sort(objects.begin(), objects.end(),
            [](const ShObject& a, const ShObject& b) { return a.renderIndex < b.renderIndex; });
  for (size_t i = 0; i < objects.size() && target < 0; i++)
    if (nodeName == objects[i].name) target = int(i);
  if (shModeIsOneObject(mode) && target < 0) {
    fail(node ? "no node to bake (\"" + nodeName + "\" is none of the collected meshes)"
              : std::string("no node to bake (the parameter \"node\" is unset)"));
    return false;
  }
  return true;
}

// Lower-bound search: with render indices 2, 5, 9, a search for 5 ends at lo = 1 and answers 1,
// while one for 6 ends at lo = 2, finds 9 there and answers -1. Of equal indices the first is
// answered.
int ShExporter::findObject(int renderIndex) const {
  size_t lo = 0, hi = objects.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (objects[mid].renderIndex < renderIndex) lo = mid + 1;
    else hi = mid;
  }
  return lo < objects.size() && objects[lo].renderIndex == renderIndex ? int(lo) : -1;
}

}  // namespace TUtils
