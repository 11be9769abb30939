/*
 * Copies the core renderer's values into the plain records host objects read, and forwards their
 * ray-server, log and transform calls to the core. beginRender has to run before beginFrame, which
 * relies on the renderer, tick rate and motion-blur switch it stored. The constructor links the
 * sequence record to this object's own progress and server wrappers; the core pointers inside them
 * arrive later, progress at render begin and the server at each frame.
 */
#include "platform/host/trender/TeskCore.h"

#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskRayServer.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"

namespace TUtils {

int HostRayServer::getCurrentId() { return server ? server->newId() : 0; }

// The flags argument is ignored. A null primitive gives 0 too, just as a missing server does.
int HostRayServer::addStaticOnDemand(GenericPrimitive* primitive, int, int id) {
  return server && primitive ? server->addStaticDynamicPrimitive(primitive, nullptr, id) : 0;
}

int HostRayServer::addMovingOnDemand(GenericPrimitive* primitive, int, int id) {
  return server && primitive ? server->addMovingDynamicPrimitive(primitive, nullptr, id) : 0;
}

int HostRayServer::reserveIds(DynamicRaycasterBase* raycaster, int count) {
  return raycaster && count > 0 ? raycaster->reserveIds(count) : 0;
}

void HostRayServer::addChild(DynamicRaycasterBase* raycaster, int threadIndex, GenericPrimitive* child,
                             GeometryGenerator* owner, int id) {
  if (raycaster && child) raycaster->registerPrimitive(threadIndex, child, owner, id);
}

// The parent's collapse is reported before its children are unregistered one by one. Null entries
// are skipped, so a partly filled array is accepted.
void HostRayServer::dropChildren(DynamicRaycasterBase* raycaster, int threadIndex, GenericPrimitive* parent,
                                 GenericPrimitive* const* children, int count) {
  if (!raycaster) return;
  raycaster->primitiveCollapsing(threadIndex, parent);
  for (int i = 0; i < count; i++)
    if (children[i]) raycaster->unregisterPrimitive(threadIndex, children[i]);
}

// The scene offset is not added back: a host translation of x = 10 passed through coreTransform
// with offset x = 4 becomes 6, and stays 6 here.
Matrix3 hostMatrix(const TraceTransform& t) {
  const Vector o = t.offs.toVector();
  return Matrix3(Point3(t.m[0].x, t.m[0].y, t.m[0].z), Point3(t.m[1].x, t.m[1].y, t.m[1].z),
                 Point3(t.m[2].x, t.m[2].y, t.m[2].z), Point3(o.x, o.y, o.z));
}

TraceTransform coreTransform(const Matrix3& m, const TracePoint& offset) {
  const Point3 a = m.GetRow(0), b = m.GetRow(1), c = m.GetRow(2), t = m.GetTrans();
  return TraceTransform{Matrix(Vector(a.x, a.y, a.z), Vector(b.x, b.y, b.z), Vector(c.x, c.y, c.z)),
                        TracePoint(t.x - offset.x, t.y - offset.y, t.z - offset.z)};
}

void HostProgress::log(const char* text, int type, int level) {
  if (!progress) return;
  // The text goes out as an argument to "%s", so percent signs in it are not read as formats. The
  // level matters only for plain messages.
  const char* s = text ? text : "";
  // Kinds past logError (the hair bridges' type 4) are errors as well.
  if (type >= logError) progress->error("%s", s);
  else if (type == logWarning) progress->warning("%s", s);
  else progress->message(level, "%s", s);
}

bool TeskCoreSequenceData::hasRenderChannel(int kind) const {
  for (auto it = renderChannels.rbegin(); it != renderChannels.rend(); ++it)
    if (it->getKind() == kind) return true;
  return false;
}

TeskCore::TeskCore() {
  sequence.progress = &progress;
  sequence.rayServer = &server;
}

void TeskCore::beginRender(TeskRenderer* r, int ticks) {
  renderer = r;
  ticksPerFrame = ticks;
  // Cleared ahead of the null check, so a null renderer leaves no channels from the previous
  // render.
  sequence.renderChannels.clear();
  if (!r) return;
  const TeskSequenceData& sd = r->getSequenceData();
  sequence.motionBlur = sd.motionBlur.on ? 1 : 0;
  sequence.geomSamples = sd.motionBlur.geomSamples < 1 ? 1 : sd.motionBlur.geomSamples;
  // Only the core's kind is listed; hasVelocityChannel accepts either kind, so this one entry is
  // enough.
  if (sd.isVelocityChannelPresent()) sequence.renderChannels.push_back({renderChannelVelocity});
  progress.progress = sd.progress;
}

void TeskCore::beginFrame() {
  if (!renderer) return;
  const TeskSequenceData& sd = renderer->getSequenceData();
  const TeskFrameData& fd = renderer->getFrameData();
  server.server = sd.rayServer;
  // Without motion blur both ends are the frame time, an interval of zero length: t = 2 at 160
  // ticks per frame gives 320 and 320. With blur from 1.75 to 2.25 it is 280 to 360.
  frame.start = (sequence.motionBlur ? fd.mbIntervalStart : fd.t) * ticksPerFrame;
  frame.end = (sequence.motionBlur ? fd.mbIntervalEnd : fd.t) * ticksPerFrame;
  frame.worldToCam = fd.worldToCam;
  frame.cameraPos = fd.camToWorld.offs;
  frame.sceneOffset = fd.pointOffset;
}

namespace {
TRenderGlobalContext* currentRender = nullptr;
}  // namespace

TRenderGlobalContext* getRenderGlobalContext() { return currentRender; }
void setRenderGlobalContext(TRenderGlobalContext* context) { currentRender = context; }

}  // namespace TUtils
