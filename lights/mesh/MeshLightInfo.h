// The sampling side of a mesh light: for every motion sample a world-space
// copy of the mesh's triangles with a table of cumulative face areas and a
// face tree (MeshLightAtTimeTree), and on top of them a point uniform by
// area from two numbers, the densities that go with a point, a hit or an
// emitted direction, photon starts and the cutoff test that skips shading
// points too far from every triangle.
//
// MeshLightInfo is abstract: what it needs of the light (settings, world
// vertices, face lists, colours) it asks through its own virtual
// operations, which the mesh light answers.
//
// A record whose faces have no area (all degenerate, or none) counts as a
// record without faces: zero samples, no light, the cutoff test skips.
//
// Threads: the records are built on the frame's set-up thread (each tree
// build on the core's thread manager); afterwards every operation only reads
// them and runs on any render thread, passing its thread index through to
// the colour operations.
#pragma once
#include "framework/base/Table.h"
#include "framework/base/Vector.h"
#include "geometry/facetrees/SDTree.h"

namespace TUtils {

class ProgressCallback;
class TeskContext;
class TeskPhotonContext;
class ThreadManager;

// The tree's face item: the index of a face of its record, whose vertices
// the tree reads through the record's view.
using MeshLightAtTimeFace = MeshInfoFace;
using MeshLightTree = SDTree<MeshLightAtTimeFace, 1000, 1000>;

struct AreaTableEntry {
  float area;    // of the face
  double start;  // the areas of all faces before it
  int face;      // its own index
};

// One motion sample of the light, in world space.
struct MeshLightAtTimeTree {
  MeshLightAtTimeTree() = default;
  ~MeshLightAtTimeTree();
  MeshLightAtTimeTree(const MeshLightAtTimeTree&) = delete;
  MeshLightAtTimeTree& operator=(const MeshLightAtTimeTree&) = delete;

  // Whether a point can be sampled on it (some face has area).
  bool emits() const { return faceCount > 0 && totalArea > 0; }
  // Face f's corners.
  void corners(int f, Vector& v0, Vector& v1, Vector& v2) const {
    const int* i = faces + 3 * size_t(f);
    v0 = vertices[i[0]];
    v1 = vertices[i[1]];
    v2 = vertices[i[2]];
  }

  int vertexCount = 0;
  Vector* vertices = nullptr;
  int faceCount = 0;
  int* faces = nullptr;
  AreaTableEntry* areaTable = nullptr;  // faceCount + 1; the last only carries the total
  double totalArea = 0;
  MeshLightTree tree;
  TriangleMeshView view;  // the tree's mesh: vertices and faces above
};

// A point chosen on the light.
struct MeshLightPoint {
  Vector position;
  Vector normal;  // unit, or zero on a degenerate face
  Color color;
  float area = 0;  // the record's total area
  float transparency = 0;
  int face = -1;
};

class MeshLightInfo {
public:
  virtual ~MeshLightInfo();

  // What the light answers.
  virtual int getSampleCount() = 0;
  virtual int getSubdivs() = 0;
  virtual int getStoreWithIrradianceMap() = 0;
  virtual float getShadowBias() = 0;
  virtual int getLightFlags() = 0;
  virtual int getShadows() = 0;
  virtual int getLightPortal() = 0;
  virtual int isDoubleSided() = 0;
  virtual int getIgnoreLightNormals() = 0;
  virtual int getVertexCount(int sample) = 0;
  virtual Vector getWorldVertex(int vertex, int sample) = 0;
  virtual int flipsNormals() { return 0; }
  virtual int getFaceCount(int sample) = 0;
  virtual void getFaceVertices(int face, int sample, int out[3]) = 0;
  virtual void textureHook() = 0;
  virtual AColor lookupCachedColor(double time, float u, float v) { return AColor(0, 0, 0, 1); }
  virtual AColor evalTextureColor(double time, int face, const Vector& weights, int threadIndex) = 0;
  virtual float getDiffuseContribution() { return 1; }
  virtual float getSpecularContribution() { return 1; }

  // The record for a time in [0, 1] of the shutter, with its segment and the
  // fraction of the way to the next record (null without records).
  MeshLightAtTimeTree* getRecordAtTime(double time, int& segment, float& fraction) const;
  // Drops the records and builds one per motion sample.
  void buildTrees(ThreadManager* threads, ProgressCallback* progress);
  void freeRecords();
  // Whether some record can be sampled.
  bool anyEmits() const;

  // A point uniform by area for (u, v) in [0, 1]^2, with its colour.
  MeshLightPoint samplePoint(double time, float u, float v, int threadIndex);
  // For a ray that hit the light: its colour and transparency there, and
  // the density value 2 pi dist^2 / (cos area) (1e18: none).
  float evalHit(TeskContext& hit, Color& colour, float& transparency);
  // The density value of the direction from the hit ray's origin to P.
  float getPointDensity(double time, const Vector& P, TeskContext& hit);
  // For a ray that found the light: position density (per unit area) and
  // direction density against 1/(2 pi).
  void getEmissionDensities(TeskContext& rc, float& positionDensity, float& directionDensity);
  float getDirectionDensity(TeskContext& rc, const Vector& direction);
  // Starts a photon at a point by area (four numbers of the photon's
  // stream, then its time from drawPhotonTime), cosine-distributed about the
  // light's normal there, of power C powerScale A / (2 pi).
  void emitPhoton(TeskPhotonContext& pc, float powerScale, Vector* normal = nullptr, float* area = nullptr);
  // The photon's time in [0, 1] (the light's: one more number of the stream
  // when motion blur is on).
  virtual double drawPhotonTime(TeskPhotonContext& pc) { return 0; }
  // Whether the point P, in the frame of the record for the time, lies
  // farther from every vertex and edge than the distance at which a Lambert
  // emitter of the record's area and `intensity` falls to `threshold`.
  bool isFarFromFaces(double time, const Vector& P, float intensity, float threshold) const;

  int sampleCount = 0;
  Table<MeshLightAtTimeTree*> records{100};
  int useCachedTexture = 0;

private:
  void buildRecord(int sample, MeshLightAtTimeTree& record, ThreadManager* threads, ProgressCallback* progress);
};

}  // namespace TUtils
