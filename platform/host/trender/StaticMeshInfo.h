// The renderer for the host's meshes of host objects. StaticMeshInfo holds
// a node's mesh at one time (its evaluated object converted to a triangle
// mesh and copied), its texture vertices by channel and its vertex normals
// (per face corner: the mean of the normals of the faces around the vertex
// that share a smoothing group with the face, area-weighted; the face's own
// normal for a face without one). StaticTransformedMesh places such a mesh
// in world space for one frame sample: points, interpolated normals and
// velocities (towards the transform a little later, for velocity
// channels) at a face's barycentric coordinates, and the world box.
// Built on the renderer's render thread between frames; read by shading
// and expansion on the core's threads.
#pragma once
#include "framework/base/Box.h"
#include "platform/host/sdk/Mesh.h"
#include "platform/host/sdk/Object.h"
#include "platform/host/trender/TRenderApi.h"

#include <vector>

class INode;
class Mtl;

namespace TUtils {

class TeskCore;

class TRENDER_API StaticMeshInfo {
public:
  void init();
  // The mesh of `object` (the node's evaluated object) at t; 0 when it
  // makes no triangle mesh (the mesh is then empty). flag: 1 for a motion
  // sample (kept as it is otherwise).
  int update(INode* node, Object* object, TimeValue t, TeskCore* core, int flag);
  // update for a caller that keeps the mesh between renders (a material's
  // target): the mesh is copied as update copies it; `flag` as update's,
  // `reserved` unused. 0 when the object makes no triangle mesh.
  int updateEx(INode* node, Object* object, TimeValue t, TeskCore* core, int flag, int reserved);
  // Object space at a face's barycentric coordinates (weights of corners 0,
  // 1, 2): the point, and the interpolated vertex normal (unit). A face or
  // corner outside the mesh answers the origin and (0, 0, 1).
  Point3 getPoint(int face, const Point3& bary) const;
  Point3 getNormal(int face, const Point3& bary) const;
  void freeMem();
  // The texture vertices of the face's three corners in `channel`; 0 when
  // the channel (or the face) is missing.
  int getTexCoords(Point3 out[3], int channel, int face, int flag) const;
  Point3 getVertexNormal(int face, int corner) const;

  Mesh mesh;
  TimeValue time = 0;
  int motionSample = 0;

private:
  std::vector<Point3> cornerNormals;  // three a face
};

class TRENDER_API StaticTransformedMesh {
public:
  void init(const Matrix3& tm, StaticMeshInfo* info, const Matrix3& nextTM, Mtl* material, const Matrix3& baseTM,
            float time);
  // World space at the face's barycentric coordinates (weights of corners 0, 1, 2).
  Point3 getPoint(int face, const Point3& bary) const;
  Point3 getNormal(int face, const Point3& bary) const;
  // Where the point goes from this transform to the next one.
  Point3 getVelocity(int face, const Point3& bary) const;
  StaticBox getBBox() const;
  int numFaces() const { return info ? info->mesh.getNumFaces() : 0; }

  StaticMeshInfo* info = nullptr;
  Mtl* material = nullptr;
  Matrix3 tm, nextTM, baseTM;
  float time = 0;

private:
  bool corners(int face, DWORD v[3]) const;
  std::vector<Point3> points, nextPoints;  // the mesh's vertices in world space
};

}  // namespace TUtils
