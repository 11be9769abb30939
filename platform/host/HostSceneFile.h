// The host scene of a scene file: its "host_nodes" list, each node an
// object of "name" (required, unique), "parent" (a node of the list),
// "group" (true: a group head, whose children are its members), "hidden",
// "render_hidden", "object_id" (the G-buffer id), "wire_color" ([r, g, b]
// in 0..255), "target" (a node), "material" ("@name" of a HostMtl plug-in
// of the file, made from its "class" and "set" through the loaded host
// libraries), "material_ids" (a material index per triangle, for mtlNum),
// "obj" (a Wavefront file beside the scene: a polygon object
// with "poly": true, else a triangle object with the material indices 0
// and texture coordinates of channel 1) and "transform" (as the renderer's
// {"matrix": three columns, "offset"}, or {"keys": [[tick,
// transform], ...]}). A problem fails the whole file with one line naming
// the file and the node. Main thread.
#pragma once
#include "platform/host/HostScene.h"

#include <ostream>
#include <string>

// One line per node in handle order: name, handle, parent, render id,
// G-buffer id, flags (group, member, hidden, render-hidden), object class.
void printHostScene(HostScene& scene, std::ostream& out);

// Without `classes` the nodes get no host materials (a renderer that shades
// the nodes with its own plug-ins).
bool loadHostScene(const std::string& path, HostScene& scene, const HostClassRegistry* classes, std::string& why);
