/*
 * Fills a HostScene from a JSON scene file and prints a scene's nodes as text. Loading makes all
 * nodes by name first, so that a parent or target may stand later in the file, then fills in each
 * node's fields, then adds the render effects, and last checks the parent chains. The helpers
 * throw a Problem at the first bad value; loadHostScene catches it, puts the path and the current
 * entry's name before its text and returns false. Objects, modifiers and effects come from the
 * HostSceneObjectMaker, materials straight from the class registry.
 */
#include "platform/host/HostSceneFile.h"

#include "platform/host/HostProbe.h"
#include "platform/host/sdk/Effect.h"
#include "platform/host/sdk/Modifier.h"
#include "platform/host/sdk/TriObject.h"
#include "platform/meshio/ObjMesh.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <set>

using nlohmann::json;

namespace {

// Carries only what is wrong; the thrower does not know which node or effect is being read, so the
// catch in loadHostScene adds that.
struct Problem {
  std::string text;
};

// Exactly three numbers are required, since the reads below index 0 to 2 unchecked. `what` opens
// the error text.
Point3 point(const json& v, const std::string& what) {
  if (!v.is_array() || v.size() != 3) throw Problem{what + " is not a list of three numbers"};
  for (const json& c : v)
    if (!c.is_number()) throw Problem{what + " is not a list of three numbers"};
  return Point3(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
}

// The scene file's transform: the matrix's three columns are the images of
// the axes, the host matrix's rows.
Matrix3 transform(const json& t) {
  // Matrix and offset are both optional, and one that is absent leaves that part of the matrix as
  // constructed.
  if (!t.is_object()) throw Problem{"transform is not an object"};
  Matrix3 m;
  if (t.contains("matrix")) {
    const json& columns = t["matrix"];
    if (!columns.is_array() || columns.size() != 3) throw Problem{"transform matrix is not three columns"};
    for (int i = 0; i < 3; i++) m.SetRow(i, point(columns[size_t(i)], "a matrix column"));
  }
  if (t.contains("offset")) m.SetTrans(point(t["offset"], "transform offset"));
  return m;
}

// A transform without "keys" becomes one key at tick 0, which localTM holds for all times. When
// "keys" is present, a matrix or offset beside it is not read.
std::vector<std::pair<TimeValue, Matrix3>> transformKeys(const json& t) {
  if (!t.is_object() || !t.contains("keys")) return {{0, transform(t)}};
  std::vector<std::pair<TimeValue, Matrix3>> keys;
  for (const json& k : t["keys"]) {
    if (!k.is_array() || k.size() != 2 || !k[0].is_number_integer()) throw Problem{"a transform key is not [tick, transform]"};
    const TimeValue tick = k[0].get<TimeValue>();
    // localTM interpolates between neighbouring keys, so ticks must strictly increase: 0, 160, 160
    // fails at the third key.
    if (!keys.empty() && tick <= keys.back().first) throw Problem{"transform keys are not in increasing time"};
    keys.push_back({tick, transform(k[1])});
  }
  if (keys.empty()) throw Problem{"transform has no keys"};
  return keys;
}

// The caller takes the new object. The file is read before anything is allocated, so a read error
// leaves nothing to delete. With `poly` the file's polygons stay whole and only vertices and faces
// are carried over; otherwise its triangles are used, with smoothing and texture coordinates.
Object* meshObject(const std::string& file, bool poly) {
  TUtils::ObjMesh obj;
  std::string error;
  if (!TUtils::readObjMesh(file, obj, error)) throw Problem{error};
  if (poly) {
    auto* p = new PolyObject;
    for (const auto& v : obj.vertices) p->mm.NewVert(Point3(v.x, v.y, v.z));
    // The corners of all polygons lie one after another, and `at` is where the next polygon
    // starts: degrees 4 and 3 start at 0 and 4.
    size_t at = 0;
    for (int deg : obj.polygonDegrees) {
      p->mm.NewFace(deg, obj.polygonVertices.data() + at);
      at += size_t(deg);
    }
    return p;
  }
  TriObject* tri = CreateNewTriObject();
  Mesh& m = tri->mesh;
  m.setNumVerts(int(obj.vertices.size()));
  for (size_t i = 0; i < obj.vertices.size(); i++) m.setVert(int(i), Point3(obj.vertices[i].x, obj.vertices[i].y, obj.vertices[i].z));
  m.setNumFaces(obj.numFaces());
  // Faces the file gives vertex normals are smooth: one smoothing group.
  const DWORD smooth = obj.normalFaces.empty() ? 0 : 1;
  for (int f = 0; f < obj.numFaces(); f++) {
    // Three indices per triangle in a flat list: face 2 reads entries 6, 7 and 8.
    m.faces[size_t(f)].setVerts(DWORD(obj.faces[3 * f]), DWORD(obj.faces[3 * f + 1]), DWORD(obj.faces[3 * f + 2]));
    m.faces[size_t(f)].smGroup = smooth;
  }
  // Texture corners have their own index list, laid out like the vertex one, so a vertex can have
  // different coordinates in different faces. The points are appended, while the map faces are
  // written in place by face index.
  if (!obj.uvFaces.empty()) {
    m.setMapSupport(1);
    MeshMap& map = m.Map(1);
    for (const auto& uv : obj.uvs) map.tv.push_back(Point3(uv.x, uv.y, uv.z));
    for (int f = 0; f < obj.numFaces(); f++)
      map.tf[size_t(f)].setTVerts(DWORD(obj.uvFaces[3 * f]), DWORD(obj.uvFaces[3 * f + 1]), DWORD(obj.uvFaces[3 * f + 2]));
  }
  return tri;
}

// One index per triangle of a triangle object, per polygon of a polygon object.
void setMaterialIDs(Object* object, const json& ids) {
  // Whatever is not a triangle object is cast to a polygon object, so this must get meshObject's
  // result before addModifiers wraps it in a derived object.
  const bool tri = object->ClassID() == triObjectClassID();
  const size_t faces = tri ? static_cast<TriObject*>(object)->mesh.faces.size() : static_cast<PolyObject*>(object)->mm.f.size();
  if (!ids.is_array() || ids.size() != faces)
    throw Problem{"material_ids is not a list of " + std::to_string(faces) + " indices, one per face"};
  for (size_t i = 0; i < faces; i++) {
    // Negative and fractional numbers fail the unsigned test. The range is tested before the
    // narrowing cast to MtlID: 65535 passes, 65536 does not.
    if (!ids[i].is_number_unsigned() || ids[i].get<unsigned>() > 0xffff) throw Problem{"material_ids holds a value that is no index"};
    const auto id = MtlID(ids[i].get<unsigned>());
    if (tri) static_cast<TriObject*>(object)->mesh.faces[i].setMatID(id);
    else static_cast<PolyObject*>(object)->mm.f[i].material = id;
  }
}

// "name=value" with a value that names a file beside the scene as that
// file's path (as the scene's meshes are found), else as it is.
std::string besideFolder(const std::string& assignment, const std::filesystem::path& folder) {
  // The first '=' splits, so "map=a=b.png" has the value "a=b.png". With a scene in "scenes",
  // "map=wood.png" gets the path of wood.png in that folder if the file exists there; a number or
  // a word that names no file passes through unchanged.
  const size_t eq = assignment.find('=');
  if (folder.empty() || eq == std::string::npos || eq + 1 == assignment.size()) return assignment;
  const std::filesystem::path value = assignment.substr(eq + 1);
  // With an error code, a value that cannot be looked up counts as no file instead of throwing.
  std::error_code ec;
  if (!value.is_relative() || !std::filesystem::is_regular_file(folder / value, ec)) return assignment;
  return assignment.substr(0, eq + 1) + (folder / value).string();
}

// A host object of a scene entry {"library", "class", "set"} of the super
// class wanted.
Animatable* hostObject(const json& e, SClass_ID superClass, const char* what, HostSceneObjectMaker* maker,
                       const std::filesystem::path& folder = {}) {
  // The caller takes the object returned. Once it has been made, each Problem thrown here deletes
  // it first. Callers cast the result without a further test, relying on the super class check
  // below.
  if (!e.is_object()) throw Problem{std::string(what) + " is not {\"library\", \"class\", \"set\"}"};
  if (!maker) throw Problem{std::string(what) + ": this reader makes no host objects"};
  const std::string library = e.value("library", ""), cls = e.value("class", "");
  std::string why;
  Animatable* made = maker->make(library, cls, why);
  if (!made) throw Problem{std::string(what) + " \"" + cls + "\": " + why};
  const SClass_ID got = made->SuperClassID();
  // A node carries a geometric object, a helper or a light; a stack takes object- and world-space modifiers.
  const bool fits = superClass == OSM_CLASS_ID ? got == OSM_CLASS_ID || got == WSM_CLASS_ID
                    : superClass == GEOMOBJECT_CLASS_ID
                        ? got == GEOMOBJECT_CLASS_ID || got == HELPER_CLASS_ID || got == LIGHT_CLASS_ID
                        : got == superClass;
  // DeleteMe belongs to ReferenceTarget, so the cast needs IsRefTarget first; an object of another
  // kind is deleted through DeleteThis.
  if (!fits || !made->IsRefTarget()) {
    if (made->IsRefTarget()) static_cast<ReferenceTarget*>(made)->DeleteMe();
    else made->DeleteThis();
    throw Problem{std::string(what) + " \"" + cls + "\" is no " + superClassName(superClass) + " class"};
  }
  auto* target = static_cast<ReferenceTarget*>(made);
  // Entries are applied in file order and the first that fails ends the load. Values are looked up
  // beside the scene only if the caller passed a folder.
  for (const json& s : e.value("set", json::array()))
    if (!s.is_string() || !setHostParameter(target, besideFolder(s.get<std::string>(), folder), maker->registry(), why)) {
      target->DeleteMe();
      throw Problem{std::string(what) + " \"" + cls + "\": " + (why.empty() ? "a \"set\" entry is not text" : why)};
    }
  return made;
}

// The node's object under its modifier stack (the top first); world-space
// modifiers go to the node's world-space derived object, in the same order.
void addModifiers(HostSceneNode* node, const json& mods, HostSceneObjectMaker* maker) {
  if (!mods.is_array()) throw Problem{"modifiers is not a list"};
  IDerivedObject* derived = CreateDerivedObject(node->object);
  // The stack goes on the node before any modifier is made, so if a later entry throws, the part
  // already built hangs on the node.
  node->setObject(derived);
  for (const json& m : mods) {
    auto* mod = static_cast<Modifier*>(hostObject(m, OSM_CLASS_ID, "modifier", maker));
    // hostObject has already refused an entry that is not a JSON object, so reading a member is
    // possible here.
    if (!m.value("enabled", true)) mod->DisableMod();
    if (mod->SuperClassID() == WSM_CLASS_ID) {
      // Made at the first world-space modifier, so `wsm` stays null on a node that has none.
      if (!node->wsm) node->wsm = CreateDerivedObject(nullptr);
      node->wsm->AddModifier(mod, nullptr, node->wsm->NumModifiers());
    } else {
      // Adding at the current count appends, which keeps the file's order with the top at index 0.
      // The two stacks count separately: object modifier A, world-space W, object modifier B give
      // A 0 and B 1 here, and W 0 in `wsm`.
      derived->AddModifier(mod, nullptr, derived->NumModifiers());
    }
  }
}

// "@steel" looks for the plug-in named "steel". The first entry of that name decides: if it is no
// usable material the load fails, and later entries are not tried. Each call makes a new material,
// so two nodes naming the same plug-in do not share one.
Mtl* hostMaterial(const json& plugins, const std::string& ref, const HostClassRegistry& classes) {
  if (ref.size() < 2 || ref[0] != '@') throw Problem{"material \"" + ref + "\" is not \"@name\""};
  for (const json& p : plugins) {
    if (!p.is_object() || p.value("name", "") != ref.substr(1)) continue;
    const json params = p.value("params", json::object());
    const std::string cls = params.value("class", "");
    const HostClass* c = classes.find(cls.c_str());
    // The class description tells the super class before anything is created, so a wrong class
    // leaves no object to delete and the cast to Mtl below holds.
    if (p.value("type", "") != "HostMtl" || !c || c->desc->SuperClassID() != MATERIAL_CLASS_ID)
      throw Problem{"material \"" + ref + "\" is not a HostMtl of a loaded host material class"};
    auto* mtl = static_cast<Mtl*>(c->desc->Create(FALSE));
    if (!mtl) throw Problem{"material \"" + ref + "\" made no object"};
    std::string why;
    for (const json& s : params.value("set", json::array()))
      if (!s.is_string() || !setHostParameter(mtl, s.get<std::string>(), classes, why)) {
        mtl->DeleteMe();
        throw Problem{"material \"" + ref + "\": " + (why.empty() ? "a \"set\" entry is not text" : why)};
      }
    return mtl;
  }
  throw Problem{"material \"" + ref + "\" is not a plug-in of the file"};
}

}  // namespace

Animatable* RegistryObjectMaker::make(const std::string& library, const std::string& cls, std::string& why) {
  const HostClass* c = classes.find(cls.c_str());
  // Only the file names of the libraries are compared, so the scene may name a library by another
  // folder than the one it was loaded from.
  if (!c || std::filesystem::path(c->library).filename() != std::filesystem::path(library).filename()) {
    why = "no such class of a loaded host library \"" + library + "\"";
    return nullptr;
  }
  Animatable* made = c->desc->Create(FALSE);
  if (!made) why = "the class made no object";
  return made;
}

// On failure `why` is set and the nodes made so far stay in the scene. With null `classes` the
// nodes' materials are skipped without an error; with a null `maker` an entry that needs a host
// object fails.
bool loadHostScene(const std::string& path, HostScene& scene, const HostClassRegistry* classes, std::string& why,
                   HostSceneObjectMaker* maker) {
  json doc;
  try {
    std::ifstream in(path);
    if (!in) {
      why = path + ": cannot be read";
      return false;
    }
    doc = json::parse(in);
  } catch (const json::exception& e) {
    why = path + ": not JSON: " + e.what();
    return false;
  }
  // A missing list counts as empty, so a file without host nodes adds none.
  const json nodes = doc.is_object() ? doc.value("host_nodes", json::array()) : json::array();
  const json plugins = doc.is_object() ? doc.value("plugins", json::array()) : json::array();
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::string current;
  bool inEffects = false;
  try {
    if (!nodes.is_array()) throw Problem{"\"host_nodes\" is not a list"};
    for (const json& n : nodes) {
      // Cleared so that the error for a nameless node does not carry the name of the node before
      // it.
      current.clear();
      if (!n.is_object() || !n.contains("name") || !n["name"].is_string()) throw Problem{"a host node has no name"};
      current = n["name"].get<std::string>();
      // Names must be unique because the second pass and all links find nodes by name. A node
      // already in the scene before loading blocks its name too.
      if (scene.find(current)) throw Problem{"the name is taken"};
      scene.newNode(current);
    }
    // Ids are handed out from 0 in file order as objects are set: a mesh, a node without an object
    // and a second mesh get 0, -1 and 1.
    int nextRenderID = 0;
    for (const json& n : nodes) {
      current = n["name"].get<std::string>();
      HostSceneNode* node = scene.find(current);
      node->groupHead = n.value("group", false);
      node->hidden = n.value("hidden", false);
      node->renderHidden = n.value("render_hidden", false);
      node->gbufID = n.value("object_id", 0u);
      if (n.contains("wire_color")) {
        const Point3 c = point(n["wire_color"], "wire_color");
        // Red goes in the lowest byte: (255, 128, 0) packs to 255 + 128 * 256 = 33023.
        node->wireColor = DWORD(c.x) | DWORD(c.y) << 8 | DWORD(c.z) << 16;
      }
      if (n.contains("transform")) node->keys = transformKeys(n["transform"]);
      // Either link may be absent; without a parent the node stays under the root, where newNode
      // put it. setParent keeps the relative transform, so the keys read above remain as the file
      // gives them.
      for (const char* link : {"parent", "target"}) {
        if (!n.contains(link)) continue;
        const std::string other = n.value(link, "");
        HostSceneNode* o = scene.find(other);
        if (!o) throw Problem{std::string("its ") + link + " \"" + other + "\" is not a host node of the file"};
        if (std::string(link) == "target") node->target = o;
        else scene.setParent(node, o);
      }
      if (int(n.contains("obj")) + int(n.contains("object")) + int(n.contains("instance_of")) > 1)
        throw Problem{"it has more than one of \"obj\", \"object\" and \"instance_of\""};
      // Nodes further down have no object yet, so the null test also refuses a forward reference.
      // The earlier node's object modifiers are already in place and are shared with it; its
      // world-space modifiers are not.
      if (n.contains("instance_of")) {
        // The object of a node earlier in the file, shared (the scene deletes it once).
        const std::string other = n.value("instance_of", "");
        HostSceneNode* o = scene.find(other);
        if (!o || !o->object || o == node)
          throw Problem{"its instance_of \"" + other + "\" is no earlier host node with an object"};
        node->setObject(o->object);
        node->renderID = nextRenderID++;
      }
      if (n.contains("obj")) {
        // Relative to the scene file's folder; an absolute path replaces the folder.
        const std::string file = (folder / n.value("obj", "")).string();
        node->setObject(meshObject(file, n.value("poly", false)));
        node->renderID = nextRenderID++;
        if (n.contains("material_ids")) setMaterialIDs(node->object, n["material_ids"]);
      } else if (n.contains("object")) {
        node->setObject(static_cast<Object*>(hostObject(n["object"], GEOMOBJECT_CLASS_ID, "object", maker, folder)));
        // A light renders no surface: it takes no node of the render loop.
        if (node->object->SuperClassID() != LIGHT_CLASS_ID) node->renderID = nextRenderID++;
      }
      // On an instance the new stack wraps the shared object for this node alone, so the node it
      // was taken from does not get these modifiers.
      if (n.contains("modifiers")) {
        if (!node->object) throw Problem{"it has modifiers but no object"};
        addModifiers(node, n["modifiers"], maker);
      }
      if (n.contains("material") && classes) node->SetMtl(hostMaterial(plugins, n.value("material", ""), *classes));
    }
    // The scene's render effects, in file order.
    const json effects = doc.value("host_effects", json::array());
    if (!effects.is_array()) {
      why = path + ": \"host_effects\" is not a list";
      return false;
    }
    for (const json& e : effects) {
      inEffects = true;
      // Effects have no name in the file, so messages give their class.
      current = e.is_object() ? e.value("class", "") : "";
      scene.AddEffect(static_cast<Effect*>(hostObject(e, RENDER_EFFECT_CLASS_ID, "effect", maker, folder)));
    }
    // The loop check below reports nodes again, so the message prefix must switch back.
    inEffects = false;
    // A parent chain that comes back to a node never reaches the root.
    for (const auto& n : scene.nodes()) {
      current = n->name;
      std::set<HostSceneNode*> seen;
      // The walk ends at the root, the one node without a parent. If a is under b and b under a,
      // starting at a inserts a and b, then meets a again and throws. Each node is a start because
      // nodes in a loop cannot be reached from the root.
      for (HostSceneNode* p = n.get(); p && p->parent; p = p->parent)
        if (!seen.insert(p).second) throw Problem{"its parents form a loop"};
    }
  } catch (const Problem& p) {
    why = path + (inEffects ? ": host effect \"" : ": host node \"") + current + "\": " + p.text;
    return false;
  } catch (const json::exception& e) {
    // Reached, for example, when a key is present with the wrong type, such as text for "hidden",
    // where value() throws instead of giving the default.
    why = path + (inEffects ? ": host effect \"" : ": host node \"") + current + "\": " + e.what();
    return false;
  }
  return true;
}

// One line per node in creation order. The root is not in nodes(), so each node printed has a
// parent to name. On a node with modifiers the class name is asked of the derived object, not of
// the object beneath it.
void printHostScene(HostScene& scene, std::ostream& out) {
  for (const auto& n : scene.nodes()) {
    CStr cls("none");
    if (n->object) n->object->GetClassName(cls);
    out << n->name << " handle " << n->handle << " parent \"" << n->parent->GetName() << "\" render " << n->renderID
        << " gbuf " << n->gbufID << (n->groupHead ? " group" : "") << (n->IsGroupMember() ? " member" : "")
        << (n->hidden ? " hidden" : "") << (n->renderHidden ? " render-hidden" : "") << " object " << cls.data() << "\n";
  }
}
