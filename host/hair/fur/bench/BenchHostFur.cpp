// The host fur on the Stanford bunny of the shared data (a host mesh of
// it, one StaticFurPrimitive of 8-knot hairs), one thread: hairs set up per
// second (set-up grows every hair once to bound the fur) beside Embree 3
// building its round linear curves over the same hair segments; ray-hair
// hits per second through tesk-render's ray server (the fur expanding on
// demand) beside Embree's round curves on the same rays; and the bytes a
// hair takes expanded (the server's peak) beside Embree's, all as ratios.
//   bench_hostfur [hairs per face]   (default 2)
#include "platform/testing/BenchRays.h"
#include "host/hair/fur/FurPrimitive.h"
#include "host/hair/fur/TeskFurParamIds.h"
#include "platform/core/DynamicMemoryManager.h"
#include "platform/host/sdk/TriObject.h"
#include "platform/host/trender/StaticMeshInfo.h"
#include "platform/host/trender/TeskCore.h"
#include "platform/meshio/ObjMesh.h"
#include "platform/renderer/EmbreeRayServer.h"
#include "platform/testing/EmbreeCurves.h"
#include "platform/testing/RecordingRaycaster.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

using TUtils::Vector;

namespace {

std::atomic<int64_t> embreeBytes{0}, embreePeak{0};

bool countEmbreeBytes(void*, ssize_t bytes, bool) {
  const int64_t now = embreeBytes += bytes;
  int64_t peak = embreePeak;
  while (now > peak && !embreePeak.compare_exchange_weak(peak, now)) {
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int perFace = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
  TUtils::ObjMesh obj;
  std::string error;
  if (!TUtils::readObjMesh(std::string(TESK_DATA_DIR) + "/meshes/stanford-bunny.obj", obj, error)) {
    std::printf("bench_hostfur: no bunny (%s)\n", error.c_str());
    return 0;
  }
  TriObject* tri = CreateNewTriObject();
  Mesh& m = tri->mesh;
  m.setNumVerts(int(obj.vertices.size()));
  for (size_t i = 0; i < obj.vertices.size(); i++)
    m.setVert(int(i), Point3(obj.vertices[i].x, obj.vertices[i].y, obj.vertices[i].z));
  m.setNumFaces(int(obj.faces.size() / 3));
  for (int f = 0; f < m.getNumFaces(); f++) {
    m.faces[size_t(f)].setVerts(DWORD(obj.faces[size_t(3 * f)]), DWORD(obj.faces[size_t(3 * f + 1)]),
                                DWORD(obj.faces[size_t(3 * f + 2)]));
    m.faces[size_t(f)].setSmGroup(1);
  }
  TUtils::StaticMeshInfo info;
  info.init();
  info.update(nullptr, tri, 0, nullptr, 0);
  tri->DeleteMe();
  TUtils::StaticTransformedMesh mesh;
  mesh.init(Matrix3(), &info, Matrix3(), nullptr, Matrix3(), 0);

  FurParams params;
  params.numKnots = 8;
  params.length = 0.01f;
  params.thickness = 0.0004f;
  params.bend = 0.3f;
  params.directionVar = 0.2f;
  params.taper = 0.5f;
  params.distribution = furPerFace;
  params.perFace = perFace;
  TUtils::TeskCore core;

  // Set-up: every hair grown once for the box.
  StaticFurPrimitive fur;
  fur.setUp(params, &core, &mesh, nullptr, 0, 0, {});  // warm
  double start = TUtils::benchNow();
  fur.setUp(params, &core, &mesh, nullptr, 0, 0, {});
  const double setUpSeconds = TUtils::benchNow() - start;
  const int faces = info.mesh.getNumFaces();
  const double hairs = double(faces) * perFace;

  // The same hairs as Embree sees them, and rays at their knots.
  std::vector<TUtils::EmbreeStrand> strands;
  std::vector<Vector> targets;
  const Vector offset(0.02f, 0.01f, 0.3f);
  {
    TUtils::RecordingRaycaster rc;
    rc.nextId = 1 << 28;
    fur.expand(nullptr, 0, &rc);
    const std::vector<TUtils::GenericPrimitive*> made = rc.inserted;
    for (TUtils::GenericPrimitive* f : made) f->expand(nullptr, 0, &rc);
    std::mt19937 rng(1);
    for (size_t i = made.size(); i < rc.inserted.size(); i++) {
      const auto* s = static_cast<TUtils::StaticHairStrand*>(rc.inserted[i]);
      TUtils::EmbreeStrand e;
      for (int k = 0; k < s->vertexCount(); k++) {
        e.points.push_back(s->arrays.points[k]);
        e.radii.push_back(s->arrays.side1[k].length());
      }
      if (targets.size() < 5000 && rng() % 4 == 0) targets.push_back(e.points[rng() % e.points.size()]);
      strands.push_back(std::move(e));
    }
    fur.collapse(nullptr, 0, &rc);
  }

  RTCDevice device = rtcNewDevice("threads=1");
  rtcSetDeviceMemoryMonitorFunction(device, countEmbreeBytes, nullptr);
  start = TUtils::benchNow();
  double embreeBuild = 0, embreeSpeed = 0;
  int embreeHits = 0;
  {
    TUtils::EmbreeCurves curves(device, strands, nullptr, RTC_BUILD_QUALITY_MEDIUM, RTC_GEOMETRY_TYPE_ROUND_LINEAR_CURVE);
    embreeBuild = TUtils::benchNow() - start;
    auto pass = [&](int& hits) {
      for (const Vector& t : targets) {
        const Vector from = t + offset;
        hits += curves.nearest(from, TUtils::normalize(t - from), 1e-6f).hit ? 1 : 0;
      }
    };
    int warm = 0;
    pass(warm);
    start = TUtils::benchNow();
    pass(embreeHits);
    embreeSpeed = double(targets.size()) / (TUtils::benchNow() - start);
  }
  rtcReleaseDevice(device);

  // The fur on demand in tesk-render's server.
  TUtils::DynamicMemoryManager manager;
  TUtils::EmbreeRayServer server(1);
  server.addStaticDynamicPrimitive(&fur, nullptr, server.newId());
  server.build(1, &manager, nullptr, nullptr);
  int furHits = 0;
  const double furSpeed = TUtils::benchRaySpeed(server, targets, offset, furHits);
  const int64_t furBytes = manager.getPeakBytes();

  const double setUpRate = hairs / setUpSeconds, buildRate = hairs / embreeBuild;
  const double furPerHair = double(furBytes) / hairs, embreePerHair = double(embreePeak) / hairs;
  std::printf("bench_hostfur: the Stanford bunny, %d faces, %d hairs a face, %d knots, one thread\n", faces, perFace,
              params.numKnots);
  std::printf("  %-36s %14s %12s %8s %12s\n", "", "hairs/s", "hits/s", "hits", "bytes/hair");
  std::printf("  %-36s %14.0f %12.0f %8d %12.1f\n", "Embree 3 round linear curves", buildRate, embreeSpeed, embreeHits,
              embreePerHair);
  std::printf("  %-36s %14.0f %12.0f %8d %12.1f\n", "host fur (set-up; on demand)", setUpRate, furSpeed, furHits,
              furPerHair);
  std::printf("  host fur over Embree: set-up %.3f, hits/s %.3f, bytes/hair %.3f\n", setUpRate / buildRate,
              furSpeed / embreeSpeed, furPerHair / embreePerHair);
  // Printed before the teardown, which the server's bookkeeping makes slow.
  std::fflush(stdout);
  server.clear();
  return 0;
}
