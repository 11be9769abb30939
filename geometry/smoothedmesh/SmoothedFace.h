// One smoothed face of a prepared subdivision mesh as an on-demand primitive:
// a kept triangle with three visible sides, or the quad of the two triangles
// across a hidden edge. init collects the face's corner rings and finds its
// box by one tessellation; when a ray reaches the box the raycaster expands
// the face, which tessellates itself through a subdivision patch and hands
// one triangle per grid triangle to the raycaster as its children. The
// static face (SmoothedFace) tessellates one sample into StaticTriangles;
// the moving face (MovingSmoothedFace) both ends of a motion segment at once
// (a patch over VectorPair) into MovingTriangles, keeps its per-point arrays
// for both ends and answers its queries at a ray's time. The two share this
// one body; the motion policy gives the box kind and the type code.
// Collapsing frees the triangles and the per-point arrays; the box, levels
// and the triangles' ids (reserved once) stay. At hits the face answers the
// surface queries from those arrays (SmoothedFaceQueries.cpp): the hit's
// place on the mesh, smooth or displaced normals, the uvw of a map channel
// (each channel's grid built on its first query), the unsmoothed point and
// the uvw and face bases.
//
// The mesh primitive owns the faces (one array per expansion). Expansion and
// collapse of one face never run on two threads at once (the raycaster sees
// to it); the hit queries only read the expanded face, from any thread,
// except that the first query of a channel builds its grid under the face's
// channel lock.
#pragma once
#include "framework/DynamicPrimitive.h"
#include "framework/PrimitiveList.h"
#include "framework/SmoothedFaceInterface.h"
#include "framework/base/BitArray.h"
#include "framework/base/CriticalSection.h"
#include "geometry/smoothedmesh/RingCollector.h"
#include "geometry/smoothedmesh/SmoothedMotion.h"
#include "geometry/smoothedmesh/SubdivMesh.h"

#include <atomic>
#include <memory>

namespace TUtils {

class RayServerInterface;
class StaticSmoothedDisplacementFunc;
class VertexCallback;
struct RayPacket;
struct RayPacketHits;

// Where a hit lies on the mesh: the kept triangle and its corner weights.
struct FaceHitMapping {
  int keptFace = -1;
  Vector bary{0, 0, 0};
};

// One map channel's uvw at a grid point and its derivative by position
// (zero where the grid is degenerate).
struct GridUVW {
  Vector uvw{0, 0, 0};
  Matrix uvwDerivative{0.0f};
};

// The map channels of an expanded face: per channel its corner rings and
// gaps, whether they could be collected, and its uvw grid with a flag set
// once the grid is built (under buildLock, at the channel's first query).
struct FaceChannels {
  explicit FaceChannels(int count, int points);
  int64_t byteSize() const;

  int count;
  int points;
  BitArray valid;
  std::unique_ptr<std::atomic<unsigned char>[]> built;
  std::unique_ptr<std::unique_ptr<GridUVW[]>[]> grids;
  std::unique_ptr<CornerRing[]> rings;  // four per channel
  std::unique_ptr<int[]> gaps;          // four per channel
  std::atomic<int> builds{0};           // grids built so far
  CriticalSection buildLock;
};

// What both forms of the face hold and do: the grid, its arrays and rings,
// the tessellation and its release, and the surface queries. Per-point
// arrays hold `samples` blocks of gridPointCount() entries (the segment's
// start, then its end); `self` is the face as a primitive.
class SmoothedFaceGrid : public SmoothedFaceInterface {
public:
  SmoothedFaceGrid(GenericPrimitive* self, int samples) : self(self), samples(samples) {}
  ~SmoothedFaceGrid() override;
  SmoothedFaceGrid(const SmoothedFaceGrid&) = delete;
  SmoothedFaceGrid& operator=(const SmoothedFaceGrid&) = delete;

  // Whether a tessellation's triangles or grid arrays are held.
  bool isExpanded() const { return triangleCount > 0 || triangles.head != nullptr || normals != nullptr; }
  // Frees the corner rings (made at set-up, or again by a tessellation);
  // answers their bytes, 0 when none are held.
  int64_t freeRings();

  // Tessellates the face into the raycaster's children (or, with a ray
  // server, into the server's triangles); answers the bytes taken.
  int64_t tessellate(Raycaster* raycaster, RayServerInterface* rayServer, int threadIndex);
  // Takes the triangles out of the raycaster and frees them with the grid
  // arrays and rings; answers the bytes freed.
  int64_t releaseTessellation(Raycaster* raycaster, int threadIndex);

  // The kept triangle and weights of a hit on triangle `triangleId`, with
  // the hit's weights of that triangle's corners; the packet form for a lane.
  FaceHitMapping mapHit(int triangleId, const float coords[3]) const;
  FaceHitMapping mapPacketHit(const RayPacketHits& hits, int lane) const;
  // The normal at a hit at ray time `time`, not normalised: the
  // interpolated limit normal, or with displacement the displaced surface's
  // by central differences (zero when the face holds no normals).
  Vector smoothNormalAt(int triangleId, const float coords[3], float time, int threadIndex) const;
  // The place of ray time `time` within the face's segment: 0 at its start,
  // 1 at its end, beyond them outside it (0 for a face of one sample).
  float segmentFraction(double time) const;

  // The surface queries at a point of a base face. The AtTime forms take
  // the fraction within the segment; getOriginalPoint the ray time.
  void getUVW(Vector& uvw, int face, const Vector& bary, int channel, void* unused, Matrix* derivs) override;
  int isStaticSubdiv() override { return mesh && mesh->staticSubdiv ? 1 : 0; }
  Vector getOriginalPoint(int triangleId, const Vector& bary, double time) override;
  Matrix getUVWBasis(int face, const Vector& bary, int channel, void* unused) override;
  Matrix getFaceBasis(int face, const Vector& bary, void* unused) override;
  Matrix getFaceBasisAtTime(int face, const Vector& bary, void* unused, double fraction) override;
  // The face position (w, u, v) of a point of a base face.
  Vector queryUVW(int face, const Vector& bary) const;

  int gridPointCount() const;
  int gridTriangleCount() const;
  void gridTriangleCorners(int t, int out[3]) const;
  // The face's grid uvw (w, u, v) at a hit.
  Vector hitUVW(int triangleId, const float coords[3]) const;
  // The kept triangle and weights of a face position.
  FaceHitMapping mapToMesh(const Vector& uvw) const;
  // Whether grid point i fell below the water level.
  bool isClipped(int i) const { return hasWaterLevel && clippedVertices.get(i); }
  bool isTriangleClipped(int t) const;
  // One tessellation's grid handed to `finder` (for the face's box); the
  // arrays it needs go again.
  void visitBoundsGrid(VertexCallback& finder, int threadIndex);
  // Entry i of a per-point array at fraction f of the segment.
  Vector gridAt(const Vector* values, int i, float f) const;

  GenericPrimitive* const self;
  const int samples;  // 1 static, 2 moving
  const SubdivMesh* mesh = nullptr;
  const int* vertexLevels = nullptr;
  int faceId = -1;
  int level = 0;
  int sideLevels[4] = {0, 0, 0, 0};
  int meshIndex = -1;
  unsigned char isQuad = 0;
  float timeStart = 0, timeEnd = 0;  // the motion segment's times
  CornerRing rings[4];
  int gaps[4] = {-1, -1, -1, -1};
  int firstTriangleId = -1;
  int triangleCount = 0;
  PrimitiveList triangles;
  std::unique_ptr<Vector[]> normals;         // per sample
  std::unique_ptr<Vector[]> originalPoints;  // per sample, undisplaced, relative to the mesh's origin; displaced faces only
  StaticSmoothedDisplacementFunc* displacement = nullptr;
  unsigned char hasWaterLevel = 0;
  BitArray clippedVertices;
  std::unique_ptr<FaceChannels> channels;  // with the mesh's map channels only

protected:
  // The set-up of init that both forms share; answers the bytes of the rings.
  int64_t setUp(bool quad, const int* sideLevels, const SubdivMesh& mesh, const int* vertexLevels, int meshIndex,
                StaticSmoothedDisplacementFunc* displacement, int threadIndex, int faceId, float time0, float time1);

private:
  int64_t computeRings();
  int64_t computeChannelRings();
  int64_t freeChannelData();
  // Whether channel c has data here, its grid built first when not yet.
  bool channelReady(int c);
  void buildChannel(int c);
  // The grid triangle holding face position uvw, its corners and weights.
  void locate(const Vector& uvw, int corners[3], float weights[3]) const;
  int64_t freeNormals();
  int64_t freeDisplacementData();
  int64_t allocGridArrays();
  // Builds the patch and runs the normal and (when displaced) the
  // displacement passes; the patch then holds the final grid.
  std::unique_ptr<class SubdivPatchInterface> shapedPatch(const MeshInfoProvider& source, int threadIndex);
  std::unique_ptr<class SubdivPatchInterface> createPatch(const MeshInfoProvider& source) const;
};

template <class Motion>
class BasicSmoothedFace final : public DynamicPrimitive<typename Motion::Box>, public SmoothedFaceGrid {
public:
  using Box = typename Motion::Box;
  static constexpr int typeCode = Motion::faceType;

  BasicSmoothedFace() : SmoothedFaceGrid(this, Motion::samples) { this->expansionLink = &link; }
  ~BasicSmoothedFace() override = default;

  // quad: meshIndex is a hidden edge, else a kept triangle. sideLevels: the
  // subdivision exponents of the face's sides in corner order; vertexLevels:
  // per mesh vertex; displacement: the instance's, or null; time0, time1:
  // the motion segment (moving faces). Answers the bytes the face keeps
  // (its rings).
  int64_t init(bool quad, const int* sideLevels, const SubdivMesh& mesh, const int* vertexLevels, int meshIndex,
               StaticSmoothedDisplacementFunc* displacement, int threadIndex, GeometryGenerator* owner, int faceId,
               float time0 = 0, float time1 = 0);

  using GenericPrimitive::getBBox;
  using GenericPrimitive::getGNormal;
  using GenericPrimitive::split;
  int isDynamic() override { return 1; }
  int getRecordSize() const override { return 0; }
  int getType() const override { return typeCode; }
  void getBBox(Box& box) const override { box = bounds; }
  int isSplittable() override { return 1; }
  // Static: axis 0-2. Moving: codes 0-2 the start-position box, 4-6 the
  // velocity box.
  void split(int axis, float position, Box& below, Box& above) override {
    splitMotionBox(bounds, axis, position, below, above);
  }
  // The packet form of the geometric normal is not supported (throws).
  Vector* getGNormal(Vector* result, const RayPacket* packet, void* unused, int lane) override;
  // The smooth (or displaced) normal at the ray's hit on one of the face's
  // triangles, not normalised; the packet form for one lane of a bundle.
  Vector* getNormal(Vector* result, const RayRecord& ray) override;
  Vector* getNormalBunch(Vector* result, const RayPacket& rays, const RayPacketHits& hits, int lane,
                         int threadIndex);
  int64_t expandChildren(Raycaster* raycaster, int threadIndex) override {
    return tessellate(raycaster, nullptr, threadIndex);
  }
  int64_t collapseChildren(Raycaster* raycaster, int threadIndex) override {
    return releaseTessellation(raycaster, threadIndex);
  }

  Box bounds;
  PrimitiveExpansionLink link{this};
};

using SmoothedFace = BasicSmoothedFace<StaticMotion>;
using MovingSmoothedFace = BasicSmoothedFace<MovingMotion>;
extern template class BasicSmoothedFace<StaticMotion>;
extern template class BasicSmoothedFace<MovingMotion>;

}  // namespace TUtils
