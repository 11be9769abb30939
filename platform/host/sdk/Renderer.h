// A renderer as the host holds it (super class RENDERER_CLASS_ID): the
// host's current renderer is one of these, known by its class; a renderer
// may answer interfaces by Interface_ID (the Tesk renderer answers
// teskRendererInterfaceID). A render is Open on a scene (its root node),
// Render of frames into a bitmap, Close; the render parameters come from
// Interface::SetupRendParams for a render type (RENDTYPE_BAKE_SEL: the
// selected nodes' bake elements, one texel a pixel). Main thread.
#pragma once
#include "platform/host/sdk/AColor.h"
#include "platform/host/sdk/Matrix3.h"
#include "platform/host/sdk/Notify.h"
#include "platform/host/sdk/ReferenceTarget.h"
#include "platform/host/sdk/WindowTypes.h"

class Bitmap;
class INode;
class RendProgressCallback;
class DefaultLight;

// The interface the Tesk renderer answers; a renderer that answers it is
// taken to be Tesk.
inline Interface_ID teskRendererInterfaceID() { return Interface_ID(0x08C17F84, 0x1747358C); }

// The Tesk renderer's interface (teskRendererInterfaceID): the exposure
// form host cameras take, the lens-area form (L, off unless set) and the
// photometric scale (P, on unless set). A test sets them.
class ITeskRenderer : public BaseInterface {
public:
  Interface_ID GetID() override { return teskRendererInterfaceID(); }
  virtual BOOL lensAreaExposure() { return lensArea; }
  virtual BOOL photometricExposure() { return photometric; }
  BOOL lensArea = FALSE, photometric = TRUE;
};

// Render types of RendParams::rendType.
constexpr int RENDTYPE_NORMAL = 0, RENDTYPE_BAKE_SEL = 7;
// Projection types of ViewParams.
constexpr int PROJ_PERSPECTIVE = 0, PROJ_PARALLEL = 1;

// The view a render sees.
struct ViewParams {
  Matrix3 prevAffineTM, affineTM;  // world to camera, before and now
  int projType = PROJ_PERSPECTIVE;
  float hither = 0, yon = 0;
  float distance = 0, zoom = 0;
  float fov = 0;
  float nearRange = 0, farRange = 0;
};

// What changes from frame to frame of a render.
struct FrameRendParams {
  ::Color ambient{0, 0, 0};
  ::Color background{0, 0, 0};
  ::Color globalLightLevel{0, 0, 0};
  float frameDuration = 0, relSubFrameDuration = 0;
  int regxmin = 0, regxmax = 0, regymin = 0, regymax = 0;
};

class Renderer : public ReferenceTarget {
public:
  SClass_ID SuperClassID() override { return RENDERER_CLASS_ID; }
  // 1 when the renderer is ready to render the scene under `scene` (its root).
  virtual int Open(INode* scene, INode* viewNode, ViewParams* view, RendParams& rp, HWND hwnd,
                   DefaultLight* defaultLights = nullptr, int numDefLights = 0, RendProgressCallback* prog = nullptr) {
    return 0;
  }
  // One frame at t into `tobm` (a bake fills its elements' bitmaps); 1 when it rendered.
  virtual int Render(TimeValue t, Bitmap* tobm, FrameRendParams& frp, HWND hwnd, RendProgressCallback* prog = nullptr,
                     ViewParams* view = nullptr) {
    return 0;
  }
  virtual void Close(HWND hwnd, RendProgressCallback* prog = nullptr) {}
};
