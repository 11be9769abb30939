// The renderer's shade context: how a host texture map or material sees a
// shading point of the render loop. It is made on the stack of one shading
// call around that call's TeskContext, which a host object reaches again
// through teskContextOf after checking the class id. The point, normals,
// view, shadow mode and ray level come from the context; the texture
// coordinates are the hit's, set by the creator. One thread.
#pragma once
#include "platform/host/sdk/ShadeContext.h"
#include "platform/host/trender/TRenderApi.h"

namespace TUtils {

class TeskContext;

// The renderer's class id (its descriptor's in the host's registry).
inline Class_ID teskRendererClassID() { return Class_ID(0x73bab286, 0x77f8fd0c); }
// The class id of the renderer's shade context.
inline Class_ID teskShadeContextClassID() { return Class_ID(0x777f469e, 0x4b0675f2); }

class TRENDER_API TeskShadeContext : public ShadeContext {
public:
  // `global` (may be null) and `time` are the render's.
  TeskShadeContext(TeskContext& rc, RenderGlobalContext* global, TimeValue time);

  Class_ID ClassID() override { return teskShadeContextClassID(); }
  BOOL InMtlEditor() override;
  TimeValue CurTime() override { return time; }
  int NodeID() override { return -1; }
  INode* Node() override { return nullptr; }
  int FaceNumber() override;
  Point3 BaryCoords() override;
  Point3 Normal() override { return normal; }
  void SetNormal(Point3 n) override { normal = n; }
  Point3 OrigNormal() override;
  Point3 GNormal() override;
  Point3 V() override { return view; }
  void SetView(Point3 v) override { view = v; }
  Point3 OrigView() override;
  Point3 P() override;
  Point3 CamPos() override;
  // The same coordinates for every channel.
  Point3 UVW(int channel) override { return uvw; }

  TeskContext& context() { return rc; }

  Point3 uvw;  // the hit's texture coordinates

private:
  TeskContext& rc;
  TimeValue time;
  Point3 normal, view;
};

// The renderer context behind `sc` when `sc` is the renderer's shade context
// (by its class id), else null.
TRENDER_API TeskContext* teskContextOf(ShadeContext& sc);

}  // namespace TUtils
