// Explicit hair (GeomMayaHair's on-demand primitive, its strands and
// segments) in tesk-render's ray server, beside the same ribbons held as two
// flat triangles per segment in a server of the same kind, on the same rays
// from one thread: rays/s and bytes, each as a ratio to the triangles.
//   bench_hair [strands]   (default 20000 strands of 8 segments)
#include "framework/PluginDescList.h"
#include "geometry/hair/GeomMayaHair.h"
#include "geometry/hair/MayaHairInstance.h"
#include "platform/testing/BenchRays.h"
#include "platform/core/DynamicMemoryManager.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/renderer/EmbreeRayServer.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

using namespace TUtils;

namespace {

constexpr int knots = 9;
constexpr int rayCount = 100000;
constexpr float width = 0.006f;
const Vector across(0.2f, 0.1f, 3);  // across the strands, facing the triangles

}  // namespace

int main(int argc, char** argv) {
  const int strands = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<int> counts(size_t(strands), knots);
  std::vector<Vector> verts;
  for (int s = 0; s < strands; s++) {
    const Vector root(unit(rng) * 10, 0, unit(rng) * 10), lean((unit(rng) - 0.5f) * 0.3f, 1, (unit(rng) - 0.5f) * 0.3f);
    for (int k = 0; k < knots; k++) verts.push_back(root + lean * (0.05f * float(k)));
  }
  std::vector<Vector> targets;
  for (int i = 0; i < rayCount; i++) targets.push_back(verts[size_t(rng() % verts.size())] + Vector(0.004f, 0, 0));

  // The hair, as tesk-render compiles a node of it.
  TeskRenderer renderer;
  PluginClassDesc<GeomMayaHairPlugin> desc(2010021001, "GeomMayaHair", {EXT_STATIC_GEOM_SOURCE, EXT_TESK_PLUGIN});
  auto* hair = static_cast<GeomMayaHairPlugin*>(desc.newPlugin(nullptr));
  hair->setParameter(new TeskPluginParameter("num_hair_vertices", TeskParamValue::ofIntList(counts)));
  hair->setParameter(new TeskPluginParameter("hair_vertices", TeskParamValue::ofVectorList(verts)));
  hair->setParameter(new TeskPluginParameter(
      "widths", TeskParamValue::ofList(std::vector<TeskParamValue>(verts.size(), TeskParamValue::ofFloat(width)))));
  hair->frameBegin(&renderer);
  DynamicMemoryManager manager;
  int64_t hairBytes = 0;
  double hairSpeed = 0;
  int hairHits = 0;
  {
    EmbreeRayServer server(1);
    renderer.getSequenceData().rayServer = &server;
    auto* inst = static_cast<MayaHairInstance*>(
        hair->newInstance(nullptr, nullptr, 0, nullptr, nullptr, Transform::identity(), 0, nullptr, 1));
    const TraceTransform tm{Transform::identity()};
    const double t0 = 0;
    inst->compileGeometry(&renderer, &tm, &t0, 1);
    server.build(1, &manager, nullptr, nullptr);
    hairSpeed = benchRaySpeed(server, targets, across, hairHits);
    hairBytes = manager.getPeakBytes();
    renderer.getSequenceData().rayServer = nullptr;
    server.clear();
    inst->clearGeometry();
    delete inst;
  }

  // The same ribbons (full width 2 w across x) as two triangles a segment.
  DynamicMemoryManager triangleManager;
  EmbreeRayServer triangles(1);
  for (int s = 0; s < strands; s++)
    for (int k = 0; k + 1 < knots; k++) {
      const Vector p0 = verts[size_t(s * knots + k)], p1 = verts[size_t(s * knots + k + 1)], a(width, 0, 0);
      const Vector a0 = p0 + a, b0 = p0 - a, a1 = p1 + a, b1 = p1 - a;
      const float f0[9] = {a0.x, a0.y, a0.z, a1.x, a1.y, a1.z, b1.x, b1.y, b1.z};
      const float f1[9] = {a0.x, a0.y, a0.z, b1.x, b1.y, b1.z, b0.x, b0.y, b0.z};
      triangles.addStaticTriangle(nullptr, triangles.newId(), f0);
      triangles.addStaticTriangle(nullptr, triangles.newId(), f1);
    }
  triangles.build(1, &triangleManager, nullptr, nullptr);
  int triangleHits = 0;
  const double triangleSpeed = benchRaySpeed(triangles, targets, across, triangleHits);
  // A mesh holding them: three vertices of 3 floats and three indices per triangle.
  const int64_t triangleBytes = int64_t(strands) * (knots - 1) * 2 * (9 * 4 + 3 * 4);

  std::printf("bench_hair: %d strands of %d segments, %d rays, one thread, tesk-render's server\n", strands,
              knots - 1, rayCount);
  printBesideTriangles("", "hair", {"two triangles a segment (yardstick)", triangleSpeed, triangleHits, triangleBytes},
                       {"GeomMayaHair (expanded peak bytes)", hairSpeed, hairHits, int64_t(hairBytes)});
  hair->frameEnd(&renderer);
  desc.deletePlugin(hair);
  return 0;
}
