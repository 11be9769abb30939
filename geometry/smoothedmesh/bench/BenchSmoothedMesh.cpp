// bench_smoothedmesh [mesh.obj]: camera rays per second through the default
// ray server of a mesh (the bunny by default) smoothed by the built
// GeomStaticSmoothedMesh at uniform level 2 - the first frame, which expands
// the mesh and the faces the rays reach, and a warm pass over the same rays -
// beside a GeomStaticMesh holding the same level-2 triangles, in the same run,
// as ratios; with the smoothed mesh's expanded bytes per face of the cage.
// Besides: the first frame under a budget of 1 MB (the dynMemLimit of 1,
// collapsing all the time), tessellated at set-up (static_subdiv), and
// moving under motion blur (two samples, rays spread over the shutter).
#include "framework/StaticTriangle.h"
#include "framework/TeskStaticGeomSource.h"
#include "framework/base/TeskPlugin.h"
#include "geometry/meshbase/BaseMeshInstance.h"
#include "geometry/smoothedmesh/SmoothedFace.h"
#include "geometry/staticmesh/MeshInfo.h"
#include "platform/core/DynamicMemoryManager.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/meshio/ObjMesh.h"
#include "platform/testing/StaticMeshPlugins.h"
#include "raycast/rayserver/DefaultRayServer.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

// Subdivision level shared by the reference tessellation and the plug-in. At 2, max_subdivs below
// becomes 1 << 2 = 4 segments a side, so changing it here keeps both meshes alike.
constexpr int level = 2;
constexpr int imageSide = 256;

void set(Plugin* p, const char* name, const TeskParamValue& v) {
  static_cast<TeskPluginInterface*>(p->getInterface(EXT_TESK_PLUGIN))->setParameter(new TeskPluginParameter(name, v));
}

// Collects every triangle a smoothed face hands over.
struct CollectingRaycaster final : Raycaster {
  // Three consecutive entries per triangle with no sharing of vertices: triangle i occupies 3i to
  // 3i + 2.
  std::vector<Vector> corners;
  int nextId = 1;
  // Ignoring removals keeps the collected corners when the face is collapsed right after its
  // expansion.
  void removeChildren(int, GenericPrimitive*) override {}
  // Copies the corners out, so nothing here points at the primitive afterwards. The cast holds
  // only while smoothed faces hand over StaticTriangle objects.
  void insertPrimitive(int, GenericPrimitive* p, GeometryGenerator*, int) override {
    for (int k = 0; k < 3; k++) corners.push_back(static_cast<StaticTriangle*>(p)->vertex(k));
  }
  void forgetPrimitive(int, GenericPrimitive*) override {}
  int newId() override { return nextId++; }
  // Reserves a contiguous block and returns its first id: from nextId 1, a count of 16 returns 1
  // and leaves 17.
  int newIds(int count) override {
    const int first = nextId;
    nextId += count;
    return first;
  }
};

// The level-2 triangles of every smoothed face of a compiled mesh.
std::vector<Vector> levelTriangles(MeshInfo* compiled) {
  SubdivMesh mesh;
  const TraceTransform identity(Matrix::identity(), TracePoint());
  buildSubdivMesh(mesh, compiled, compiled, identity, identity, 0, nullptr, "bench");
  // Vertices and sides all get the same level, which makes the tessellation uniform over the whole
  // cage.
  std::vector<int> vertexLevels(size_t(mesh.numVertices), level);
  const int sides[4] = {level, level, level, level};
  CollectingRaycaster collector;
  // For a quad the index is that of its hidden edge, for a triangle that of the face. Expanding
  // passes the triangles to the collector; collapsing ends the face's use before it goes out of
  // scope.
  auto tessellate = [&](bool quad, int index) {
    SmoothedFace face;
    face.init(quad, sides, mesh, vertexLevels.data(), index, nullptr, 0, nullptr, 1);
    face.expand(nullptr, 0, &collector);
    face.collapse(nullptr, 0, &collector);
  };
  // A hidden edge between two faces joins them into one quad. The loop over faces then takes only
  // those whose three sides are marked visible, so the halves of a quad are not collected a second
  // time.
  for (int e = 0; e < mesh.numEdges; e++)
    if (!mesh.edges[size_t(e)].visible && mesh.edges[size_t(e)].numFaces == 2) tessellate(true, e);
  for (int f = 0; f < mesh.numFaces; f++) {
    const SubdivMeshFace& F = mesh.faces[size_t(f)];
    if (F.vis[0] > 0 && F.vis[1] > 0 && F.vis[2] > 0) tessellate(false, f);
  }
  return collector.corners;
}

// One frame of one geometry plug-in in a default ray server.
struct Frame {
  TeskRenderer renderer;
  TeskRaycast::DefaultRayServer server;
  DynamicMemoryManager manager;
  StaticGeomSourceInterface* source = nullptr;
  BaseInstance* instance = nullptr;
  // Also read by trace, which gives the rays a time only when this is set.
  bool moving;

  // move: with motion blur, the node moves by it over the shutter.
  explicit Frame(Plugin* geometry, DynamicMemoryPolicy policy = DynamicMemoryPolicy(),
                 const Vector* move = nullptr)
      : manager(policy), moving(move != nullptr) {
    // The ray server and the motion blur switch are set before compileGeometry, which receives
    // this renderer.
    renderer.getSequenceData().rayServer = &server;
    renderer.getSequenceData().motionBlur.on = moving ? 1 : 0;
    source = static_cast<StaticGeomSourceInterface*>(geometry->getInterface(EXT_STATIC_GEOM_SOURCE));
    instance = source->newInstance(nullptr, nullptr, 1, nullptr, nullptr, Transform(), 1, nullptr, 1);
    // Both transforms are always filled, but a still frame passes a count of 1 and so offers only
    // the first. The move is copied here, so its pointer need not outlive the constructor.
    const TraceTransform tm[2] = {TraceTransform(Matrix::identity(), TracePoint()),
                                  TraceTransform(Matrix::identity(),
                                                 move ? TracePoint(move->x, move->y, move->z) : TracePoint())};
    const double t[2] = {0, 1};
    instance->compileGeometry(&renderer, tm, t, moving ? 2 : 1);
    server.build(1, &manager, nullptr, nullptr);
  }
  // Undoes the set-up in reverse: the server lets go of the geometry before the instance clears
  // it, and the instance returns to the source that made it. The plug-in must therefore outlive
  // the frame.
  ~Frame() {
    server.clear();
    instance->clearGeometry();
    source->deleteInstance(instance);
  }
  // Seconds for a pinhole image of the box from the front; `hits` counted.
  double trace(const StaticBox& box, int& hits) {
    const Vector c = (box.pmin + box.pmax) * 0.5f, size = box.pmax - box.pmin;
    // The eye sits 2.5 box diagonals in front of the centre. The directions span 0.45 per unit of
    // depth, so the image is 2.5 * 0.45 = 1.125 diagonals wide at the centre and the box fits.
    const double eye[3] = {c.x, c.y, c.z + 2.5 * size.length()};
    hits = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int y = 0; y < imageSide; y++)
      for (int x = 0; x < imageSide; x++) {
        // Samples pixel centres: x = 0 gives 0.5 / 256 - 0.5, about -0.498, and x = 255 gives
        // about +0.498.
        const float u = (x + 0.5f) / imageSide - 0.5f, v = (y + 0.5f) / imageSide - 0.5f;
        RayRecord ray;
        ray.setRay(eye, normalize(Vector(u * 0.45f, v * 0.45f, -1)), 0.0, 1e30);
        // A fixed pattern of 64 times, so that repeated passes trace identical rays. Pixel (0, 0)
        // gets 0.5 / 64 and pixel (1, 0) gets 7.5 / 64; the largest, 63.5 / 64, stays inside the
        // shutter.
        if (moving) ray.time = float((x * 7 + y * 13) % 64 + 0.5f) / 64;
        NearestHitRecorder hit;
        server.intersect(ray, 0, &hit, 0.0);
        hits += hit.filled;
      }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : std::string(TESK_DATA_DIR) + "/meshes/stanford-bunny.obj";
  ObjMesh obj;
  std::string error;
  if (!readObjMesh(path, obj, error)) {
    std::fprintf(stderr, "bench_smoothedmesh: %s\n", error.c_str());
    return 1;
  }
  StaticMeshPlugins meshes;
  LoadedLibrary smoothedLibrary(std::string(TESK_PLUGIN_DIR) + "/tesk_GeomStaticSmoothedMesh.so");
  PluginDesc* smoothedDesc = smoothedLibrary.ok() ? smoothedLibrary.find("GeomStaticSmoothedMesh") : nullptr;
  if (!meshes.ok() || !smoothedDesc) {
    std::fprintf(stderr, "bench_smoothedmesh: the mesh plug-ins are not in %s\n", TESK_PLUGIN_DIR);
    return 1;
  }
  Plugin* cage = meshes.make("cage");
  set(cage, "vertices", TeskParamValue::ofVectorList(obj.vertices));
  set(cage, "faces", TeskParamValue::ofIntList(obj.faces));
  Plugin* smoothed = smoothedDesc->newPlugin(nullptr);
  smoothed->setPluginName("smoothed");
  set(smoothed, "mesh", TeskParamValue::ofPlugin(cage));
  set(smoothed, "use_globals", TeskParamValue::ofBool(false));
  set(smoothed, "view_dep", TeskParamValue::ofInt(0));
  set(smoothed, "edge_length", TeskParamValue::ofFloat(0.001f));
  set(smoothed, "max_subdivs", TeskParamValue::ofInt(1 << level));

  StaticBox box;
  std::vector<Vector> corners;
  {
    // This frame exists only to compile the cage. The box and the corners are copied out before
    // the scope ends, because the compiled mesh is reached through the instance that the frame
    // then clears.
    Frame cageFrame(cage);
    auto* meshInstance = static_cast<BaseMeshInstance*>(cageFrame.instance);
    MeshInfo* compiled = meshInstance->sampleMeshes[0];
    box = compiled->getTransformedBBox(TraceTransform(Matrix::identity(), TracePoint()));
    corners = levelTriangles(compiled);
  }
  Plugin* flat = meshes.make("levelTwo");
  // Corners are already stored triangle by triangle, so the index list is simply 0, 1, 2 and so
  // on.
  std::vector<int> flatFaces(corners.size());
  for (size_t i = 0; i < corners.size(); i++) flatFaces[i] = int(i);
  set(flat, "vertices", TeskParamValue::ofVectorList(corners));
  set(flat, "faces", TeskParamValue::ofIntList(flatFaces));

  const double rays = double(imageSide) * imageSide;
  int hitsSmoothed = 0, hitsFlat = 0, hitsWarm = 0;
  double first, warm, yardstick;
  int64_t bytes;
  {
    // The first pass pays for expansion as well as tracing; the second finds that work done. The
    // bytes are read while the frame, and with it the manager, is still alive.
    Frame frame(smoothed);
    first = frame.trace(box, hitsSmoothed);
    warm = frame.trace(box, hitsWarm);
    bytes = frame.manager.getExpandedBytes();
  }
  {
    Frame frame(flat);
    int unused;
    frame.trace(box, unused);  // the tree is built on the first ray
    // Only the second pass is kept, so every ratio below, even those of first frames, is against a
    // warm flat mesh.
    yardstick = frame.trace(box, hitsFlat);
  }
  double budgeted, tessellatedAtSetUp;
  int64_t collapses;
  {
    DynamicMemoryPolicy oneMegabyte;
    // 1 << 20 is 1048576 bytes.
    oneMegabyte.maxBytes = int64_t(1) << 20;
    Frame frame(smoothed, oneMegabyte);
    int unused;
    // Timed on the first pass, to be comparable with the unlimited first frame.
    budgeted = frame.trace(box, unused);
    collapses = frame.manager.getCollapses();
  }
  set(smoothed, "static_subdiv", TeskParamValue::ofBool(true));
  {
    // static_subdiv is set before the frame is constructed, since the constructor compiles the
    // geometry, and is reset afterwards so that the moving frame does not inherit it.
    Frame frame(smoothed);
    int unused;
    frame.trace(box, unused);  // the tree is built on the first ray
    tessellatedAtSetUp = frame.trace(box, unused);
  }
  set(smoothed, "static_subdiv", TeskParamValue::ofBool(false));
  double movingFirst, movingWarm;
  {
    // Five percent of the box's width along x: a box 2 units wide moves by 0.1.
    const Vector move(0.05f * (box.pmax.x - box.pmin.x), 0, 0);
    Frame frame(smoothed, DynamicMemoryPolicy(), &move);
    movingFirst = frame.trace(box, hitsWarm);
    movingWarm = frame.trace(box, hitsWarm);
  }
  // Done after the last frame is gone, as each frame's destructor still calls the plug-in's
  // source.
  smoothedDesc->deletePlugin(smoothed);

  std::printf("%s: %zu faces, %zu level-%d triangles, %.0f rays (%d hits smoothed, %d flat)\n", path.c_str(),
              obj.faces.size() / 3, corners.size() / 3, level, rays, hitsSmoothed, hitsFlat);
  std::printf("GeomStaticMesh of the same triangles (warm): %.0f rays/s\n", rays / yardstick);
  // The ray count cancels in a ratio of speeds, leaving the times inverted: 0.02 s for the
  // yardstick and 0.1 s here print 0.2x, so larger is faster.
  std::printf("smoothed, first frame: %.0f rays/s, ratio %.3fx (smoothed / GeomStaticMesh)\n", rays / first,
              yardstick / first);
  std::printf("smoothed, warm: %.0f rays/s, ratio %.3fx (smoothed / GeomStaticMesh)\n", rays / warm, yardstick / warm);
  // Divides by all faces of the cage, including those no ray reached.
  std::printf("smoothed, expanded: %.1f bytes per face\n", double(bytes) / double(obj.faces.size() / 3));
  std::printf("smoothed, first frame under 1 MB (%lld collapses): %.0f rays/s, ratio %.3fx (smoothed / GeomStaticMesh), "
              "%.3fx (budgeted / unlimited first frame)\n",
              (long long)collapses, rays / budgeted, yardstick / budgeted, first / budgeted);
  std::printf("smoothed, static_subdiv (warm): %.0f rays/s, ratio %.3fx (smoothed / GeomStaticMesh)\n",
              rays / tessellatedAtSetUp, yardstick / tessellatedAtSetUp);
  std::printf("smoothed, moving, first frame: %.0f rays/s, ratio %.3fx (smoothed / GeomStaticMesh), "
              "%.3fx (moving / static first frame)\n",
              rays / movingFirst, yardstick / movingFirst, first / movingFirst);
  std::printf("smoothed, moving, warm: %.0f rays/s, ratio %.3fx (smoothed / GeomStaticMesh), "
              "%.3fx (moving / static warm)\n",
              rays / movingWarm, yardstick / movingWarm, warm / movingWarm);
  return 0;
}
