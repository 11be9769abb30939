/*
 * Bakes lighting into bitmaps by writing a temporary scene and running the render loop on it. A
 * call first turns the job into one JSON document and lends live host objects under names that the
 * document repeats. It then renders that document once per supported target and copies the pixels
 * out. The loans have to outlast the last of these renders, so the call itself holds them. The
 * plug-in manager is opened by the first render and shared by all copies of the road.
 */
#include "platform/renderer/HostBake.h"

#include "platform/host/sdk/Bitmap.h"
#include "platform/host/sdk/GenLight.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/Mesh.h"
#include "platform/host/sdk/Texmap.h"
#include "platform/renderer/HostSceneObject.h"
#include "platform/renderer/RenderLoop.h"
#include "platform/renderer/SceneFile.h"
#include "platform/renderer/SceneNode.h"
#include "tools/paramdump/PluginManager.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdlib.h>

namespace TUtils {

namespace {

using json = nlohmann::json;

// The most GI subdivs a bake takes (their square a pixel's samples).
constexpr int kMaxSubdivs = 1000;
// How far above the mesh the view starts, relative to the mesh's size.
constexpr float kViewLift = 1e-4f;
// Scene plug-ins the bake replaces with its own.
const char* const kReplacedTypes[] = {"SettingsEnvironment", "RenderView", "SettingsOutput", "SettingsCamera",
                                      "SettingsCameraDof", "HostCamera"};

json vec(const Point3& p) { return json::array({p.x, p.y, p.z}); }

// A transform as the scene file writes it (three columns, the offset).
json transformOf(const Matrix3& tm) {
  return {{"matrix", json::array({vec(tm.GetRow(0)), vec(tm.GetRow(1)), vec(tm.GetRow(2))})},
          {"offset", vec(tm.GetTrans())}};
}

// A zero vector comes back unchanged, so nothing is divided by 0.
Point3 unit(const Point3& v) {
  const float l = v.Length();
  return l > 0 ? v * (1 / l) : v;
}

// Walks the tree depth first and appends each node whose base object is a light in use. A node
// that is switched off or is no light still has its children visited.
void liveLights(INode* node, TimeValue t, std::vector<std::pair<INode*, LightObject*>>& out) {
  if (!node) return;
  Object* o = node->GetObjectRef();
  Object* base = o ? o->FindBaseObject() : nullptr;
  if (base && base->SuperClassID() == LIGHT_CLASS_ID && static_cast<LightObject*>(base)->GetUseLight())
    out.push_back({node, static_cast<LightObject*>(base)});
  for (int i = 0; i < node->NumberOfChildren(); i++) liveLights(node->GetChildNode(i), t, out);
}

// Closes the plug-in manager when the last shared pointer to it goes; null until a render opens
// it.
struct Manager {
  DefaultPluginManager* manager = nullptr;
  ~Manager() {
    if (manager) closeScenePlugins(manager);
  }
};

// Lends the objects while it lives.
struct Lending {
  std::vector<std::string> names;
  void lend(const std::string& name, ReferenceTarget* object) {
    lendHostObject(name, object);
    names.push_back(name);
  }
  // Sets every lent name back to null, on the failure paths as well.
  ~Lending() {
    for (const std::string& n : names) lendHostObject(n, nullptr);
  }
};

class Bake {
public:
  Bake(const RenderLoopBake& how, std::shared_ptr<Manager> plugins) : how(how), plugins(std::move(plugins)) {}
  bool operator()(HostBakeJob& job, std::string& why);

private:
  bool sceneOf(HostBakeJob& job, json& doc, Lending& lending, std::string& why);
  bool renderTarget(const json& doc, int giDepth, Bitmap* into, std::string& why);

  RenderLoopBake how;
  std::shared_ptr<Manager> plugins;
};

// Fills doc with the kept plug-ins, the mesh and its view, the lights and the environment. On
// false, why holds the reason; loans made by then are still ended by the caller's Lending.
bool Bake::sceneOf(HostBakeJob& job, json& doc, Lending& lending, std::string& why) {
  doc = json::object();
  if (!how.sceneFile.empty()) {
    std::ifstream in(how.sceneFile);
    // Parses without exceptions: a syntax error gives a discarded value, which the test below
    // catches together with a file that did not open.
    doc = json::parse(in, nullptr, false);
    if (!in || doc.is_discarded() || !doc.is_object()) {
      why = how.sceneFile + ": not a scene file the bake can read";
      return false;
    }
  }
  doc.erase("host_nodes");
  json kept = json::array();
  if (doc.contains("plugins") && doc["plugins"].is_array())
    for (const json& p : doc["plugins"]) {
      // An entry without a string type counts as "", which matches no replaced type, so it is
      // kept.
      const std::string type = p.is_object() && p.contains("type") && p["type"].is_string() ? p["type"] : "";
      if (std::find(std::begin(kReplacedTypes), std::end(kReplacedTypes), type) == std::end(kReplacedTypes))
        kept.push_back(p);
    }

  // The node's mesh in world space, with its vertex normals.
  ObjectState os = job.node->EvalWorldState(job.t);
  auto* geom = os.obj && os.obj->SuperClassID() == GEOMOBJECT_CLASS_ID ? static_cast<GeomObject*>(os.obj) : nullptr;
  BOOL needDelete = FALSE;
  Mesh* mesh = geom ? geom->GetRenderMesh(job.t, job.node, needDelete) : nullptr;
  if (!mesh || mesh->getNumFaces() == 0) {
    why = "the node has no mesh to bake";
    return false;
  }
  std::unique_ptr<Mesh> owned(needDelete ? mesh : nullptr);
  // The face list below indexes vertices and normals alike, so there must be exactly one normal
  // per vertex.
  if (mesh->numNormals() != mesh->getNumVerts()) mesh->buildNormals();
  const Matrix3 tm = job.node->GetObjectTM(job.t);
  json vertices = json::array(), normals = json::array(), faces = json::array();
  // Starts inverted so that the first vertex sets both corners. The bounds stay in object space,
  // while the vertices written out are in world space.
  Point3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
  for (int v = 0; v < mesh->getNumVerts(); v++) {
    const Point3 p = mesh->getVert(v);
    lo = Point3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi = Point3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    vertices.push_back(vec(p * tm));
    normals.push_back(vec(unit(VectorTransform(tm, mesh->getNormal(v)))));
  }
  for (const Face& f : mesh->faces)
    for (DWORD v : f.v) faces.push_back(int(v));
  // A mesh flat in z passes. One without extent in x or y would give a view of no width or a
  // division by 0 in the pixel aspect.
  if (hi.x <= lo.x || hi.y <= lo.y) {
    why = "the node's mesh spans no area in its x and y";
    return false;
  }
  // The view: the mesh's extent, so that texel (x, y) of a uv layout
  // spanning it from 0 to 1 is pixel (x, y) (row 0 at the high y edge).
  const float W = hi.x - lo.x, L = hi.y - lo.y;
  const Point3 x = unit(tm.GetRow(0)), y = unit(tm.GetRow(1)), z = unit(tm.GetRow(2));
  // The lift keeps the view off the surface of a flat mesh: a flat 2 by 1 grid is seen from 0.0002
  // above its centre, along the unit z axis.
  const Point3 centre = ((lo + hi) * 0.5f) * tm + z * (kViewLift * std::max(W, L) + (hi.z - lo.z));
  Matrix3 view;
  view.SetRow(0, x), view.SetRow(1, y), view.SetRow(2, z), view.SetTrans(centre);

  kept.push_back({{"type", "GeomStaticMesh"}, {"name", "bake@mesh"},
                  {"params", {{"vertices", vertices}, {"faces", faces}, {"normals", normals}, {"faceNormals", faces}}}});
  kept.push_back({{"type", "BRDFDiffuse"}, {"name", "bake@white"}, {"params", {{"color", json::array({1, 1, 1})}}}});
  kept.push_back({{"type", "Node"}, {"name", "bake@node"},
                  {"params", {{"geometry", "@bake@mesh"}, {"material", "@bake@white"}}}});
  kept.push_back({{"type", "RenderView"}, {"name", "bake@view"},
                  {"params", {{"transform", transformOf(view)}, {"orthographic", true}, {"orthographicWidth", W}}}});
  // A pixel is W / width by L / height.
  kept.push_back({{"type", "SettingsOutput"}, {"name", "bake@output"},
                  {"params",
                   {{"img_width", job.width}, {"img_height", job.height},
                    {"img_pixelAspect", (W / float(job.width)) / (L / float(job.height))}}}});

  std::vector<std::pair<INode*, LightObject*>> lights;
  // Without a host interface the job's own root is searched.
  liveLights(job.core ? job.core->GetRootNode() : job.root, job.t, lights);
  for (size_t i = 0; i < lights.size(); i++) {
    // The index keeps the names distinct; the same string is the loan's key and the entry's "lent"
    // parameter, and the two must match.
    const std::string name = "bake@light" + std::to_string(i);
    lending.lend(name, lights[i].second);
    kept.push_back({{"type", "HostLight"}, {"name", name},
                    {"params", {{"lent", name}, {"transform", transformOf(lights[i].first->GetObjectTM(job.t))}}}});
  }
  json environment = {{"type", "SettingsEnvironment"}, {"name", "bake@environment"}, {"params", json::object()}};
  const HostBakeSettings& s = job.settings;
  if (s.environmentGI && s.environmentMapOn && s.environmentMap) {
    lending.lend("bake@sky", s.environmentMap);
    kept.push_back({{"type", "HostTexmap"}, {"name", "bake@sky"}, {"params", {{"lent", "bake@sky"}}}});
    environment["params"]["gi_tex"] = "@bake@sky";
  }
  kept.push_back(environment);
  doc["plugins"] = kept;
  // Subdivs are the square root of the samples a pixel takes.
  const int subdivs = std::clamp(s.subdivs, 1, kMaxSubdivs);
  // 32 subdivs give 1024 samples, or 64 if maxSamples is 64. The clamp turns 0 or less into 1 and
  // holds the square to 1000000, well within an int.
  const int samples = how.maxSamples > 0 ? std::min(subdivs * subdivs, how.maxSamples) : subdivs * subdivs;
  // Replaces any render block that came with the scene file.
  doc["render"] = {{"width", job.width}, {"height", job.height}, {"samples", samples},
                   {"seed", 1}, {"jitter", false}};
  return true;
}

// Renders doc as one frame into the bitmap, which is written only after the render has succeeded
// and its size has been checked.
bool Bake::renderTarget(const json& doc, int giDepth, Bitmap* into, std::string& why) {
  // The loop reads scenes from files: this one goes into a folder of its own (made only for this
  // process's user, so that nothing else can stand in its place) and goes again with it.
  std::string pattern = (std::filesystem::temp_directory_path() / "tesk-bake-XXXXXX").string();
  // mkdtemp fills in the X's in place, so pattern then holds the folder's real name.
  if (!mkdtemp(pattern.data())) {
    why = "cannot make a folder for the bake's scene in " + std::filesystem::temp_directory_path().string();
    return false;
  }
  const std::filesystem::path folder = pattern, file = folder / "bake.json";
  // Set up before the file is written, so that every later return removes the folder. The
  // error_code overload keeps a failed removal from throwing out of the destructor.
  struct Remove {
    std::filesystem::path folder;
    ~Remove() {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  } remove{folder};
  {
    // The enclosing scope closes the stream, and so flushes the file, before loadScene reads it.
    std::ofstream out(file);
    out << doc.dump();
    if (!out) {
      why = "cannot write " + file.string();
      return false;
    }
  }
  if (!plugins->manager) plugins->manager = openScenePlugins(how.pluginFolders.c_str());
  Scene scene;
  RenderOptions options;
  options.threads = how.threads;
  options.quiet = true;
  options.giDepth = giDepth;
  // The loop names an output; the bake takes the image from the result and writes none.
  options.output = file.string() + ".exr";
  RenderResult result;
  // A failed load short-circuits, so renderScene runs only on a scene that was loaded.
  if (!loadScene(file.string(), *plugins->manager, scene, why) || !renderScene(scene, options, result, why))
    return false;
  // The copy below walks the bitmap's coordinates, so a smaller image would be read past its end.
  if (result.image.width != into->Width() || result.image.height != into->Height()) {
    why = "the render made " + std::to_string(result.image.width) + " x " + std::to_string(result.image.height) +
          " pixels for a bake of " + std::to_string(into->Width()) + " x " + std::to_string(into->Height());
    return false;
  }
  for (int y = 0; y < into->Height(); y++)
    for (int x = 0; x < into->Width(); x++) {
      const float* p = result.image.pixel(x, y);
      const BMM_Color_fl c{p[0], p[1], p[2], 1};
      into->PutLinearPixels(x, y, 1, &c);
    }
  return true;
}

// Stops at the first target that fails; targets rendered before it keep their pixels.
bool Bake::operator()(HostBakeJob& job, std::string& why) {
  if (!job.node) {
    why = "no node to bake";
    return false;
  }
  Lending lending;
  json doc;
  if (!sceneOf(job, doc, lending, why)) return false;
  for (const HostBakeJob::Target& target : job.targets) {
    // Each target edits its own copy, so emptying the environment for direct light does not reach
    // the next one.
    json scene = doc;
    int giDepth = job.settings.gi ? job.settings.depth : 0;
    if (target.element == directLightBakeElementClassID()) {
      // Direct light: the lights alone.
      giDepth = 0;
      for (json& p : scene["plugins"])
        if (p["type"] == "SettingsEnvironment") p["params"] = json::object();
    } else if (target.element != totalLightBakeElementClassID()) {
      continue;  // a kind of element this road does not bake stays black
    }
    if (!renderTarget(scene, giDepth, target.bitmap, why)) return false;
  }
  return true;
}

}  // namespace

// The lambda is mutable because Bake's call operator is not const. Copying the road copies the
// settings but shares the Manager.
HostBakeRoad renderLoopBakeRoad(const RenderLoopBake& how) {
  auto plugins = std::make_shared<Manager>();
  Bake bake(how, plugins);
  return [bake](HostBakeJob& job, std::string& why) mutable { return bake(job, why); };
}

}  // namespace TUtils
