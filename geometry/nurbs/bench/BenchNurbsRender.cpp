// bench_nurbsrender: a torus tessellated by GeomStaticNURBS in the render
// loop beside GeomStaticMesh holding the same triangles, on one thread
// (camera samples per second, and the bytes each keeps per triangle), and
// the adaptive tessellation's triangles per second beside OCCT's
// BRepMesh_IncrementalMesh (libocct-modeling-algorithms-dev, the yardstick
// only) meshing the same face at the same deflection. Ratios of the same run.
#include "geometry/nurbs/AdaptivePartition.h"
#include "geometry/nurbs/StaticNurbsInstance.h"
#include "geometry/nurbs/StaticNurbsInstanceKeyframe.h"
#include "platform/testing/BenchTiming.h"
#include "geometry/nurbs/tests/NurbsShapes.h"
#include "geometry/nurbs/tests/NurbsTestKit.h"
#include "geometry/nurbs/tests/OcctSurface.h"
#include "geometry/nurbs/tests/PartitionPrimitiveKit.h"
#include "platform/testing/RecordingRayServer.h"
#include "platform/renderer/RenderLoop.h"
#include "platform/renderer/SceneFile.h"
#include "platform/renderer/SceneNode.h"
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

struct Tessellated {
  int triangles = 0;
  size_t bytes = 0;
  std::vector<float> corners;
  SurfacePatch patch;
};

// The torus compiled by a new render instance into `server`.
std::unique_ptr<StaticNurbsInstance> compileInto(RecordingServer& server, NurbsObjects& objects, GeomStaticNURBS* torus) {
  objects.renderer.getSequenceData().rayServer = &server;
  objects.frameEnd();
  objects.frameBegin();
  std::unique_ptr<StaticNurbsInstance> instance(static_cast<StaticNurbsInstance*>(
      torus->newInstance(nullptr, nullptr, 1, nullptr, nullptr, Transform::identity(), 0, nullptr, 1)));
  const TraceTransform tm(Transform::identity());
  const double t = 0;
  instance->compileGeometry(&objects.renderer, &tm, &t, 1);
  return instance;
}

// The torus compiled once by a render instance into a recording server.
Tessellated tessellate(NurbsObjects& objects, GeomStaticNURBS* torus, bool keep) {
  RecordingServer server;
  std::unique_ptr<StaticNurbsInstance> instance = compileInto(server, objects, torus);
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

// The leaves the torus's partition makes on demand.
int leafCount(NurbsObjects& objects, GeomStaticNURBS* torus) {
  RecordingServer server;
  std::unique_ptr<StaticNurbsInstance> instance = compileInto(server, objects, torus);
  const int leaves = int(server.dynamicPrimitives.size());
  instance->clearGeometry();
  return leaves;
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

// The view over the torus (or one of `fov` radians at `target` from 10 units above it).
std::string sceneText(const std::string& geometry, double fov = viewFov, double targetX = 0) {
  std::ostringstream s;
  s << R"({"render": {"width": )" << imageWidth << R"(, "height": )" << imageWidth
    << R"(, "samples": 4, "seed": 1, "output": "bench.exr",
  "camera": {"position": [)" << targetX << ", 0, " << viewDistance << R"(], "target": [)" << targetX
    << R"(, 0, 0], "up": [0, 1, 0], "fov": )" << fov * 180 / 3.14159265358979 << R"(}},
"plugins": [
{"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0, 0, 0]}},
{"type": "TestLightTex", "name": "tex", "params": {"mode": 0}},
{"type": "TestBSDFMtl", "name": "show", "params": {"bsdf": "light", "color": "@tex"}},
)" << geometry
    << R"(,
{"type": "Node", "name": "node", "params": {"geometry": "@shape", "material": "@show"}}]})";
  return s.str();
}

// One render of the scene text on one thread (the best of three): its
// seconds and the peak of the on-demand geometry's books.
struct Timed {
  double seconds = 0;
  int64_t peakBytes = 0, expansions = 0;
};
Timed renderTimed(const std::string& text) {
  TempFolder dir;
  const std::string path = dir.write("scene.json", text);
  DefaultPluginManager* manager = openScenePlugins((std::string(TESK_PLUGIN_DIR) + ";" + TESK_TEST_PLUGIN_DIR).c_str());
  Timed best{1e30, 0};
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
      best = {0, 0, 0};
      break;
    }
    best.seconds = std::min(best.seconds, result.seconds);
    best.peakBytes = result.dynamicPeakBytes;
    best.expansions = result.dynamicExpansions;
    scene.clear();
    manager->deleteAllPlugins();
  }
  closeScenePlugins(manager);
  return best;
}
double renderSeconds(const std::string& text) { return renderTimed(text).seconds; }

}  // namespace

int main() {
  NurbsObjects objects;
  objects.renderer.getFrameData().fov = float(viewFov);
  objects.renderer.getFrameData().output.imgWidth = imageWidth;
  objects.renderer.getFrameData().cameraView.position = TracePoint(0, 0, viewDistance);
  GeomStaticNURBS* torus = objects.surface("shape");
  setTorus(torus, majorRadius, minorRadius, 16, flatness);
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

  // On demand: the leaves tessellate where rays reach them, beside the
  // tessellation made at set-up, for the whole torus in view and for a view
  // of about a tenth of its ring (the partition's leaves are long strips, so
  // it reaches more than a tenth of them). Bytes: the books' peak (triangles
  // and their tables) and the leaves' primitives, beside the keyframe's
  // tables and the server's corners.
  const std::string onDemand = R"({"type": "GeomStaticNURBS", "name": "shape", "params": {)" +
                               torusParams(majorRadius, minorRadius) +
                               R"(, "maxSubdivDepth": 16, "flatnessCoef": 0.5}})";
  const double tenthFov = 2 * std::atan(minorRadius / viewDistance);
  struct View {
    const char* label;
    double fov, targetX;
  } views[] = {{"on demand, whole torus in view", viewFov, 0}, {"on demand, a tenth of the ring", tenthFov, majorRadius}};
  for (const View& v : views) {
    const Timed lazy = renderTimed(sceneText(onDemand, v.fov, v.targetX));
    const Timed eager = renderTimed(sceneText(nurbs, v.fov, v.targetX));
    // The partition follows the view's pixels: both tessellations at this view.
    objects.renderer.getFrameData().fov = float(v.fov);
    objects.renderer.getFrameData().cameraView.position = TracePoint(v.targetX, 0, viewDistance);
    const Tessellated atOnce = tessellate(objects, torus, false);
    NurbsObjects::set(torus, "generateStatic", TeskParamValue::ofBool(false));
    const int leaves = leafCount(objects, torus);
    NurbsObjects::set(torus, "generateStatic", TeskParamValue::ofBool(true));
    const double lazyBytes = double(lazy.peakBytes) + double(leaves) * sizeof(StaticNurbsPartitionPrimitive);
    // generateStatic: the keyframe's tables and the server's copy of the corners.
    const double eagerBytes = double(atOnce.bytes) + double(atOnce.triangles) * 9 * sizeof(float);
    std::printf("%-44s %10.0f samples/s %-32s %10.0f samples/s ratio %.2f\n", v.label, samples / lazy.seconds,
                "generateStatic", samples / eager.seconds, eager.seconds / lazy.seconds);
    std::printf("  %-42s %10.0f bytes     %-32s %10.0f bytes     ratio %.2f\n",
                (std::to_string(lazy.expansions) + " of " + std::to_string(leaves) + " leaves reached, peak bytes").c_str(),
                lazyBytes,
                (std::to_string(atOnce.triangles) + " triangles at once").c_str(), eagerBytes,
                lazyBytes / std::max(eagerBytes, 1.0));
  }
  return 0;
}
