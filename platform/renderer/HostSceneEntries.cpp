#include "platform/renderer/HostSceneEntries.h"

#include "platform/host/HostSceneFile.h"
#include "platform/renderer/SceneHostLibraries.h"

#include <fstream>

namespace TUtils {

namespace {

// The host's matrix as the scene file's transform (its rows the columns).
nlohmann::json transformJson(const Matrix3& m) {
  nlohmann::json rows = nlohmann::json::array();
  for (int r = 0; r < 3; r++) rows.push_back({m.GetRow(r).x, m.GetRow(r).y, m.GetRow(r).z});
  const Point3 t = m.GetTrans();
  return {{"matrix", rows}, {"offset", {t.x, t.y, t.z}}};
}

}  // namespace

bool appendHostSceneEntries(const std::string& path, nlohmann::json& plugins, std::string& error) {
  ::HostScene scene;
  SceneObjectMaker maker;
  if (!loadHostScene(path, scene, nullptr, error, &maker)) return false;
  std::ifstream in(path);
  const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  nlohmann::json nodeRefs = nlohmann::json::array();
  for (HostSceneNode* n : scene.meshNodes()) {
    if (n->IsNodeHidden(TRUE)) continue;
    nlohmann::json source;
    for (const nlohmann::json& e : doc["host_nodes"])
      if (e.value("name", "") == n->name) source = e;
    nlohmann::json params = {{"object_id", n->GetGBufID()}};
    if (source.contains("object")) {
      // A host object renders through its TRenderObject part, whose
      // primitives are in world space already.
      const std::string geometry = n->name + "@host";
      plugins.push_back({{"type", "HostGeometry"}, {"name", geometry}, {"params", {{"node", n->name}}}});
      params["geometry"] = "@" + geometry;
    } else {
      const std::string mesh = n->name + "@mesh";
      nlohmann::json entry = {{"type", "GeomStaticMesh"}, {"name", mesh}, {"obj", source.value("obj", "")}};
      // The host mesh's face material ids (the host scene checked them) are the render's too.
      if (source.contains("material_ids")) entry["params"] = {{"face_mtlIDs", source["material_ids"]}};
      plugins.push_back(entry);
      params["geometry"] = "@" + mesh;
      params["transform"] = transformJson(n->GetObjTMAfterWSM(0));
    }
    if (source.contains("material")) params["material"] = source["material"];
    plugins.push_back({{"type", "Node"}, {"name", n->name}, {"params", params}});
    nodeRefs.push_back("@" + n->name);
  }
  plugins.push_back({{"type", "HostScene"}, {"name", "hostScene"}, {"params", {{"file", path}, {"nodes", nodeRefs}}}});
  return true;
}

}  // namespace TUtils
