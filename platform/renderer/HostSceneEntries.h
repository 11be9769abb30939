// The render-loop plug-ins of a scene file's host nodes ("host_nodes", as
// the host scene reads them): for each node that carries a mesh and is not
// hidden for rendering, a GeomStaticMesh of its OBJ file ("<node>@mesh",
// with the node's "material_ids" as its face material ids)
// and a Node named as the host node, with the node's "material" (a
// plug-in reference of the file), its G-buffer id as the object id and its
// world transform at time 0; then one HostScene ("hostScene") that holds
// the host scene and gives the host nodes the loop's node ids. The entries
// are appended to the scene's plug-in list before any plug-in is made.
#pragma once
#include <nlohmann/json.hpp>

#include <string>

namespace TUtils {

// False with the file's problem (one line naming the file and the node).
bool appendHostSceneEntries(const std::string& path, nlohmann::json& plugins, std::string& error);

}  // namespace TUtils
