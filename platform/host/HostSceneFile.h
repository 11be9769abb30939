// The host scene of a scene file: its "host_nodes" list, each node an
// object of "name" (required, unique), "parent" (a node of the list),
// "group" (true: a group head, whose children are its members), "hidden",
// "render_hidden", "object_id" (the G-buffer id), "wire_color" ([r, g, b]
// in 0..255), "target" (a node), "material" ("@name" of a HostMtl plug-in
// of the file, made from its "class" and "set" through the loaded host
// libraries), "material_ids" (a material index per triangle, for mtlNum),
// "obj" (a Wavefront file beside the scene: a polygon object
// with "poly": true, else a triangle object with the material indices 0
// and texture coordinates of channel 1), "object" (in place of "obj": a
// host object {"library", "class", "set": ["name=value", ...]} of a
// geometric object, helper or light class (a light takes no render id),
// made through the scene's object maker),
// "modifiers" (the node's modifier stack over its object, the top first,
// each {"library", "class", "set", "enabled"}: an IDerivedObject) and
// "transform" (as the renderer's
// {"matrix": three columns, "offset"}, or {"keys": [[tick,
// transform], ...]}). A problem fails the whole file with one line naming
// the file and the node. A top-level "host_effects" list holds the
// scene's render effects, each {"library", "class", "set"} of a render
// effect class, in file order (a problem names the effect's class). Main
// thread.
#pragma once
#include "platform/host/HostScene.h"

#include <ostream>
#include <string>

// One line per node in handle order: name, handle, parent, render id,
// G-buffer id, flags (group, member, hidden, render-hidden), object class.
void printHostScene(HostScene& scene, std::ostream& out);

// Makes the host objects a scene file names by library and class: the
// class (class or internal name) of the library file, a new object of it
// (null, with the reason), and the classes its parameter values may name.
class HostSceneObjectMaker {
public:
  virtual ~HostSceneObjectMaker() = default;
  virtual Animatable* make(const std::string& library, const std::string& cls, std::string& why) = 0;
  virtual const HostClassRegistry& registry() = 0;
};

// The maker over classes already loaded: the class must come from a
// library file of that name (its file name, whatever the folder).
class RegistryObjectMaker : public HostSceneObjectMaker {
public:
  explicit RegistryObjectMaker(const HostClassRegistry& classes) : classes(classes) {}
  Animatable* make(const std::string& library, const std::string& cls, std::string& why) override;
  const HostClassRegistry& registry() override { return classes; }

private:
  const HostClassRegistry& classes;
};

// Without `classes` the nodes get no host materials (a renderer that shades
// the nodes with its own plug-ins). Without `maker` a node that names a
// host object or modifiers fails the file.
bool loadHostScene(const std::string& path, HostScene& scene, const HostClassRegistry* classes, std::string& why,
                   HostSceneObjectMaker* maker = nullptr);
