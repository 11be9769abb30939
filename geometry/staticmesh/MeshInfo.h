// The compiled mesh as other code sees it: MeshInfoBase (counts and arrays)
// and MeshInfo (every geometric question about the mesh). DefMeshInfo is the
// implementation; plug-ins lend it through EXT_MESH_INFO.
#pragma once
#include "framework/base/Box.h"
#include "framework/base/Matrix.h"

#include <cstdint>

class PluginBase;

namespace TUtils {

class MapChannel;
class ProgressCallback;
class TeskContext;
class TeskShadeInstance;
class ThreadManager;
struct IntersectionData;

// Called once by shadePoint with the context set up at the surface point.
class ShadePointCallback {
public:
  virtual void shade(TeskContext& context) = 0;

protected:
  ~ShadePointCallback() = default;
};

// A ray for the mesh's own face tree, and what a hit writes back.
struct MeshRayRecord {
  double origin[3] = {0, 0, 0};
  Vector direction;
  double tmin = 0, tmax = 1e30;
  int64_t skipId = -1;  // identity (face + idBase) of a face to pass through
  // Written on a hit:
  double distance = 0;
  Vector bary;
  int faceIndex = -1;
  int64_t hitId = -1;
};

// One polygon rebuilt from edge visibility: vertexCount vertices from
// `vertices`, owning faces firstFace .. firstFace + vertexCount - 3.
struct MeshPolygon {
  int vertexCount;
  int* vertices;
  int firstFace;
};

class MeshInfoBase {
public:
  virtual ~MeshInfoBase() = default;
  virtual int getNumVertices() = 0;
  virtual int getNumFaces() = 0;
  virtual int getNumNormals() = 0;
  virtual Vector* getVertices() = 0;
  virtual Vector* getNormals() = 0;
  virtual int* getFaces() = 0;
  virtual int* getFaceNormals() = 0;
  virtual int getNumMapChannels() = 0;
  virtual MapChannel* getMapChannel(int i) = 0;
  virtual void makeFaceNormals() = 0;
};

class MeshInfo : public MeshInfoBase {
public:
  virtual void compile(ProgressCallback* log) = 0;
  virtual StaticBox getTransformedBBox(const TraceTransform& t) = 0;
  virtual StaticBox getBBox() = 0;
  virtual int getMapChannelIndex(int channelIndex) = 0;
  // The channel number of the map channel at position i; -1 outside the list.
  virtual int getMapChannelNumber(int position) = 0;
  virtual int getEdgeVisibility(int face) = 0;
  virtual int isEdgeVisible(int face, int edge) = 0;
  // Bounds of the mesh between two times, placed by T0 and T1, displaced along
  // its normals by lo.z .. hi.z (mapped by N0, N1), grown by the x/y margins.
  virtual void getMovingDisplacedBounds(MovingBox& out, const Vector& lo, const Vector& hi, int useVertexNormals,
                                        float t0, float t1, const TraceTransform& T0, const TraceTransform& T1,
                                        const Matrix& N0, const Matrix& N1, MeshInfo* other) = 0;
  virtual void getDisplacedBounds(StaticBox& out, const Vector& lo, const Vector& hi, const TraceTransform& T,
                                  const Matrix& N, int useVertexNormals) = 0;
  // Bounds of the vertices moving from this mesh under T0 at t0 to `other`
  // (same topology, else this mesh again) under T1 at t1.
  virtual void getMovingBounds(MovingBox& out, MeshInfo* other, const TraceTransform& T0, const TraceTransform& T1,
                               float t0, float t1) = 0;
  virtual Vector getGeometricNormal(int face) = 0;
  virtual Vector getCornerNormal(int face, int corner, int smoothed) = 0;
  virtual Vector getNormal(int face, const Vector& bary) = 0;
  virtual Vector getPoint(int face, const Vector& bary) = 0;
  virtual Transform getUVWTransform(const TeskContext& ctx, int channelIndex, const Matrix& m) = 0;
  virtual Vector getUVW(const TeskContext& ctx, int channelIndex) = 0;
  // The weight of the channel's last uvw vertex at the hit; 1 without the channel.
  virtual float getChannelScalar(const TeskContext& ctx, int channelIndex) = 0;
  virtual int getHitMtlID(const TeskContext& ctx) = 0;
  virtual int getHitFaceTag(const TeskContext& ctx) = 0;
  virtual int64_t acquireTree(ThreadManager* threadManager) = 0;
  virtual int64_t releaseTree() = 0;
  virtual int intersect(MeshRayRecord& ray, int idBase) = 0;
  virtual double getTime() = 0;
  virtual Vector getRoundedNormal(int face, const Vector& bary, float radius, int smooth) = 0;
  virtual Vector* getMapChannelVertices(int i) = 0;
  virtual int* getMapChannelFaces(int i) = 0;
  virtual int getSmoothUVBorders() { return 1; }
  virtual int getSmoothUV() { return 1; }
  virtual Vector getNormalDerivative(int face, const Vector& dir, const Matrix& m) { return Vector(0, 0, 0); }
  virtual int findMapChannel(const char* name) = 0;
  virtual int makeFaceId(int a, int b) = 0;
  virtual int getNumFaceMtlIDs() = 0;
  virtual int getFaceMtlID(int face) = 0;
  virtual int getNumPolygons() = 0;
  virtual MeshPolygon* getPolygons() = 0;
  virtual int getFacePolygon(int face) = 0;
  virtual Vector getPolygonCenter(int polygon) = 0;
  // The surface point carrying `uvw` in the channel (within `radius` of the
  // nearest face when none holds it) as a world-space hit record placed by T
  // and N: 1 when found; else 0 with the record's leading fields cleared. The
  // leading fields stay cleared on success too, for the caller to fill.
  virtual int invertMapping(const Vector& uvw, int channelIndex, IntersectionData& result, const TraceTransform& T,
                            const Matrix& N, float radius) = 0;
  // Shades the surface point at the face and weights (or at `position`, with
  // `normal` as both normals, when given) through the context: sets up a ray
  // and its hit there, then calls the callback. `delegate` is asked first for
  // every interface of the point's shade data.
  virtual void shadePoint(TeskContext& ctx, int face, const Vector& bary, int useContextOrigin, int rayType,
                          float rayValue, const TraceTransform& T, const Matrix& N, ShadePointCallback* callback,
                          PluginBase* delegate, TeskShadeInstance* shadeInstance, const Vector* normal,
                          const Vector* position) = 0;
};

}  // namespace TUtils
