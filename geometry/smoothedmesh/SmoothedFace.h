// One smoothed face of a prepared subdivision mesh as an on-demand primitive:
// a kept triangle with three visible sides, or the quad of the two triangles
// across a hidden edge. init collects the face's corner rings and finds its
// box by one tessellation; when a ray reaches the box the raycaster expands
// the face, which tessellates itself through a subdivision patch and hands
// one StaticTriangle per grid triangle to the raycaster as its children.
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
#include "geometry/smoothedmesh/SubdivMesh.h"

#include <atomic>
#include <memory>

namespace TUtils {

class RayServerInterface;
class StaticSmoothedDisplacementFunc;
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

class SmoothedFace final : public DynamicPrimitive<StaticBox>, public SmoothedFaceInterface {
public:
  static constexpr int typeCode = 0x2000;

  SmoothedFace() { expansionLink = &link; }
  ~SmoothedFace() override;
  SmoothedFace(const SmoothedFace&) = delete;
  SmoothedFace& operator=(const SmoothedFace&) = delete;

  // quad: meshIndex is a hidden edge, else a kept triangle. sideLevels: the
  // subdivision exponents of the face's sides in corner order; vertexLevels:
  // per mesh vertex; displacement: the instance's, or null. Answers the
  // bytes the face keeps (its rings).
  int64_t init(bool quad, const int* sideLevels, const SubdivMesh& mesh, const int* vertexLevels, int meshIndex,
               StaticSmoothedDisplacementFunc* displacement, int threadIndex, GeometryGenerator* owner, int faceId);

  using GenericPrimitive::getBBox;
  using GenericPrimitive::getGNormal;
  using GenericPrimitive::split;
  int isDynamic() override { return 1; }
  int getRecordSize() const override { return 0; }
  int getType() const override { return typeCode; }
  void getBBox(StaticBox& box) const override { box = bounds; }
  int isSplittable() override { return 1; }
  void split(int axis, float position, StaticBox& below, StaticBox& above) override;
  // The packet form of the geometric normal is not supported (throws).
  Vector* getGNormal(Vector* result, const RayPacket* packet, void* unused, int lane) override;
  // The smooth (or displaced) normal at the ray's hit on one of the face's
  // triangles, not normalised; the packet form for one lane of a bundle.
  Vector* getNormal(Vector* result, const RayRecord& ray) override;
  Vector* getNormalBunch(Vector* result, const RayPacket& rays, const RayPacketHits& hits, int lane,
                         int threadIndex);
  int expandChildren(Raycaster* raycaster, int threadIndex) override {
    return int(tessellate(raycaster, nullptr, threadIndex));
  }
  int collapseChildren(Raycaster* raycaster, int threadIndex) override;
  // Whether a tessellation's triangles or grid arrays are held.
  bool isExpanded() const { return triangleCount > 0 || triangles.head != nullptr || normals != nullptr; }
  // Frees the corner rings (made at set-up, or again by a tessellation);
  // answers their bytes, 0 when none are held.
  int64_t freeRings();

  // Tessellates the face into the raycaster's children (or, with a ray
  // server, into the server's static triangles); answers the bytes taken.
  int64_t tessellate(Raycaster* raycaster, RayServerInterface* rayServer, int threadIndex);

  // The kept triangle and weights of a hit on triangle `triangleId`, with
  // the hit's weights of that triangle's corners; the packet form for a lane.
  FaceHitMapping mapHit(int triangleId, const float coords[3]) const;
  FaceHitMapping mapPacketHit(const RayPacketHits& hits, int lane) const;
  // The normal at a hit, not normalised: the interpolated limit normal, or
  // with displacement the displaced surface's by central differences (zero
  // when the face holds no normals).
  Vector smoothNormalAt(int triangleId, const float coords[3], float time, int threadIndex) const;

  // The surface queries at a point of a base face.
  void getUVW(Vector& uvw, int face, const Vector& bary, int channel, void* unused, Matrix* derivs) override;
  int isStaticSubdiv() override { return mesh && mesh->staticSubdiv ? 1 : 0; }
  Vector getOriginalPoint(int triangleId, const Vector& bary, double time) override;
  Matrix getUVWBasis(int face, const Vector& bary, int channel, void* unused) override;
  Matrix getFaceBasis(int face, const Vector& bary, void* unused) override;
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

  const SubdivMesh* mesh = nullptr;
  const int* vertexLevels = nullptr;
  int faceId = -1;
  int level = 0;
  int sideLevels[4] = {0, 0, 0, 0};
  int meshIndex = -1;
  unsigned char isQuad = 0;
  StaticBox bounds;
  CornerRing rings[4];
  int gaps[4] = {-1, -1, -1, -1};
  int firstTriangleId = -1;
  int triangleCount = 0;
  PrimitiveList triangles;
  std::unique_ptr<Vector[]> normals;
  std::unique_ptr<Vector[]> originalPoints;  // undisplaced, relative to the mesh's origin; displaced faces only
  StaticSmoothedDisplacementFunc* displacement = nullptr;
  unsigned char hasWaterLevel = 0;
  BitArray clippedVertices;
  std::unique_ptr<FaceChannels> channels;  // with the mesh's map channels only
  PrimitiveExpansionLink link{this};

private:
  friend struct SmoothedFacePasses;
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
  void findBounds(int threadIndex);
};

}  // namespace TUtils
