// Meshes of the smoothed-mesh tests, compiled by the built GeomStaticMesh
// library: a GeomStaticMesh plug-in from vertices, faces, per-face hidden
// sides and a map channel, lent to a displaced-mesh instance base for its
// compiled mesh and transforms; the renderer's progress object records the
// warnings. One test thread.
#pragma once
#include "framework/base/TeskPlugin.h"
#include "geometry/meshbase/BaseDisplacedMeshInstance.h"
#include "geometry/smoothedmesh/SubdivMesh.h"
#include "geometry/staticmesh/MeshInfo.h"
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/testing/StaticMeshPlugins.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace TUtils {

struct TestMesh {
  TestMesh() = default;
  TestMesh(std::vector<Vector> vertices, std::vector<int> faces, std::vector<int> hiddenSides = {})
      : vertices(std::move(vertices)), faces(std::move(faces)), hiddenSides(std::move(hiddenSides)) {}

  std::vector<Vector> vertices;
  std::vector<int> faces;
  std::vector<int> hiddenSides;  // per face a mask of hidden sides (bit k: side k); empty: all visible
  std::vector<Vector> uvw;       // map channel 0, with uvwFaces; empty: none
  std::vector<int> uvwFaces;
};

// The unit cube of 12 triangles, each side's diagonal hidden.
inline TestMesh cubeMesh() {
  TestMesh m;
  for (int i = 0; i < 8; i++) m.vertices.push_back(Vector(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)));
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& q : quads) {
    m.faces.insert(m.faces.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
    m.hiddenSides.insert(m.hiddenSides.end(), {4, 1});  // the diagonal q0-q2 in both
  }
  return m;
}

class SmoothedTestRig {
public:
  SmoothedTestRig() { renderer.getSequenceData().progress = &log; }
  ~SmoothedTestRig() {
    for (auto& i : instances) i->clearGeometry();
  }

  bool ok() const { return meshes.ok(); }

  // A compiled mesh of `m` placed by `transform`, or null.
  MeshInfo* compile(const TestMesh& m, const TraceTransform& transform = TraceTransform(Matrix::identity(), TracePoint()),
                    const char* name = "testMesh") {
    Plugin* mesh = meshes.make(name);
    auto* tesk = static_cast<TeskPluginInterface*>(mesh->getInterface(EXT_TESK_PLUGIN));
    tesk->setParameter(new TeskPluginParameter("vertices", TeskParamValue::ofVectorList(m.vertices)));
    tesk->setParameter(new TeskPluginParameter("faces", TeskParamValue::ofIntList(m.faces)));
    if (!m.hiddenSides.empty()) {
      std::vector<int> packed((m.hiddenSides.size() + 9) / 10, 0);
      for (size_t f = 0; f < m.hiddenSides.size(); f++)
        packed[f / 10] |= (7 & ~m.hiddenSides[f]) << (3 * (f % 10));
      tesk->setParameter(new TeskPluginParameter("edge_visibility", TeskParamValue::ofIntList(packed)));
    }
    if (!m.uvw.empty()) {
      auto channel = TeskParamValue::ofList(
          {TeskParamValue::ofInt(0), TeskParamValue::ofVectorList(m.uvw), TeskParamValue::ofIntList(m.uvwFaces)});
      tesk->setParameter(new TeskPluginParameter("map_channels", TeskParamValue::ofList({channel})));
    }
    instances.emplace_back(new BaseDisplacedMeshInstance(mesh, mesh, nullptr, nullptr, 1, nullptr, nullptr, transform,
                                                         2, nullptr, 1));
    BaseDisplacedMeshInstance* inst = instances.back().get();
    const double t = 0;
    inst->compileGeometry(&renderer, &transform, &t, 1);
    return inst->sampleMeshes ? inst->sampleMeshes[0] : nullptr;
  }

  // The prepared mesh of `m`, warnings naming `instanceName`.
  void prepare(SubdivMesh& out, const TestMesh& m, const char* instanceName = "smoothed",
               const TraceTransform& transform = TraceTransform(Matrix::identity(), TracePoint())) {
    MeshInfo* info = compile(m, transform);
    ASSERT_NE(info, nullptr);
    buildSubdivMesh(out, info, info, transform, transform, 0, &log, instanceName);
  }

  std::vector<std::string> warnings() const {
    std::vector<std::string> out;
    for (const auto& e : log.entries())
      if (e.entry == RecordingProgress::entryLine && e.kind == ProgressCallback::lineWarning) out.push_back(e.text);
    return out;
  }

  StaticMeshPlugins meshes;
  TeskRenderer renderer;
  RecordingProgress log;
  std::vector<std::unique_ptr<BaseDisplacedMeshInstance>> instances;
};

}  // namespace TUtils
