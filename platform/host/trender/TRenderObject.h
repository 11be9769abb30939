// The renderer for the host's side of a host object that renders
// (TRenderObject, found through the object's GetInterface(I_TRENDEROBJECT))
// and of each of its nodes in a render (TRenderInstance, over the host's
// RenderInstance part). Per render the renderer calls, on its render
// thread: the object's init, newRenderInstance per node, renderBegin (the
// object's, then each instance's), per frame frameBegin (object, then
// instances), each instance's geometry registration (compileGeometry, which
// hands the core's ray server its primitives), frameEnd (instances, then
// object); renderEnd (instances, then object) and deleteRenderInstance.
// Nothing may rest on the object's base brackets, which do nothing; an
// instance's overrides call the instance base first (its frameBegin takes
// the frame time and the node's transforms). A host object whose
// newRenderInstance answers null renders nothing on that node. The object
// owns its instances (deleteRenderInstance); the instance owns what it
// hands the ray server and deletes it at the next registration or at
// renderEnd. Shading calls (fullShade) come from the core's threads and
// only read.
#pragma once
#include "platform/core/TeskSurfaceProperties.h"
#include "platform/host/sdk/Object.h"
#include "platform/host/sdk/RenderInstance.h"
#include "platform/host/trender/TRenderApi.h"

class INode;

namespace TUtils {

class BaseInstance;
class Shadeable;
class TeskContext;
class TeskCore;
class TRenderInstance;

constexpr ULONG I_TRENDEROBJECT = 0x20122002;

class TRENDER_API TRenderObject {
public:
  virtual ~TRenderObject();
  // Records the node and the core; 1 when the object renders.
  virtual int init(ObjectState& os, INode* node, TeskCore* core);
  // A render instance of the node (index: its render identifier), or null.
  virtual TRenderInstance* newRenderInstance(INode* node, TeskCore* core, int index) = 0;
  virtual void deleteRenderInstance(TRenderInstance* instance);
  virtual void renderBegin(TimeValue t, TeskCore* core) {}
  virtual void renderEnd(TeskCore* core) {}
  virtual void frameBegin(TimeValue t, TeskCore* core) {}
  virtual void frameEnd(TeskCore* core) {}
  virtual void reserved() {}

  // The geometry samples of a frame: the render's with motion blur, else 1.
  int getNumGeometrySamples(TeskCore* core, int flags);

  INode* node = nullptr;
  TeskCore* core = nullptr;
};

class TRENDER_API TRenderInstance : public RenderInstance {
public:
  ~TRenderInstance() override;
  // Binds the instance to its object, node, core and render identifier; 1.
  int init(TRenderObject* object, INode* node, TeskCore* core, int index);
  virtual void renderBegin(TimeValue t, TeskCore* core);
  // The frame time, the node's object transform after world-space
  // modifiers (objToWorld) and that followed by the frame's world-to-camera
  // transform (objToCam), with their inverses.
  virtual void frameBegin(TimeValue t, TeskCore* core);
  // Hands the frame's primitives to the core's ray server; the number (or
  // the server's answer) of what was added.
  virtual int compileGeometry(TeskCore* core) { return 0; }
  virtual void frameEnd(TeskCore* core) {}
  virtual void renderEnd(TeskCore* core) {}
  int getNumGeometrySamples(TeskCore* core);
  // Shades a hit through the core: the node's material, its BSDFs, or the
  // core's default (what the core's shade data of the node does).
  void fullShade(TeskContext& context, int flags);

  TRenderObject* object = nullptr;
  TeskCore* core = nullptr;
  TimeValue time = 0;
  int motion = 0;          // 1 for an instance that registers moving primitives
  int hasNextTM = 0;       // nextTM holds the transform a little after the frame (velocity channels)
  Matrix3 nextTM, baseTM;  // baseTM: the node's transform at the render's start
  SurfacePropertiesRecord surfaceProperties;
  int renderID = -1;
  int index = -1;
  // The renderer's side: the core's render instance of the node, which the
  // hits' shade data answer for, and the shade data fullShade goes through.
  BaseInstance* coreInstance = nullptr;
  Shadeable* coreShade = nullptr;
};

}  // namespace TUtils
