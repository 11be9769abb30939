// Test fixture for on-demand NURBS leaves in-process: a torus (or any
// surface the test sets) compiled by a render instance into a recording ray
// server, a dynamic raycaster that keeps the children it is given and hands
// out ids, and the triangles of every leaf as sorted corner lists to compare
// with the keyframe's own tessellation.
#pragma once
#include "framework/MovingTriangle.h"
#include "framework/StaticTriangle.h"
#include "geometry/nurbs/StaticNurbsInstance.h"
#include "geometry/nurbs/StaticNurbsInstanceKeyframe.h"
#include "geometry/nurbs/StaticNurbsPartitionPrimitive.h"
#include "geometry/nurbs/tests/NurbsShapes.h"
#include "geometry/nurbs/tests/NurbsTestKit.h"
#include "platform/testing/RecordingRayServer.h"
#include "platform/core/TeskRaycaster.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace TUtils::Testing {

// Keeps the children inserted (locked, so that threads may expand at once)
// and hands out ids from a running counter.
class ChildRecorder : public DynamicRaycasterBase {
public:
  void removeChildren(int, GenericPrimitive* primitive) override {
    std::lock_guard<std::mutex> hold(lock);
    for (auto it = children.begin(); it != children.end();)
      it = (*it)->owner == primitive ? children.erase(it) : std::next(it);
  }
  void insertPrimitive(int, GenericPrimitive* primitive, GeometryGenerator* owner, int id) override {
    std::lock_guard<std::mutex> hold(lock);
    primitive->owner = owner;
    primitive->id = id;
    children.insert(primitive);
    inserted++;
  }
  void forgetPrimitive(int, GenericPrimitive* primitive) override {
    std::lock_guard<std::mutex> hold(lock);
    children.erase(primitive);
  }
  int newId() override { return next.fetch_add(1); }
  int newIds(int count) override {
    reservations++;
    return next.fetch_add(count);
  }
  size_t childCount() {
    std::lock_guard<std::mutex> hold(lock);
    return children.size();
  }

  std::mutex lock;
  std::set<GenericPrimitive*> children;
  int inserted = 0;
  std::atomic<int> next{1000}, reservations{0};
};

// The torus of radii R and r (torusGrid) as the plug-in's surface, with its
// partition's depth and flatness.
inline void setTorus(GeomStaticNURBS* s, double R, double r, int maxDepth, double flatness) {
  const ControlGrid grid = torusGrid(R, r);
  NurbsObjects::set(s, "cvs", cvRows(grid, false));
  NurbsObjects::set(s, "weights", cvRows(grid, true));
  NurbsObjects::set(s, "uDegree", TeskParamValue::ofInt(2));
  NurbsObjects::set(s, "vDegree", TeskParamValue::ofInt(2));
  NurbsObjects::set(s, "uKnots", floats({0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4}));
  NurbsObjects::set(s, "vKnots", floats({0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4}));
  NurbsObjects::set(s, "maxSubdivDepth", TeskParamValue::ofInt(maxDepth));
  NurbsObjects::set(s, "flatnessCoef", TeskParamValue::ofFloat(flatness));
}

using Corners = std::array<float, 9>;

// A triangle's corners: a static one's, a moving one's at time `time`.
inline Corners cornersOf(const GenericPrimitive* t, float time = 0) {
  Corners c{};
  for (int k = 0; k < 3; k++) {
    Vector p;
    if (const auto* s = dynamic_cast<const StaticTriangle*>(t)) p = s->vertex(k);
    if (const auto* m = dynamic_cast<const MovingTriangle*>(t)) p = m->vertexAt(k, time);
    c[size_t(3 * k)] = p.x, c[size_t(3 * k + 1)] = p.y, c[size_t(3 * k + 2)] = p.z;
  }
  return c;
}

class PartitionPrimitiveFixture {
public:
  // The torus of radii 2 and 0.6, seen from 10 units up the z axis at a
  // flatness of `flatness` pixels.
  explicit PartitionPrimitiveFixture(double flatness = 1) {
    renderer.getSequenceData().rayServer = &server;
    renderer.getFrameData().fov = 0.5f;
    renderer.getFrameData().output.imgWidth = 160;
    renderer.getFrameData().cameraView.position = TracePoint(0, 0, 10);
    surface = objects.surface("torus");
    setTorus(surface, 2, 0.6, 12, flatness);
  }
  ~PartitionPrimitiveFixture() { clear(); }

  // A new instance compiled at the samples' times (the frame before ended),
  // on demand or with generateStatic.
  void compile(bool generateStatic, std::vector<TraceTransform> transforms = {TraceTransform(Transform::identity())},
               std::vector<double> times = {0}) {
    clear();
    NurbsObjects::set(surface, "generateStatic", TeskParamValue::ofBool(generateStatic));
    objects.frameEnd();
    surface->renderBegin(&renderer);
    objects.frameBegin();
    instance.reset(static_cast<StaticNurbsInstance*>(
        surface->newInstance(nullptr, nullptr, 7, nullptr, nullptr, Transform::identity(), 3, nullptr, 1)));
    instance->compileGeometry(&renderer, transforms.data(), times.data(), int(transforms.size()));
  }
  void clear() {
    if (instance) instance->clearGeometry();
    instance.reset();
    server.triangles.clear();
    server.dynamicPrimitives.clear();
    server.dynamicMoving.clear();
  }
  StaticNurbsInstanceKeyframe& keyframe(int i = 0) { return *instance->keyframes[size_t(i)]; }
  // The keyframe's own triangles (generateStatic) at its start and end, sorted.
  std::vector<Corners> recorded(bool atEnd = false) const {
    std::vector<Corners> out;
    for (const RecordedTriangle& t : server.triangles) {
      Corners c;
      std::copy(atEnd ? t.end : t.start, (atEnd ? t.end : t.start) + 9, c.begin());
      out.push_back(c);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // Every leaf of keyframe i expanded into `raycaster` on thread 0; their
  // triangles at `time`, sorted.
  std::vector<Corners> expandAll(DynamicRaycasterBase& raycaster, int i = 0, float time = 0) {
    std::vector<Corners> out;
    for (auto& p : keyframe(i).primitives) {
      p->part().expand(nullptr, 0, &raycaster);
      for (GenericPrimitive* t : p->triangles()) out.push_back(cornersOf(t, time));
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  NurbsObjects objects;
  TeskRenderer& renderer = objects.renderer;
  RecordingServer server;
  GeomStaticNURBS* surface = nullptr;
  std::unique_ptr<StaticNurbsInstance> instance;
};

}  // namespace TUtils::Testing
