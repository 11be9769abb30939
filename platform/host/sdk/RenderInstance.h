// The host's render instance part: what a renderer keeps of one node for a
// frame (its node and material, the mesh it renders, the object-to-world
// and object-to-camera transforms and their inverses, a flags word). A
// renderer's own instance class derives from it; the renderer writes the
// transforms at each frame start and reads them while shading.
#pragma once
#include "platform/host/sdk/Interval.h"
#include "platform/host/sdk/Matrix3.h"

class INode;
class Mtl;
class Mesh;

class RenderInstance {
public:
  virtual ~RenderInstance() = default;
  virtual Interval MeshValidity() { return FOREVER; }
  virtual Point3 GetFaceNormal(int face) { return Point3(0, 0, 1); }
  virtual Point3 GetFaceVertNormal(int face, int corner) { return Point3(0, 0, 1); }
  virtual Point3 GetCamVert(int vertex) { return Point3(); }

  ULONG flags = 0;
  Mesh* mesh = nullptr;
  INode* node = nullptr;
  Mtl* mtl = nullptr;
  Matrix3 objToWorld, objToCam, camToObj, normalObjToCam;
};
