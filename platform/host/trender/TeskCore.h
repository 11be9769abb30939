// The core as the renderer for the host hands it to host render objects
// (TeskCore): the render's sequence data (the motion-blur switch and the
// geometry samples, the render channels by kind, the progress object that
// logs a text with a type and level, the ray server) and the frame's data
// in host ticks (start and end of the frame's motion interval, the
// world-to-camera transform, 3 x 3 with a double offset, the camera
// position, the scene offset the core traces relative to). The ray server wraps the core's: the current identifier,
// static and moving on-demand primitives (the server owns none of them),
// and for a primitive's expansion reserving identifiers, adding children
// and dropping them. Made and refreshed by the renderer's side (tesk-render's
// HostScene) on its render thread before each frame; host objects read it
// there and, for expansion, on the core's threads (only the expansion calls).
#pragma once
#include "framework/base/Matrix.h"
#include "platform/host/sdk/Matrix3.h"
#include "platform/host/trender/TRenderApi.h"

#include <vector>

namespace TUtils {

class DynamicRaycasterBase;
class GeometryGenerator;
class GenericPrimitive;
class ProgressCallback;
class RayServerInterface;
class TeskRenderer;

// Kinds of render channels host objects test for.
constexpr int renderChannelVelocity = 113;
constexpr int renderChannelHostVelocity = 9199;
// How far after the frame time (in ticks) a host object takes the node's
// transform for the velocity channels.
constexpr int velocityTicks = 8;

class TRENDER_API HostRayServer {
public:
  // The identifier value the next primitive is added under.
  int getCurrentId();
  // The server's answer (nonzero when added), 0 without a server.
  int addStaticOnDemand(GenericPrimitive* primitive, int flags, int id);
  int addMovingOnDemand(GenericPrimitive* primitive, int flags, int id);
  // While a primitive expands (the raycaster the core hands its expand).
  static int reserveIds(DynamicRaycasterBase* raycaster, int count);
  static void addChild(DynamicRaycasterBase* raycaster, int threadIndex, GenericPrimitive* child,
                       GeometryGenerator* owner, int id);
  // Takes out every child of `parent` and forgets each of `children`.
  static void dropChildren(DynamicRaycasterBase* raycaster, int threadIndex, GenericPrimitive* parent,
                           GenericPrimitive* const* children, int count);

  RayServerInterface* server = nullptr;
};

class TRENDER_API HostProgress {
public:
  // Types: info, warning, error; every type past logError is an error too.
  enum { logInfo = 0, logWarning = 1, logError = 2 };
  void log(const char* text, int type, int level);

  ProgressCallback* progress = nullptr;
};

// A render channel of the render, known by its kind.
struct RenderChannelItem {
  int kind = 0;
  int getKind() const { return kind; }
};

struct TRENDER_API TeskCoreSequenceData {
  int motionBlur = 0;
  int geomSamples = 1;
  std::vector<RenderChannelItem> renderChannels;
  HostProgress* progress = nullptr;
  HostRayServer* rayServer = nullptr;
  // Whether a channel of the kind is in the list (searched from its end).
  bool hasRenderChannel(int kind) const;
  // Whether the image has a velocity channel (either kind).
  bool hasVelocityChannel() const {
    return hasRenderChannel(renderChannelHostVelocity) || hasRenderChannel(renderChannelVelocity);
  }
};

struct TeskCoreFrameData {
  double start = 0, end = 0;  // ticks
  TraceTransform worldToCam{Matrix::identity(), TracePoint()};
  TracePoint cameraPos;
  // The core traces relative to this point: a primitive's points are world
  // points less it.
  TracePoint sceneOffset;
};

class TRENDER_API TeskCore {
public:
  TeskCore();
  TeskCore(const TeskCore&) = delete;
  TeskCore& operator=(const TeskCore&) = delete;
  TeskCoreSequenceData& getSequenceData() { return sequence; }
  TeskCoreFrameData& getFrameData() { return frame; }
  // The core's renderer behind it (null in a test that plays the core).
  TeskRenderer* renderer = nullptr;

  // The renderer's side: the render's values and the frame's.
  void beginRender(TeskRenderer* renderer, int ticksPerFrame);
  void beginFrame();

private:
  TeskCoreSequenceData sequence;
  TeskCoreFrameData frame;
  HostRayServer server;
  HostProgress progress;
  int ticksPerFrame = 160;
};

// The renderer for the host's record of the render under way, which host
// objects reach through getRenderGlobalContext: the render's threads (0 when
// it does not know them). The renderer's side publishes it before a frame
// is shaded and takes it back after the render (main thread).
struct TRenderGlobalContext {
  int numThreads = 0;
};
// The render's record, or null outside a render.
TRENDER_API TRenderGlobalContext* getRenderGlobalContext();
// Publishes `context` (null: no render under way); the caller owns it.
TRENDER_API void setRenderGlobalContext(TRenderGlobalContext* context);

// The core's transform (p' = m p + offset, 3 x 3 with a double offset) as
// the host's row matrix.
TRENDER_API Matrix3 hostMatrix(const TraceTransform& t);
// The host's row matrix as the core's transform, relative to the scene
// offset the core traces from.
TRENDER_API TraceTransform coreTransform(const Matrix3& m, const TracePoint& offset);

}  // namespace TUtils
