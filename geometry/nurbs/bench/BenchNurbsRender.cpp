// bench_nurbsrender: a torus tessellated by GeomStaticNURBS in the render
// loop beside GeomStaticMesh holding the same triangles, on one thread
// (camera samples per second, and the bytes each keeps per triangle), and
// the adaptive tessellation's triangles per second beside OCCT's
// BRepMesh_IncrementalMesh (libocct-modeling-algorithms-dev, the yardstick
// only) meshing the same face at the same deflection. Ratios of the same run.
#include "geometry/nurbs/AdaptivePartition.h"
#include "geometry/nurbs/StaticNurbsInstance.h"
#include "geometry/nurbs/StaticNurbsInstanceKeyframe.h"
#include "geometry/nurbs/bench/BenchTiming.h"
#include "geometry/nurbs/tests/NurbsShapes.h"
#include "geometry/nurbs/tests/NurbsTestKit.h"
#include "geometry/nurbs/tests/OcctSurface.h"
#include "geometry/nurbs/tests/RecordingRayServer.h"
#include "platform/render/RenderLoop.h"
#include "platform/render/SceneFile.h"
#include "platform/render/SceneNode.h"
#include "platform/testing/TempFolder.h"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <TopoDS_Face.hxx>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

// The view both measures share: 10 units up the z axis over the torus, 0.5
// radians over `imageWidth` pixels.
constexpr int imageWidth = 320;
constexpr double viewDistance = 10, viewFov = 0.5, flatness = 0.5;
constexpr double majorRadius = 2, minorRadius = 0.6;

TeskParamValue cvRows(const ControlGrid& g, bool weights) {
  std::vector<TeskParamValue> rows;
  for (const auto& row : g) {
    std::vector<TeskParamValue> items;
    for (const WeightedPoint& p : row)
      items.push_back(weights ? TeskParamValue::ofFloat(p.w)
                              : TeskParamValue::ofVector(Vector(float(p.x * p.w), float(p.y * p.w), float(p.z * p.w))));
    rows.push_back(list(std::move(items)));
  }
  return list(std::move(rows));
}

struct Tessellated {
  int triangles = 0;
  size_t bytes = 0;
  std::vector<float> corners;
  SurfacePatch patch;
};

// The torus compiled once by a render instance into a recording server.
Tessellated tessellate(NurbsObjects& objects, GeomStaticNURBS* torus, bool keep) {
  RecordingServer server;
  objects.renderer.getSequenceData().rayServer = &server;
  objects.frameEnd();
  objects.frameBegin();
  std::unique_ptr<StaticNurbsInstance> instance(static_cast<StaticNurbsInstance*>(
      torus->newInstance(nullptr, nullptr, 1, nullptr, nullptr, Transform::identity(), 0, nullptr, 1)));
  const TraceTransform tm(Transform::identity());
  const double t = 0;
  instance->compileGeometry(&objects.renderer, &tm, &t, 1);
  Tessellated out;
  if (!instance->keyframes.empty()) {
    const StaticNurbsInstanceKeyframe& k = *instance->keyframes[0];
    out.triangles = k.triangleCount;
    out.bytes = k.params.size() * sizeof(NurbsTriangleParams) + k.corners0.size() * sizeof(float);
    if (keep) out.corners = k.corners0, out.patch = rootPatch(instance->samples[0]);
  }
  instance->clearGeometry();
  return out;
}

// The face's triangles as its BRep text tells them: "Triangulations n",
// then a line per triangulation led by its node and triangle counts (the
// Debian OCCT headers of Poly_Triangulation do not compile).
int occtTriangles(const TopoDS_Face& face) {
  std::ostringstream text;
  BRepTools::Write(face, text);
  std::istringstream in(text.str());
  std::string word;
  while (in >> word && word != "Triangulations") {}
  int count = 0, nodes = 0, triangles = 0;
  if (!(in >> count) || count < 1) return 0;
  in >> nodes >> triangles;
  return triangles;
}

std::string sceneText(const std::string& geometry) {
  std::ostringstream s;
  s << R"({"render": {"width": )" << imageWidth << R"(, "height": )" << imageWidth
    << R"(, "samples": 4, "seed": 1, "output": "bench.exr",
  "camera": {"position": [0, 0, )" << viewDistance << R"(], "target": [0, 0, 0], "up": [0, 1, 0], "fov": )"
    << viewFov * 180 / 3.14159265358979 << R"(}},
"plugins": [
{"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0, 0, 0]}},
{"type": "TestLightTex", "name": "tex", "params": {"mode": 0}},
{"type": "TestBSDFMtl", "name": "show", "params": {"bsdf": "light", "color": "@tex"}},
)" << geometry
    << R"(,
{"type": "Node", "name": "node", "params": {"geometry": "@shape", "material": "@show"}}]})";
  return s.str();
}

// Seconds of one render of the scene text on one thread (the best of three).
double renderSeconds(const std::string& text) {
  TempFolder dir;
  const std::string path = dir.write("scene.json", text);
  DefaultPluginManager* manager = openScenePlugins((std::string(TESK_PLUGIN_DIR) + ";" + TESK_TEST_PLUGIN_DIR).c_str());
  double best = 1e30;
  for (int i = 0; i < 3; i++) {
    Scene scene;
    std::string error;
    RenderOptions options;
    options.threads = 1;
    options.quiet = true;
    options.output = dir.file("out.exr");
    RenderResult result;
    if (!loadScene(path, *manager, scene, error) || !renderScene(scene, options, result, error)) {
      std::fprintf(stderr, "bench_nurbsrender: %s\n", error.c_str());
      best = 0;
      break;
    }
    best = std::min(best, result.seconds);
    scene.clear();
    manager->deleteAllPlugins();
  }
  closeScenePlugins(manager);
  return best;
}

}  // namespace

int main() {
  NurbsObjects objects;
  objects.renderer.getFrameData().fov = float(viewFov);
  objects.renderer.getFrameData().output.imgWidth = imageWidth;
  objects.renderer.getFrameData().cameraView.position = TracePoint(0, 0, viewDistance);
  GeomStaticNURBS* torus = objects.surface("shape");
  const ControlGrid grid = torusGrid(majorRadius, minorRadius);
  NurbsObjects::set(torus, "cvs", cvRows(grid, false));
  NurbsObjects::set(torus, "weights", cvRows(grid, true));
  NurbsObjects::set(torus, "uDegree", TeskParamValue::ofInt(2));
  NurbsObjects::set(torus, "vDegree", TeskParamValue::ofInt(2));
  NurbsObjects::set(torus, "uKnots", floats({0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4}));
  NurbsObjects::set(torus, "vKnots", floats({0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4}));
  NurbsObjects::set(torus, "maxSubdivDepth", TeskParamValue::ofInt(16));
  NurbsObjects::set(torus, "flatnessCoef", TeskParamValue::ofFloat(flatness));
  NurbsObjects::set(torus, "generateStatic", TeskParamValue::ofBool(true));
  torus->renderBegin(&objects.renderer);

  // Tessellation: ours (surface, partition and triangles) beside OCCT's mesher.
  const Tessellated once = tessellate(objects, torus, true);
  int triangles = 0;
  const double ours = bestSeconds([&] { triangles = tessellate(objects, torus, false).triangles; });
  // The flatness in pixels as a distance at the torus (about viewDistance away).
  const double deflection = flatness * viewDistance * 2 * std::tan(viewFov / 2) / imageWidth;
  int occt = 0;
  TopoDS_Face face;
  const double theirs = bestSeconds([&] {
    TopoDS_Face copy = BRepBuilderAPI_MakeFace(occtSurface(once.patch), 1e-7).Face();
    BRepMesh_IncrementalMesh mesh(copy, deflection, false, 0.5, false);
    face = copy;
  });
  occt = occtTriangles(face);
  std::printf("bench_nurbsrender: torus %g/%g, flatness %g pixels (deflection %.5f), one thread; ratios are ours "
              "over the yardstick (above 1: ours is faster, or keeps more)\n",
              majorRadius, minorRadius, flatness, deflection);
  std::printf("  %d triangles (OCCT: %d)\n", triangles, occt);
  const double ourRate = triangles / ours, occtRate = occt / theirs;
  std::printf("%-44s %10.0f tri/s   %-34s %10.0f tri/s   ratio %.2f\n", "adaptive tessellation", ourRate,
              "BRepMesh_IncrementalMesh", occtRate, ourRate / occtRate);

  // Rendering: the surface beside a mesh of its own triangles.
  std::ostringstream mesh;
  mesh.precision(9);
  mesh << R"({"type": "GeomStaticMesh", "name": "shape", "params": {"vertices": [)";
  for (size_t i = 0; i < once.corners.size(); i += 3)
    mesh << (i ? ", [" : "[") << once.corners[i] << ", " << once.corners[i + 1] << ", " << once.corners[i + 2] << "]";
  mesh << R"(], "faces": [)";
  for (int i = 0; i < 3 * once.triangles; i++) mesh << (i ? ", " : "") << i;
  mesh << "]}}";
  const std::string nurbs = R"({"type": "GeomStaticNURBS", "name": "shape", "params": {)" +
                            torusParams(majorRadius, minorRadius) +
                            R"(, "maxSubdivDepth": 16, "flatnessCoef": 0.5, "generateStatic": true}})";
  const double nurbsSeconds = renderSeconds(sceneText(nurbs));
  const double meshSeconds = renderSeconds(sceneText(mesh.str()));
  const double samples = double(imageWidth) * imageWidth * 4;
  std::printf("%-44s %10.0f samples/s %-32s %10.0f samples/s ratio %.2f\n", "render of the tessellated surface",
              samples / nurbsSeconds, "GeomStaticMesh, same triangles", samples / meshSeconds,
              meshSeconds / nurbsSeconds);
  const double meshBytes = double(once.triangles) * (9 * 4 + 3 * 4);  // unshared corners and their indices
  std::printf("%-44s %10.0f B/tri   %-34s ratio %.2f\n", "bytes kept per triangle",
              double(once.bytes) / std::max(once.triangles, 1), "GeomStaticMesh (corners, indices)",
              double(once.bytes) / std::max(meshBytes, 1.0));
  return 0;
}
