// The fur generator on the Stanford bunny of the shared data (GeomHair on a
// GeomStaticMesh of the built library), on one thread: hairs generated per
// second without maps and with all seven maps set, as a ratio to the former;
// and one map's evaluation at a root (the context placed on the mesh, then
// the texture) beside a bare getTexFloat of the same texture at a context
// prepared once, as a ratio. Then the fur in tesk-render's ray server, of
// two thicknesses: hairs expanded per second (fur faces and strands made)
// beside hairs generated, and rays/s and bytes beside the same hairs as two
// triangles a segment in a server of the same kind, as ratios; each ray's
// hit against every segment's own test on a sample (the bench fails where
// the server misses that answer while it lies inside its segment's box).
//   bench_fur [hairs per face]   (default 4)
#include "framework/PluginDescList.h"
#include "geometry/hair/FurGenerator.h"
#include "geometry/hair/GeomHair.h"
#include "geometry/hair/GeomHairInstance.h"
#include "platform/testing/BenchRays.h"
#include "geometry/hair/MeshHairMapper.h"
#include "geometry/staticmesh/MeshInfoInterface.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/DynamicMemoryManager.h"
#include "platform/core/TeskRenderer.h"
#include "platform/renderer/EmbreeRayServer.h"
#include "platform/meshio/ObjMesh.h"
#include "platform/testing/RecordingRaycaster.h"
#include "platform/testing/StaticMeshPlugins.h"
#include "platform/testing/TestTexture.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace TUtils;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Bench {
  GeomHairPlugin* hair;
  MeshInfo* info;
  int perFace;
  std::vector<Vector> knots, side1, side2;

  // Hairs kept per second over every face.
  double hairsPerSecond(HairMapper& mapper, long& kept) {
    const int K = hair->getKnotCount();
    knots.resize(size_t(K));
    side1.resize(size_t(K));
    side2.resize(size_t(K));
    const double start = now();
    kept = 0;
    for (int f = 0; f < info->getNumFaces(); f++) {
      Vector P[3], N[3];
      const int* v = info->getFaces() + 3 * f;
      for (int k = 0; k < 3; k++) {
        P[k] = info->getVertices()[v[k]];
        N[k] = normalize(info->getNormal(f, Vector(k == 0, k == 1, k == 2)));
      }
      for (int h = 0; h < perFace; h++)
        kept += generateHair(*hair, mapper, f, h, P, N, knots.data(), side1.data(), side2.data());
    }
    return double(info->getNumFaces()) * perFace / (now() - start);
  }
};

// One fur in tesk-render's ray server: its thickness, and what it is.
struct FurKind {
  const char* label;
  float thickness;
  size_t rays;  // at most
};

// The fur of the plug-in's present faces with that thickness: hairs expanded
// per second beside generating them, rays/s and bytes in tesk-render's server
// beside the same ribbons as two triangles a segment, the server's hits
// against every segment's own test on a sample of the rays, and the
// teardown at the frame's end.
template <class Set>
bool furInServer(TeskRenderer& renderer, GeomHairPlugin& hair, const FurKind& kind, double bareRate, const Set& set) {
  set("thickness_base", TeskParamValue::ofFloat(kind.thickness));
  hair.frameBegin(&renderer);
  DynamicMemoryManager manager;
  std::vector<Vector> targets;
  std::vector<float> ribbons;  // two triangles a segment, 9 floats each
  std::vector<double> brute;   // the nearest of every segment's own hits, on the first rays
  const Vector offset(0.02f, 0.01f, 0.3f);
  const size_t checkedRays = 300;
  EmbreeRayServer server(1);
  renderer.getSequenceData().rayServer = &server;
  BaseInstance* inst = hair.newInstance(nullptr, nullptr, 0, nullptr, nullptr, Transform::identity(), 0, nullptr, 1);
  const TraceTransform tm{Transform::identity()};
  const double t0 = 0;
  inst->compileGeometry(&renderer, &tm, &t0, 1);
  StaticHairyMeshPrimitive& fur = *static_cast<GeomHairInstance*>(inst)->staticPrimitive;
  RecordingRaycaster rc;
  rc.nextId = 1 << 28;  // clear of the server's own identifiers
  double start = benchNow();
  fur.expand(nullptr, 0, &rc);
  const std::vector<GenericPrimitive*> faces = rc.inserted;
  for (GenericPrimitive* f : faces) f->expand(nullptr, 0, &rc);
  const double seconds = benchNow() - start;
  const size_t strands = rc.inserted.size() - faces.size();
  const double expandRate = double(strands) / seconds;
  // Rays at knots of the hairs, and the hairs' ribbons as triangles.
  std::mt19937 rng(1);
  RecordingRaycaster all;
  for (size_t i = faces.size(); i < rc.inserted.size(); i++) {
    auto* s = static_cast<StaticHairStrand*>(rc.inserted[i]);
    const int n = s->vertexCount();
    if (targets.size() < kind.rays && rng() % 2 == 0) targets.push_back(s->arrays.points[rng() % unsigned(n)]);
    for (int k = 0; k + 1 < n; k++) {
      const Vector a0 = s->arrays.points[k] + s->arrays.side1[k], b0 = s->arrays.points[k] - s->arrays.side1[k];
      const Vector a1 = s->arrays.points[k + 1] + s->arrays.side1[k + 1],
                   b1 = s->arrays.points[k + 1] - s->arrays.side1[k + 1];
      for (const Vector& v : {a0, a1, b1, a0, b1, b0}) ribbons.insert(ribbons.end(), {v.x, v.y, v.z});
    }
    s->expand(0, &all);
  }
  // Whether each brute-force hit lies inside its segment's box: a walk over
  // boxes may pass by a ribbon hit beyond its box (the distance is that of
  // the plane through the segment), never one inside it.
  std::vector<bool> insideBox;
  for (size_t i = 0; i < std::min(checkedRays, targets.size()); i++) {
    RayRecord ray = benchRay(targets[i], offset);
    const bool hit = all.testAll(ray);
    brute.push_back(hit ? ray.hit.distance : -1);
    bool inside = !hit;
    if (hit) {
      StaticBox box;
      ray.hit.primitive->getBBox(box);
      inside = true;
      for (int a = 0; a < 3; a++) {
        const double p = ray.origin[a] + ray.hit.distance * ray.direction[a];
        inside = inside && p >= box.pmin[a] && p <= box.pmax[a];
      }
    }
    insideBox.push_back(inside);
  }
  for (size_t i = faces.size(); i < rc.inserted.size(); i++) static_cast<StaticHairStrand*>(rc.inserted[i])->collapse(0, &all);
  fur.collapse(nullptr, 0, &rc);
  server.build(1, &manager, nullptr, nullptr);
  int furHits = 0;
  const double furSpeed = benchRaySpeed(server, targets, offset, furHits);
  const int64_t furBytes = manager.getPeakBytes();
  const std::vector<double> distances = benchRayDistances(server, targets, offset);
  int wrong = 0, wrongInside = 0;
  double sum = 0;
  for (size_t i = 0; i < brute.size(); i++)
    if (!benchSameDistance(distances[i], brute[i])) {
      wrong++;
      wrongInside += insideBox[i];
    }
  for (double d : distances) sum += d;
  std::printf("  %s, %zu faces, %zu hairs:\n", kind.label, faces.size(), strands);
  std::printf("  fur expanded:   %10.0f hairs/s, ratio to generating them %.3f\n", expandRate, expandRate / bareRate);
  DynamicMemoryManager triangleManager;
  EmbreeRayServer triangles(1);
  for (size_t i = 0; i + 9 <= ribbons.size(); i += 9) triangles.addStaticTriangle(nullptr, triangles.newId(), &ribbons[i]);
  triangles.build(1, &triangleManager, nullptr, nullptr);
  int triangleHits = 0;
  const double triangleSpeed = benchRaySpeed(triangles, targets, offset, triangleHits);
  // A mesh holding them: three vertices of 3 floats and three indices per triangle.
  const int64_t triangleBytes = int64_t(ribbons.size() / 9) * (9 * 4 + 3 * 4);
  printBesideTriangles("fur in tesk-render's server", "fur",
                       {"two triangles a segment (yardstick)", triangleSpeed, triangleHits, triangleBytes},
                       {"GeomHair (expanded peak bytes)", furSpeed, furHits, int64_t(furBytes)});
  std::printf("  hits against every segment's own test: %d of %zu rays differ, %d of them where that hit lies inside"
              " its segment's box; sum of the %zu rays' distances %.17g\n",
              wrong, brute.size(), wrongInside, distances.size(), sum);

  // The frame's end: everything the rays expanded collapses and goes.
  start = benchNow();
  renderer.getSequenceData().rayServer = nullptr;
  server.clear();
  inst->clearGeometry();
  delete inst;
  std::printf("  teardown of the expanded fur: %.3f s (%lld expansions)\n", benchNow() - start,
              (long long)manager.getExpansions());
  return wrongInside == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int perFace = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
  ObjMesh obj;
  std::string error;
  if (!readObjMesh(std::string(TESK_DATA_DIR) + "/meshes/stanford-bunny.obj", obj, error)) {
    std::printf("bench_fur: no bunny (%s)\n", error.c_str());
    return 0;
  }
  StaticMeshPlugins meshes;
  if (!meshes.ok()) {
    std::printf("bench_fur: no tesk_GeomStaticMesh in %s\n", TESK_PLUGIN_DIR);
    return 0;
  }
  Plugin* mesh = meshes.make("bunny");
  auto* meshParams = static_cast<TeskPluginInterface*>(mesh->getInterface(EXT_TESK_PLUGIN));
  meshParams->setParameter(new TeskPluginParameter("vertices", TeskParamValue::ofVectorList(obj.vertices)));
  meshParams->setParameter(new TeskPluginParameter("faces", TeskParamValue::ofIntList(obj.faces)));

  TeskRenderer renderer;
  PluginClassDesc<GeomHairPlugin> desc(2010011101, "GeomHair", {EXT_STATIC_GEOM_SOURCE, EXT_TESK_PLUGIN});
  auto* hair = static_cast<GeomHairPlugin*>(desc.newPlugin(nullptr));
  auto set = [&](const char* name, const TeskParamValue& v) { hair->setParameter(new TeskPluginParameter(name, v)); };
  set("mesh", TeskParamValue::ofPlugin(mesh));
  set("length_base", TeskParamValue::ofFloat(0.01f));
  set("bend", TeskParamValue::ofFloat(0.3f));
  set("dir_var", TeskParamValue::ofFloat(0.2f));
  set("taper", TeskParamValue::ofFloat(0.5f));
  hair->frameBegin(&renderer);
  MeshInfoTime* info = hair->getMeshInfoInterface()->getMeshInfo(0);
  info->compile(nullptr);

  HairRootSurface surface;
  surface.mesh = surface.normalMesh = info;
  Bench bench{hair, info, perFace, {}, {}, {}};
  long keptBare = 0, keptMapped = 0;
  MeshHairMapper bare(hair, surface);
  bench.hairsPerSecond(bare, keptBare);  // warm
  const double bareRate = bench.hairsPerSecond(bare, keptBare);

  Testing::TestTexture one(1.0f), up(AColor(Color(0.5f, 0.5f, 1), 1));
  for (const char* name : {"length_tex", "thickness_tex", "gravity_tex", "bend_tex", "density_tex"})
    set(name, TeskParamValue::ofPlugin(&one));
  for (const char* name : {"bend_direction_tex", "initial_direction_tex"}) set(name, TeskParamValue::ofPlugin(&up));
  hair->frameBegin(&renderer);
  MeshHairMapper mapped(hair, surface);
  const double mappedRate = bench.hairsPerSecond(mapped, keptMapped);

  // One map per root against the texture alone.
  const int roots = 200000;
  const Vector n(0, 0, 1), b(0.2f, 0.3f, 0.5f);
  const Vector R = info->getPoint(0, b);
  float sum = 0;
  double start = now();
  for (int i = 0; i < roots; i++) sum += mapped.getLength(i % info->getNumFaces(), b, R, n);
  const double mapSeconds = (now() - start) / roots;
  TeskContext* ctx = renderer.newShadingContext(0);
  start = now();
  for (int i = 0; i < roots; i++) sum += one.getTexFloat(*ctx);
  const double bareSeconds = (now() - start) / roots;
  renderer.deleteShadingContext(ctx);

  std::printf("bench_fur: the Stanford bunny, %d faces, %d hairs a face, %d knots, one thread\n", info->getNumFaces(),
              perFace, hair->getKnotCount());
  std::printf("  no maps:        %10.0f hairs/s (%ld kept)\n", bareRate, keptBare);
  std::printf("  all seven maps: %10.0f hairs/s (%ld kept), ratio to no maps %.3f\n", mappedRate, keptMapped,
              mappedRate / bareRate);
  std::printf("  a map at a root: %8.1f ns beside a bare getTexFloat %.1f ns, ratio %.1f (checksum %.0f)\n",
              mapSeconds * 1e9, bareSeconds * 1e9, mapSeconds / bareSeconds, double(sum));

  // The fur as tesk-render compiles a node of it, without maps, on the
  // first faces only: the ray server's on-demand bookkeeping, not the fur,
  // would set the pace on the whole bunny.
  std::vector<int> someFaces;
  for (int f = 0; f < std::min(info->getNumFaces(), 4000); f++) someFaces.push_back(f);
  set("faceList", TeskParamValue::ofIntList(someFaces));
  for (const char* name : {"length_tex", "thickness_tex", "gravity_tex", "bend_tex", "density_tex",
                           "bend_direction_tex", "initial_direction_tex"})
    set(name, TeskParamValue::ofPlugin(nullptr));
  // Fur as a user's looks: a hair 13 times as long as it is thick (the
  // proportions of the fur demo scene); and fur as wide as it is long, where
  // a segment's box is a cube many times the area its ribbon shows a ray.
  bool allRight = true;
  for (const FurKind& kind : {FurKind{"fur 13 times as long as thick", 0.00075f, 20000},
                              FurKind{"fur as thick as long (thickness 0.01)", 0.01f, 5000}})
    allRight &= furInServer(renderer, *hair, kind, bareRate, set);
  hair->getMeshInfoInterface()->releaseMeshInfo(info);
  hair->frameEnd(&renderer);
  desc.deletePlugin(hair);
  return allRight ? 0 : 1;
}
