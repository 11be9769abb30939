// bench_distancetex: the distance map on the Stanford bunny, loaded through
// the host's loader and evaluated through its host interface (EvalColor at
// world points, the host's own shade context), beside Intel Embree 3's
// rtcPointQuery with the same radius on the same points (a yardstick only);
// and the map's lazy build (gathering excluded) beside Embree's commit.
// One thread; each figure beside its yardstick, as a ratio.
//   bench_distancetex [mesh.obj]   (default: the Stanford bunny)
#include "host/textures/distance/TeskDistanceTex.h"
#include "platform/host/HostPluginManager.h"
#include "platform/host/HostScene.h"
#include "platform/host/sdk/TriObject.h"
#include "platform/host/tests/PlainShadeContext.h"
#include "platform/meshio/ObjMesh.h"
#include "platform/testing/EmbreeScene.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

class PointContext : public PlainShadeContext {
public:
  Point3 P() override { return p; }
  Point3 p;
};

}  // namespace

int main(int argc, char** argv) {
  using clock = std::chrono::steady_clock;
  const std::string file = argc > 1 ? argv[1] : std::string(TESK_DATA_DIR) + "/meshes/stanford-bunny.obj";
  TUtils::ObjMesh mesh;
  std::string error;
  if (!TUtils::readObjMesh(file, mesh, error)) {
    std::fprintf(stderr, "bench_distancetex: %s\n", error.c_str());
    return 1;
  }
  HostPluginManager manager;
  if (!manager.loadLibrary(std::string(TESK_HOST_PLUGIN_DIR) + "/teskdistancetex2011.so", std::cerr)) return 1;
  const HostClass* cls = manager.registry().find("TeskDistanceTex");
  if (!cls) return 1;

  HostScene scene;
  HostSceneNode* node = scene.newNode("bunny");
  TriObject* obj = CreateNewTriObject();
  obj->mesh.setNumVerts(int(mesh.vertices.size()));
  for (size_t i = 0; i < mesh.vertices.size(); i++)
    obj->mesh.setVert(int(i), Point3(mesh.vertices[i].x, mesh.vertices[i].y, mesh.vertices[i].z));
  obj->mesh.setNumFaces(mesh.numFaces());
  for (int f = 0; f < mesh.numFaces(); f++)
    obj->mesh.faces[size_t(f)].setVerts(DWORD(mesh.faces[size_t(3 * f)]), DWORD(mesh.faces[size_t(3 * f + 1)]),
                                         DWORD(mesh.faces[size_t(3 * f + 2)]));
  node->object = obj;

  auto* map = static_cast<TeskDistanceTex*>(static_cast<Texmap*>(cls->desc->Create(FALSE)));
  TUtils::StaticBox box;
  for (const TUtils::Vector& v : mesh.vertices) box.addPoint(v);
  const float size = box.size().length();
  const float distance = 0.1f * size;
  map->pblock->SetCount(dist_objects, 1);
  map->pblock->SetValue(dist_objects, 0, static_cast<ReferenceTarget*>(node));
  map->pblock->SetValue(dist_distance, 0, distance);
  Interval valid = FOREVER;
  map->Update(0, valid);

  // Points about the model's box.
  box.expand(0.1f * size);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(0, 1);
  const TUtils::Vector extent = box.size();
  std::vector<Point3> points(200000);
  for (Point3& p : points)
    p = Point3(box.pmin.x + u(rng) * extent.x, box.pmin.y + u(rng) * extent.y, box.pmin.z + u(rng) * extent.z);

  PointContext sc;
  sc.p = points[0];
  auto t0 = clock::now();
  map->EvalColor(sc);  // the lazy build, and one query
  const double build = seconds(t0);
  float sum = 0;
  t0 = clock::now();
  for (const Point3& p : points) {
    sc.p = p;
    sum += map->EvalColor(sc).r;
  }
  const double evalTime = seconds(t0);

  RTCDevice device = rtcNewDevice("threads=1");
  TUtils::EmbreeScene embree(device, mesh.vertices, mesh.faces, RTC_BUILD_QUALITY_MEDIUM, nullptr, false);
  t0 = clock::now();
  embree.commit();
  const double embreeBuild = seconds(t0);
  int found = 0;
  t0 = clock::now();
  for (const Point3& p : points) found += embree.nearestPoint(TUtils::Vector(p.x, p.y, p.z), 1 + distance).found;
  const double embreeTime = seconds(t0);

  const double n = double(points.size());
  std::printf("bench_distancetex: TeskDistanceTex on %s (%d triangles) beside Embree 3, one thread\n", file.c_str(),
              mesh.numFaces());
  std::printf("  EvalColor          %8.0f ns   rtcPointQuery %8.0f ns   ratio %.2fx  (sum %.3g, found %d)\n",
              1e9 * evalTime / n, 1e9 * embreeTime / n, embreeTime / evalTime, double(sum), found);
  std::printf("  build              %8.4f s    Embree commit %8.4f s    ratio %.2fx\n", build, embreeBuild,
              embreeBuild / build);
  map->DeleteMe();
  rtcReleaseDevice(device);
  return 0;
}
