// The host's shading point as a texture map or material sees it: the point,
// normal and view, texture coordinates per map channel, the time, the shadow
// mode, the ray level, the node and the face's material index (mtlNum), the
// conversions between the context's internal space and the world, camera
// and object frames, the renderer's global context and the output. Each renderer derives its own (its ClassID tells which); the base
// answers the null class id, IOR 1 and keeps the G-buffer id in `out`. One
// object per shading call, used by one thread.
#pragma once
#include "platform/host/sdk/HostTypes.h"
#include "platform/host/sdk/Point3.h"
#include "platform/host/sdk/ShadeOutput.h"

class INode;
class RenderGlobalContext;

// The frames a point or vector converts to and from.
enum RefFrame { REF_CAMERA = 0, REF_WORLD = 1, REF_OBJECT = 2 };

// ShadeContext::mode values.
constexpr int SCMODE_NORMAL = 0;
constexpr int SCMODE_SHADOW = 1;

class ShadeContext {
public:
  virtual ~ShadeContext() = default;

  // The class of the renderer's context; the host's own answers the null id.
  virtual Class_ID ClassID() { return Class_ID(0, 0); }
  virtual BOOL InMtlEditor() = 0;
  virtual TimeValue CurTime() = 0;
  virtual int NodeID() = 0;
  virtual INode* Node() = 0;
  virtual int FaceNumber() = 0;
  virtual Point3 BaryCoords() = 0;
  // Shading normal (after bump), the one before any change, the geometric one.
  virtual Point3 Normal() = 0;
  virtual void SetNormal(Point3 n) = 0;
  virtual Point3 OrigNormal() = 0;
  virtual Point3 GNormal() = 0;
  // Unit view direction, towards the point.
  virtual Point3 V() = 0;
  virtual void SetView(Point3 v) = 0;
  virtual Point3 OrigView() = 0;
  virtual Point3 P() = 0;
  virtual Point3 CamPos() = 0;
  // Texture coordinates of map channel `channel` (1 and up).
  virtual Point3 UVW(int channel = 1) = 0;
  virtual float GetIOR() { return 1.0f; }
  virtual void SetGBufferID(int id) { out.gbufId = id; }

  // From the internal space to `ito` and back; the NoScale forms keep the
  // vector's length. A context that knows no frames answers the value.
  virtual Point3 PointTo(const Point3& p, RefFrame ito) { return p; }
  virtual Point3 PointFrom(const Point3& p, RefFrame ifrom) { return p; }
  virtual Point3 VectorTo(const Point3& v, RefFrame ito) { return v; }
  virtual Point3 VectorFrom(const Point3& v, RefFrame ifrom) { return v; }
  virtual Point3 VectorToNoScale(const Point3& v, RefFrame ito) { return v; }
  virtual Point3 VectorFromNoScale(const Point3& v, RefFrame ifrom) { return v; }
  // The point in the node's object space.
  virtual Point3 PObj() { return PointTo(P(), REF_OBJECT); }

  int mode = SCMODE_NORMAL;  // SCMODE_SHADOW: only the transparency matters
  BOOL doMaps = TRUE;
  BOOL backFace = FALSE;
  int mtlNum = 0;
  int rayLevel = 0;  // 0 for camera rays
  int xshadeID = 0;
  RenderGlobalContext* globContext = nullptr;  // null outside a render
  ShadeOutput out;
};
