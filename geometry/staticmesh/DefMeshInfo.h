// The compiled mesh of one time: reads a mesh plug-in's parameter values,
// checks them (problems go to the log with the mesh's name), welds vertices
// when asked, builds its map channels, and answers every geometric question
// about the mesh. Compiled once, on one thread; the derived data (vertex
// normals, edges, polygons, the face tree, channel derivatives and uv trees)
// are built lazily by whichever render thread asks first.
//
// Bad data is reported and then dropped once, at compile time, so that every
// consumer reads only valid lists: faces whose vertex indices fall outside the
// vertex list, or that use a vertex with non-finite coordinates, leave the
// face list (each per-face list keeps pace: face normals, map-channel faces,
// material ids, edge visibility); a corner whose normal index is out of
// range, or a face past a short face-normal list, takes its face's normal
// (appended to the normals); a map channel whose
// face count differs from the mesh's, or one of whose faces names a uvw
// vertex it lacks, leaves the channel list.
#pragma once
#include "framework/base/BitArray.h"
#include "framework/base/CriticalSection.h"
#include "framework/base/SharedArray.h"
#include "framework/StringHashMap.h"
#include "framework/base/Table.h"
#include "geometry/staticmesh/MapChannel.h"
#include "geometry/staticmesh/MeshInfo.h"

#include <atomic>
#include <vector>

namespace TUtils {

class TeskPluginParameter;
struct MeshEdgeTable;
class MeshInfoTree;

// The parameter handles a mesh plug-in hands its compiled meshes (null when
// the scene gave no value), its name for messages, and the time its
// velocities refer to.
struct MeshInfoParams {
  TeskPluginParameter* vertices = nullptr;
  TeskPluginParameter* faces = nullptr;
  TeskPluginParameter* normals = nullptr;
  TeskPluginParameter* faceNormals = nullptr;
  TeskPluginParameter* map_channels = nullptr;
  TeskPluginParameter* map_channels_names = nullptr;
  TeskPluginParameter* edge_visibility = nullptr;
  TeskPluginParameter* smooth_derivs = nullptr;
  TeskPluginParameter* face_mtlIDs = nullptr;
  TeskPluginParameter* weld_threshold = nullptr;
  TeskPluginParameter* reference_mesh = nullptr;
  TeskPluginParameter* reference_transform = nullptr;
  TeskPluginParameter* smooth_uv_borders = nullptr;
  TeskPluginParameter* smooth_uv = nullptr;
  TeskPluginParameter* velocities = nullptr;
  TeskPluginParameter* first_poly_vertices = nullptr;
  const char* name = nullptr;
  double velocityBaseTime = 0;
};

class DefMeshInfo : public MeshInfo {
public:
  DefMeshInfo(const MeshInfoParams& params, double time);
  ~DefMeshInfo() override;
  DefMeshInfo(const DefMeshInfo&) = delete;
  DefMeshInfo& operator=(const DefMeshInfo&) = delete;

  int getNumVertices() override { return numVertices; }
  int getNumFaces() override { return numFaces; }
  int getNumNormals() override { return numNormals; }
  Vector* getVertices() override { return vertices; }
  Vector* getNormals() override { return normals; }
  int* getFaces() override { return faces; }
  int* getFaceNormals() override { return faceNormals; }
  int getNumMapChannels() override { return channels.count(); }
  MapChannel* getMapChannel(int i) override { return channels[i]; }
  void makeFaceNormals() override;

  void compile(ProgressCallback* log) override { compileAt(log, time); }
  StaticBox getTransformedBBox(const TraceTransform& t) override;
  StaticBox getBBox() override { return bbox; }
  int getMapChannelIndex(int channelIndex) override;
  int getMapChannelNumber(int position) override;
  int getEdgeVisibility(int face) override;
  int isEdgeVisible(int face, int edge) override;
  Vector getGeometricNormal(int face) override;
  Vector getCornerNormal(int face, int corner, int smoothed) override;
  Vector getNormal(int face, const Vector& bary) override;
  Vector getPoint(int face, const Vector& bary) override;
  Transform getUVWTransform(const TeskContext& ctx, int channelIndex, const Matrix& m) override;
  Vector getUVW(const TeskContext& ctx, int channelIndex) override;
  float getChannelScalar(const TeskContext& ctx, int channelIndex) override;
  void getMovingDisplacedBounds(MovingBox& out, const Vector& lo, const Vector& hi, int useVertexNormals, float t0,
                                float t1, const TraceTransform& T0, const TraceTransform& T1, const Matrix& N0,
                                const Matrix& N1, MeshInfo* other) override;
  void getDisplacedBounds(StaticBox& out, const Vector& lo, const Vector& hi, const TraceTransform& T, const Matrix& N,
                          int useVertexNormals) override;
  void getMovingBounds(MovingBox& out, MeshInfo* other, const TraceTransform& T0, const TraceTransform& T1, float t0,
                       float t1) override;
  int getHitMtlID(const TeskContext& ctx) override;
  int getHitFaceTag(const TeskContext& ctx) override { return 0; }
  int64_t acquireTree(ThreadManager* threadManager) override;
  int64_t releaseTree() override;
  int intersect(MeshRayRecord& ray, int idBase) override;
  double getTime() override { return time; }
  Vector getRoundedNormal(int face, const Vector& bary, float radius, int smooth) override;
  Vector* getMapChannelVertices(int i) override { return channels[i]->vertices; }
  int* getMapChannelFaces(int i) override { return channels[i]->faces; }
  int getSmoothUVBorders() override { return smoothUVBorders; }
  int getSmoothUV() override { return smoothUV; }
  Vector getNormalDerivative(int face, const Vector& dir, const Matrix& m) override;
  int findMapChannel(const char* name) override;
  int makeFaceId(int a, int b) override { return a + b; }
  int getNumFaceMtlIDs() override { return faceMtlIDs ? numFaces : 0; }
  int getFaceMtlID(int face) override;
  int getNumPolygons() override;
  MeshPolygon* getPolygons() override;
  int getFacePolygon(int face) override;
  Vector getPolygonCenter(int polygon) override;
  int invertMapping(const Vector& uvw, int channelIndex, IntersectionData& result, const TraceTransform& T,
                    const Matrix& N, float radius) override;
  void shadePoint(TeskContext& ctx, int face, const Vector& bary, int useContextOrigin, int rayType, float rayValue,
                  const TraceTransform& T, const Matrix& N, ShadePointCallback* callback, PluginBase* delegate,
                  TeskShadeInstance* shadeInstance, const Vector* normal, const Vector* position) override;

  // Reads and checks everything at `time` (or at the velocity base time).
  virtual void compileAt(ProgressCallback* log, double time);
  void freeData();

  // A face whose three vertices exist and are finite.
  bool isFaceValid(int face) const { return face >= 0 && face < numFaces && faceValid[size_t(face)]; }
  // The normal indices of a face, or null when the face has none in range.
  const int* faceNormalIndices(int face) const {
    return faceNormals && face >= 0 && face < numFaceNormals && faceNormalValid[size_t(face)] ? faceNormals + 3 * face
                                                                                              : nullptr;
  }
  const char* meshName() const { return params.name ? params.name : ""; }
  int compiledOnce() const { return compiled; }

private:
  friend struct MeshEdgeTable;
  void weldVertices(float threshold);
  void checkFaces(ProgressCallback* log);
  void checkFaceNormals(ProgressCallback* log, bool reportCount);
  void readMapChannels(ProgressCallback* log, double t);
  // Takes out what the checks marked (see the header's opening).
  void dropBadData();
  // Gives every corner whose normal index is out of range, and every face
  // past a short face-normal list, its face's unit normal.
  void repairNormals();
  void buildVertexNormals();
  // The normal a bound displaces corner k of `face` along: the smoothed vertex
  // normal, or the given one (zero when the face has none).
  Vector displacementNormal(int face, int corner, int useVertexNormals);
  void buildEdgeData();
  void buildPolygons();
  void ensurePolygons();
  Vector cornerGivenNormal(int face, int vertex);
  Vector roundedEdgeOffset(int edge, const Vector& P, const Vector& N0, float r2, float invR, float& weight);

  MeshInfoParams params;
  double time;
  SharedArray<Vector> vertexData;
  int numVertices = 0;
  Vector* vertices = nullptr;
  SharedArray<int> faceData;
  int numFaces = 0;
  int* faces = nullptr;
  SharedArray<Vector> normalData;
  int numNormals = 0;
  Vector* normals = nullptr;
  SharedArray<int> faceNormalData;
  int numFaceNormals = 0;
  int* faceNormals = nullptr;
  Table<MapChannel*> channels{100};
  SharedArray<int> edgeVisData;
  SharedArray<int> mtlIDData;
  int* faceMtlIDs = nullptr;
  std::vector<unsigned char> faceValid;
  std::vector<unsigned char> faceNormalValid;

  Vector* vertexNormals = nullptr;
  CriticalSection vertexNormalsLock;
  std::atomic<int> vertexNormalsReady{0};
  CriticalSection edgeDataLock;
  std::atomic<int> edgeDataReady{0};
  BitArray smoothEdges;
  int smoothUVBorders = 1, smoothUV = 1;
  StaticBox bbox;
  MeshEdgeTable* edgeTable = nullptr;
  CriticalSection treeLock;
  int treeUsers = 0;
  MeshInfoTree* tree = nullptr;
  int compiled = 0;
  StringHashMap<int>* channelNames;
  PlainCriticalSection polygonLock;
  int numPolygons = 0;
  MeshPolygon* polygons = nullptr;
  int* polygonVertices = nullptr;
  SharedArray<int> firstPolyVertexData;
  int* facePolygon = nullptr;
  Vector* polygonCenters = nullptr;
  std::atomic<int> polygonsReady{0};
};

}  // namespace TUtils
