// What the hair primitive tests share: strands built from an axis and a
// radius per vertex (side vectors perpendicular to the local tangent, so
// the ribbon's half-width at a vertex is its radius), a parent that owns
// their arrays and answers as their strand owner, a recording raycaster for
// driving one strand by hand, and a scene of strands in the default ray
// server reached through RayServerInterface.
#pragma once
#include "geometry/hairstrands/HairStrandList.h"
#include "platform/core/DynamicMemoryManager.h"
#include "platform/testing/RecordingRaycaster.h"
#include "raycast/rayserver/DefaultRayServer.h"

#include <memory>
#include <random>
#include <vector>

namespace HairTest {

using namespace TUtils;

// One strand's vertex data; velocities are empty for a strand at rest.
struct StrandShape {
  std::vector<Vector> points, side1, side2;
  std::vector<Vector> pointVelocities, side1Velocities, side2Velocities;
  float t0 = 0, t1 = 1;

  bool moving() const { return !pointVelocities.empty(); }
  int count() const { return int(points.size()); }
  HairVertex at(int k, float time) const;
  // The radius (half-width) at vertex k and time.
  float radius(int k, float time) const { return at(k, time).a.length(); }
};

// Vertices along `points` with radius radii[k]; the sides follow the local
// tangent.
StrandShape strandThrough(const std::vector<Vector>& points, const std::vector<float>& radii);
// n vertices on the straight line from a to b, radius r0 at a to r1 at b.
StrandShape straightStrand(const Vector& a, const Vector& b, int n, float r0, float r1);
// n vertices on an arc of radius `bend` in the xy plane from `start`, each
// segment `length` long, turning by `degrees` per vertex.
StrandShape bentStrand(const Vector& start, int n, float length, float degrees, float r);
// shape moving with `velocity`, stretching along itself by `stretch` per
// unit time between its ends, widths growing by `widen` per unit time, over
// [t0, t1].
StrandShape moving(StrandShape shape, const Vector& velocity, float stretch, float widen, float t0, float t1);

// The parent of a set of strands: owns their arrays and tells their vertex
// counts (strandId - firstId indexes shapes).
class TestHair : public GeometryGenerator, public HairGeneratorBase {
public:
  std::vector<StrandShape> shapes;
  int firstId = 1;
  int flat = 0;

  int getSideCount() override { return 0; }
  int getVertexCount(int strandId) override;
  int getKnotCount() override { return 0; }
  void getSideTables(const float** cosines, const float** sines) override {
    *cosines = *sines = nullptr;
  }
  int getFlatNormals() override { return flat; }

  // One strand per shape, strandId firstId + index, initialised, in `list`.
  void makeStrands(HairStrandList& list, std::vector<GenericPrimitive*>& strands);
};

// Strands of the shapes made into a list of their own, in no ray server.
struct MadeStrands {
  TestHair hair;
  HairStrandList list;
  std::vector<GenericPrimitive*> strands;
  explicit MadeStrands(std::vector<StrandShape> shapes) {
    hair.shapes = std::move(shapes);
    hair.makeStrands(list, strands);
  }
};

// Strands in a ray server (the default one unless given) with a dynamic
// memory manager, reached only through RayServerInterface.
struct HairScene {
  TestHair hair;
  HairStrandList list;
  std::vector<GenericPrimitive*> strands;
  std::unique_ptr<DynamicMemoryManager> manager;
  std::unique_ptr<RayServerInterface> server;

  explicit HairScene(std::vector<StrandShape> shapes) { hair.shapes = std::move(shapes); }
  ~HairScene();
  // Registers every strand (moving shapes as moving primitives) with the
  // server (a DefaultRayServer when null) and builds.
  RayServerInterface& build(DynamicMemoryPolicy policy = DynamicMemoryPolicy(), int threads = 1,
                            std::unique_ptr<RayServerInterface> with = nullptr);
  // The nearest hit (distance < 0 for none) of the ray on that thread.
  RayHit trace(RayRecord ray, int thread = 0);
};

// The ray's view of one segment, in double precision (a reference written
// apart from the segments' own test).
struct SegmentView {
  bool hit = false;     // through the ray-facing quad, seen along the ray
  double distance = 0;  // of the ray's closest approach to the segment's line
  double along = 0;     // the closest approach's parameter on the segment
  double gap = 0;       // the closest approach's distance from the line
  double across = 0;    // signed by the first width vector, over its length
  double margin = 0;    // distance in the view plane from the nearest quad edge or diagonal
  double sine = 0;      // of the angle between ray and segment
};
SegmentView viewSegment(const HairVertex& v0, const HairVertex& v1, const RayRecord& ray);

// A ray from about 3 units away through a random point within 2.5 radii of
// a random point of the shape's axis, at a random time of its range; the
// origin is representable in single precision.
RayRecord rayNear(std::mt19937& rng, const StrandShape& shape);

}  // namespace HairTest
