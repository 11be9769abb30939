// bench_displacedmesh [mesh.obj]: camera rays per second through the default
// ray server of meshes displaced by the built GeomDisplacedMesh - a plane of
// 32 x 32 quads and the bunny (by default), each displaced along its normals
// by a sine of the world point - for the first frame, which expands the
// primitive and the displaced triangles the rays reach, and for a warm pass
// over the same rays; beside a GeomStaticMesh holding the triangles of every
// cell of the fully expanded displaced mesh (as many triangles), in the same
// run, as ratios; with the displaced mesh's expanded bytes per face.
#include "framework/TeskStaticGeomSource.h"
#include "framework/base/TeskPlugin.h"
#include "geometry/displacedmesh/DisplacedMeshInstance.h"
#include "geometry/displacedmesh/DisplacedMeshPrimitive.h"
#include "geometry/displacedmesh/tests/CellCollector.h"
#include "geometry/meshbase/BaseMeshInstance.h"
#include "geometry/staticmesh/MeshInfo.h"
#include "platform/core/DynamicMemoryManager.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "platform/meshio/ObjMesh.h"
#include "platform/testing/StaticMeshPlugins.h"
#include "raycast/rayserver/DefaultRayServer.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

constexpr int raySide = 256;

void setParam(Plugin* p, const char* name, const TeskParamValue& v) {
  static_cast<TeskPluginInterface*>(p->getInterface(EXT_TESK_PLUGIN))->setParameter(new TeskPluginParameter(name, v));
}

// sin(k x) sin(k y) sin(k z) of the shading point, in [-1, 1].
struct SineTexture : PluginBase, TextureFloatInterface {
  float k = 1;
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_TEXTURE_FLOAT) return static_cast<TextureFloatInterface*>(this);
    return PluginBase::getInterface(id);
  }
  PluginBase* getPlugin() override { return this; }
  float getTexFloat(TeskContext& rc) override {
    const TracePoint& p = rc.rayresult.hitPoint;
    return float(std::sin(k * p.x) * std::sin(k * p.y) * std::sin(k * p.z + 1));
  }
  void getTexFloatBounds(float& lo, float& hi) override { lo = -1, hi = 1; }
};

// One frame of one geometry plug-in in a default ray server.
struct BenchFrame {
  TeskRenderer renderer;
  TeskRaycast::DefaultRayServer server;
  DynamicMemoryManager manager;
  StaticGeomSourceInterface* source;
  BaseInstance* instance;
  explicit BenchFrame(Plugin* geometry)
      : source(static_cast<StaticGeomSourceInterface*>(geometry->getInterface(EXT_STATIC_GEOM_SOURCE))) {
    renderer.getSequenceData().rayServer = &server;
    renderer.getFrameData().output.imgWidth = raySide;
    instance = source->newInstance(nullptr, nullptr, 1, nullptr, nullptr, Transform(), 1, nullptr, 1);
    const TraceTransform identity(Matrix::identity(), TracePoint());
    const double t = 0;
    instance->compileGeometry(&renderer, &identity, &t, 1);
    server.build(1, &manager, nullptr, nullptr);
  }
  ~BenchFrame() {
    server.clear();
    instance->clearGeometry();
    source->deleteInstance(instance);
  }
  // Seconds for a pinhole image of the box from the front; `hits` counted.
  double trace(const StaticBox& box, int& hits) {
    const Vector c = (box.pmin + box.pmax) * 0.5f, size = box.pmax - box.pmin;
    const double eye[3] = {c.x + 0.3 * size.length(), c.y + 0.4 * size.length(), c.z + 2.5 * size.length()};
    const Vector toCentre = normalize(Vector(float(c.x - eye[0]), float(c.y - eye[1]), float(c.z - eye[2])));
    const Vector right = normalize(crossf(toCentre, Vector(0, 1, 0))), up = crossf(right, toCentre);
    hits = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int y = 0; y < raySide; y++)
      for (int x = 0; x < raySide; x++) {
        const float u = (x + 0.5f) / raySide - 0.5f, v = (y + 0.5f) / raySide - 0.5f;
        RayRecord ray;
        ray.setRay(eye, normalize(toCentre + right * (u * 0.45f) + up * (v * 0.45f)), 0.0, 1e30);
        NearestHitRecorder hit;
        server.intersect(ray, 0, &hit, 0.0);
        hits += hit.filled;
      }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

// Area-weighted vertex normals.
std::vector<Vector> vertexNormals(const std::vector<Vector>& v, const std::vector<int>& f) {
  std::vector<Vector> n(v.size(), Vector(0, 0, 0));
  for (size_t i = 0; i + 2 < f.size(); i += 3) {
    const Vector g = crossf(v[size_t(f[i + 1])] - v[size_t(f[i])], v[size_t(f[i + 2])] - v[size_t(f[i])]);
    for (int k = 0; k < 3; k++) n[size_t(f[i + size_t(k)])] += g;
  }
  for (Vector& x : n)
    if (x.lengthSqr() > 0) x = normalize(x);
  return n;
}

// Times a mesh displaced by `texture` with edges of `edge` beside the
// GeomStaticMesh of its cells; prints the figures under `label`.
void measure(const char* label, StaticMeshPlugins& meshes, PluginDesc* displacedDesc, const std::vector<Vector>& v,
             const std::vector<int>& f, SineTexture& texture, float amount, float edge) {
  Plugin* base = meshes.make(label);
  setParam(base, "vertices", TeskParamValue::ofVectorList(v));
  setParam(base, "faces", TeskParamValue::ofIntList(f));
  setParam(base, "normals", TeskParamValue::ofVectorList(vertexNormals(v, f)));
  setParam(base, "faceNormals", TeskParamValue::ofIntList(f));
  Plugin* displaced = displacedDesc->newPlugin(nullptr);
  displaced->setPluginName("displaced");
  setParam(displaced, "mesh", TeskParamValue::ofPlugin(base));
  setParam(displaced, "displacement_tex_float", TeskParamValue::ofPlugin(&texture));
  setParam(displaced, "displacement_amount", TeskParamValue::ofFloat(amount));
  setParam(displaced, "use_globals", TeskParamValue::ofBool(false));
  setParam(displaced, "view_dep", TeskParamValue::ofInt(0));
  setParam(displaced, "edge_length", TeskParamValue::ofFloat(edge));
  setParam(displaced, "max_subdivs", TeskParamValue::ofInt(256));

  StaticBox box;
  {
    BenchFrame frame(base);
    box = static_cast<BaseMeshInstance*>(frame.instance)->sampleMeshes[0]->getTransformedBBox(
        TraceTransform(Matrix::identity(), TracePoint()));
  }
  const double rays = double(raySide) * raySide;
  int hits = 0, flatHits = 0, unused;
  double first, warm, yardstick;
  int64_t bytes;
  std::vector<Vector> cells;
  {
    BenchFrame frame(displaced);
    first = frame.trace(box, hits);
    bytes = frame.manager.getExpandedBytes();
    warm = frame.trace(box, unused);
  }
  {
    // Every cell of the full expansion.
    BenchFrame frame(displaced);
    CellCollector collector;
    collector.expandAll(static_cast<DisplacedMeshInstance*>(frame.instance)->getPrimitive());
    cells = collector.corners;
    collector.collapseAll();
  }
  Plugin* flat = meshes.make("cells");
  std::vector<int> flatFaces(cells.size());
  for (size_t i = 0; i < cells.size(); i++) flatFaces[i] = int(i);
  setParam(flat, "vertices", TeskParamValue::ofVectorList(cells));
  setParam(flat, "faces", TeskParamValue::ofIntList(flatFaces));
  {
    BenchFrame frame(flat);
    frame.trace(box, unused);  // the tree is built on the first ray
    yardstick = frame.trace(box, flatHits);
  }
  displacedDesc->deletePlugin(displaced);
  const double faces = double(f.size() / 3);
  std::printf("%s: %.0f faces, %zu cells, %.0f rays (%d hits displaced, %d GeomStaticMesh)\n", label, faces,
              cells.size() / 3, rays, hits, flatHits);
  std::printf("%s, GeomStaticMesh of the cells (warm): %.0f rays/s\n", label, rays / yardstick);
  std::printf("%s, first frame: %.0f rays/s, ratio %.3fx (displaced / GeomStaticMesh)\n", label, rays / first,
              yardstick / first);
  std::printf("%s, warm: %.0f rays/s, ratio %.3fx (displaced / GeomStaticMesh)\n", label, rays / warm,
              yardstick / warm);
  std::printf("%s, expanded after the first frame: %.1f bytes per face\n", label, double(bytes) / faces);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : std::string(TESK_DATA_DIR) + "/meshes/stanford-bunny.obj";
  ObjMesh obj;
  std::string error;
  if (!readObjMesh(path, obj, error)) {
    std::fprintf(stderr, "bench_displacedmesh: %s\n", error.c_str());
    return 1;
  }
  StaticMeshPlugins meshes;
  LoadedLibrary library(std::string(TESK_PLUGIN_DIR) + "/tesk_GeomStaticDisplacedMesh.so");
  PluginDesc* desc = library.ok() ? library.find("GeomDisplacedMesh") : nullptr;
  if (!meshes.ok() || !desc) {
    std::fprintf(stderr, "bench_displacedmesh: the mesh plug-ins are not in %s\n", TESK_PLUGIN_DIR);
    return 1;
  }
  constexpr int side = 32;
  std::vector<Vector> planeVertices;
  std::vector<int> planeFaces;
  for (int j = 0; j <= side; j++)
    for (int i = 0; i <= side; i++) planeVertices.push_back(Vector(float(i) / side, float(j) / side, 0));
  for (int j = 0; j < side; j++)
    for (int i = 0; i < side; i++) {
      const int a = j * (side + 1) + i, b = a + 1, c = a + side + 2, d = a + side + 1;
      planeFaces.insert(planeFaces.end(), {a, b, c, a, c, d});
    }
  SineTexture planeWaves;
  planeWaves.k = 12;
  measure("plane", meshes, desc, planeVertices, planeFaces, planeWaves, 0.03f, 1.0f / 256);

  // The bunny's edges cut about four times; bumps of a twentieth of its size.
  double edges = 0;
  for (size_t i = 0; i + 2 < obj.faces.size(); i += 3)
    edges += (obj.vertices[size_t(obj.faces[i + 1])] - obj.vertices[size_t(obj.faces[i])]).length();
  const float meanEdge = float(edges / double(obj.faces.size() / 3));
  StaticBox bunnyBox;
  for (const Vector& p : obj.vertices) bunnyBox.addPoint(p);
  const float size = (bunnyBox.pmax - bunnyBox.pmin).length();
  SineTexture bunnyWaves;
  bunnyWaves.k = 60 / size;
  measure("bunny", meshes, desc, obj.vertices, obj.faces, bunnyWaves, size / 200, meanEdge / 4);
  return 0;
}
