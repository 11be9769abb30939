// ObjLightDesc: what a renderer keeps of one light node for one render, as
// the light object's CreateLightDesc makes it. Update (once per frame,
// before any shading) takes the light's state and the node's light-to-world
// transform at the frame's time; Illuminate answers the host's shading
// (false: no light here); GetExclList is the light's node exclusion list.
// A renderer reaches parts of its own through GetInterface (null: none).
// RendContext is the renderer's own context of the render, which Update
// passes on untouched.
//
// Ownership: the renderer deletes the descriptor after the render; the node
// and the light outlive it. Threads: Update on one thread; Illuminate from
// every render thread at once (it only reads).
#pragma once
#include "platform/host/sdk/Animatable.h"
#include "platform/host/sdk/GenLight.h"
#include "platform/host/sdk/Matrix3.h"

class ExclList;
class INode;
class RenderGlobalContext;
class ShadeContext;

class RendContext {
public:
  virtual ~RendContext() = default;
};

class ObjLightDesc {
public:
  explicit ObjLightDesc(INode* node) : inode(node) {}
  virtual ~ObjLightDesc() = default;

  // The light state of the node's light at t (ls) and the node's transform
  // (lightToWorld, worldToLight, lightPos). 1 when the state was taken.
  virtual int Update(TimeValue t, const RendContext& rc, RenderGlobalContext* rgc, BOOL shadows, BOOL shadowGeomChanged);
  virtual BOOL Illuminate(ShadeContext& sc, Point3& normal, Color& color, Point3& dir, float& dot_nl,
                          float& diffuseCoef) {
    return FALSE;
  }
  virtual ExclList* GetExclList() { return nullptr; }
  virtual BaseInterface* GetInterface(Interface_ID id) { return nullptr; }

  LightState ls;
  INode* inode = nullptr;
  Matrix3 lightToWorld, worldToLight;
  Point3 lightPos;
  BOOL affectDiffuse = TRUE, affectSpecular = TRUE;
};
