/*
 * Checks class descriptors before keeping them in one list, which is searched in order, so the
 * first match wins. A descriptor needs a name, a known super class other than the node's,
 * parameter blocks without a problem, and a pair of super class and Class_ID not yet taken. The
 * search by identifiers falls back to the host's own classes, so add, which uses it, also refuses
 * a library class that takes one of their pairs; the search by name looks through the list alone.
 */
#include "platform/host/HostClassRegistry.h"

#include "platform/host/sdk/LightscapeLight.h"
#include "platform/host/sdk/ParamBlockDesc2.h"

#include <cstdio>
#include <cstring>

// Doubles as the test of which super classes the host knows: add refuses a class for which this
// gives null.
const char* superClassName(SClass_ID id) {
  switch (id) {
    case GEOMOBJECT_CLASS_ID: return "geometric object";
    case CAMERA_CLASS_ID: return "camera";
    case LIGHT_CLASS_ID: return "light";
    case HELPER_CLASS_ID: return "helper";
    case OSM_CLASS_ID: return "modifier";
    case WSM_CLASS_ID: return "space modifier";
    case ATMOSPHERIC_CLASS_ID: return "atmospheric effect";
    case RENDER_EFFECT_CLASS_ID: return "render effect";
    case MATERIAL_CLASS_ID: return "material";
    case TEXMAP_CLASS_ID: return "texture map";
    case RENDERER_CLASS_ID: return "renderer";
    case RENDER_ELEMENT_CLASS_ID: return "render element";
    case BAKE_ELEMENT_CLASS_ID: return "bake element";
    case BASENODE_CLASS_ID: return "node";
    default: return nullptr;
  }
}

bool HostClassRegistry::add(ClassDesc* desc, const std::string& library, std::string& why) {
  char text[200];
  if (!desc) {
    why = "a class descriptor is missing";
    return false;
  }
  const char* name = desc->ClassName() ? desc->ClassName() : "";
  if (!*name) {
    why = "a class has no name";
    return false;
  }
  // Nodes have a name in the table for messages, but a library cannot offer a class of them.
  if (!superClassName(desc->SuperClassID()) || desc->SuperClassID() == BASENODE_CLASS_ID) {
    std::snprintf(text, sizeof text, "class \"%s\" has the unknown super class 0x%lX", name, desc->SuperClassID());
    why = text;
    return false;
  }
  for (int i = 0; i < desc->NumParamBlockDescs(); i++)
    if (ParamBlockDesc2* pb = desc->GetParamBlockDesc(i); pb && !pb->problem().empty()) {
      std::snprintf(text, sizeof text, "class \"%s\", parameter block \"%s\": %s", name, pb->int_name,
                    pb->problem().c_str());
      why = text;
      return false;
    }
  if (const HostClass* other = find(desc->SuperClassID(), desc->ClassID())) {
    std::snprintf(text, sizeof text, "class \"%s\" has the identifiers of \"%s\" of %s", name, other->desc->ClassName(),
                  other->library.c_str());
    why = text;
    return false;
  }
  // Growing the vector can move its elements, so a pointer from an earlier find must not be kept
  // across an add.
  all.push_back({desc, library});
  return true;
}

const HostClass* HostClassRegistry::find(const char* name) const {
  if (!name) return nullptr;
  for (const HostClass& c : all)
    if (std::strcmp(c.desc->ClassName(), name) == 0 ||
        (c.desc->InternalName() && std::strcmp(c.desc->InternalName(), name) == 0))
      return &c;
  return nullptr;
}

const HostClass* HostClassRegistry::find(SClass_ID superClass, Class_ID id) const {
  for (const HostClass& c : all)
    if (c.desc->SuperClassID() == superClass && c.desc->ClassID() == id) return &c;
  return hostOwnClass(superClass, id);
}

const HostClass* hostOwnClass(SClass_ID superClass, Class_ID id) {
  static const HostClass own[] = {{lightscapeLightClassDesc(), "(host)"}};
  for (const HostClass& c : own)
    if (c.desc->SuperClassID() == superClass && c.desc->ClassID() == id) return &c;
  return nullptr;
}
