/*
 * Traces a ray on from a shaded point through the scene and collects the colour seen along it. The
 * ray server calls back for each hit, the callback shades it and blends it behind the earlier
 * ones, and the background fills whatever transparency remains. The server is built when the last
 * expected object has reported and emptied at the end of the frame, so tracing belongs between
 * those two.
 */
#include "raycast/settings/EnvironmentGeometry.h"

#include "framework/base/CriticalSection.h"
#include "platform/core/TeskSequenceData.h"
#include "platform/core/TeskSequenceRecords.h"
#include "raycast/rayserver/DefaultRayServer.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

float mean(const Color& c) { return (c.r + c.g + c.b) / 3.0f; }

// Shades every hit along the ray and composites it; asks for the next hit
// while enough transparency is left.
class EnvironmentIntersectCallback : public IntersectCallback {
public:
  EnvironmentIntersectCallback(EnvironmentTraceContext& context, TeskSequenceData* sdata)
      : context(context), sequenceData(sdata) {}

  // Answers 1 to ask for the next hit and 0 to stop. It also handles a call without a hit: shading
  // and volume steps still run, and the trace then ends.
  int hit(RayRecord& ray, int hitResult, int count) override {
    EnvironmentTraceContext& n = context;
    // The member is reused for every hit, so it is reset to keep the last surface's values out of
    // this one.
    data = IntersectionData();
    if (hitResult && ray.hit.primitive) {
      GenericPrimitive* p = ray.hit.primitive;
      data.primitive = p;
      data.distance = ray.hit.distance;
      // The server's own triangle records answer through whoever added them.
      const int type = p->getType();
      GeometryGenerator* answering =
          type == TeskRaycast::SimpleStaticTriangle::typeCode || type == TeskRaycast::SimpleMovingTriangle::typeCode
              ? p->owner
              : p;
      // A triangle without an owner leaves only the primitive and distance filled in.
      if (answering) answering->setupHit(ray, data);
    }
    n.setRayResult(hitResult, data, count);
    n.currentResult.clear();
    if (n.volumeHook) n.prepareVolume(1);
    if (n.hitShadeable) n.shade();
    if (n.volume && n.volumeHook) n.attenuate(n.accumulated.transparency, 1);

    ShadeResult& acc = n.accumulated;
    const ShadeResult& cur = n.currentResult;
    // Hits are blended front to back, so the colour must be weighted before the transparency is
    // updated. With 0.5 left, a colour of 0.4 adds 0.2; a surface of transparency 0.5 then leaves
    // 0.25.
    acc.color += acc.transparency * cur.color;
    acc.transparency = acc.transparency * cur.transparency;
    acc.alpha += acc.alphaTransparency * cur.alpha;
    acc.alphaTransparency = acc.alphaTransparency * cur.alphaTransparency;
    n.currentPoint = n.rayresult.hitPoint;

    if (!hitResult) return 0;
    const float cutoff = sequenceData ? sequenceData->options.mtlTranspCutoff : 0.001f;
    const int maxLevels = sequenceData ? sequenceData->options.mtlTranspMaxLevels : 50;
    // Either the colour or the alpha transparency above the cutoff is enough. With surfaces of 0.5
    // and a cutoff of 0.001, the tenth leaves about 0.00098 and ends the trace.
    const bool enoughLeft = cutoff < mean(acc.transparency) || cutoff < mean(acc.alphaTransparency);
    return enoughLeft && n.transparencyLevel < maxLevels && (n.rayFlags & EnvironmentTraceContext::rayFlagContinue)
               ? 1
               : 0;
  }

private:
  IntersectionData data;
  EnvironmentTraceContext& context;
  TeskSequenceData* sequenceData;
};

}  // namespace

SquenceDataEnvironmentGeometryImpl::SquenceDataEnvironmentGeometryImpl(int numObjects, TeskSequenceData* sdata)
    : rayServer(nullptr),
      expected(numObjects),
      // The sequence data carries no thread count or thread manager of its
      // own: a build uses one worker per processor, on the calling thread.
      threadCount(numProcessors),
      threadManager(nullptr),
      backgroundMap(nullptr),
      sequenceData(sdata) {
  TeskRaycast::RaycastParams params;
  rayServer = new TeskRaycast::DefaultRayServer;
  rayServer->setRaycastParams(params);
  // Without sequence data the pointer stays null and traces get no background.
  if (sdata) backgroundMap = static_cast<BackgroundMapRecord*>(sdata->getInterface(EXT_SDATA_BGMAP));
}

// The server belongs to this object, so pointers from getRayServer end with it.
SquenceDataEnvironmentGeometryImpl::~SquenceDataEnvironmentGeometryImpl() {
  reported.store(0);
  rayServer->freeMem();
  rayServer->clear();
  delete rayServer;
}

RayServerInterface* SquenceDataEnvironmentGeometryImpl::getRayServer() { return rayServer; }

void SquenceDataEnvironmentGeometryImpl::objectDone() {
  // Counted atomically: of all reports exactly one makes the count equal.
  if (reported.fetch_add(1) + 1 == expected) buildRayServer();
}

void SquenceDataEnvironmentGeometryImpl::buildRayServer() {
  rayServer->build(threadCount, nullptr, nullptr, threadManager);
}

void SquenceDataEnvironmentGeometryImpl::frameDone() {
  // Without this reset the next frame's reports would count past the expected number and never
  // start a build.
  reported.store(0);
  rayServer->freeMem();
  rayServer->clear();
}

void SquenceDataEnvironmentGeometryImpl::traceEnvironment(EnvironmentTraceContext& c) {
  EnvironmentTraceContext* fresh = c.newSameContext(0);
  // Without a new context c keeps its current result unchanged.
  if (!fresh) return;
  EnvironmentTraceContext& n = *fresh;
  n.traceOrigin = c.rayresult.hitPoint;
  n.traceDirection = c.rayDir;
  n.rayDir = c.rayDir;  // what the background map reads
  n.traceMin = double(1e-6f);
  n.traceMax = double(1e18f);
  n.currentPoint = n.traceOrigin;
  n.volume = nullptr;
  n.accumulated.clear();

  RayRecord ray;
  const double origin[3] = {n.traceOrigin.x, n.traceOrigin.y, n.traceOrigin.z};
  ray.setRay(origin, n.traceDirection, n.traceMin, n.traceMax);
  for (int a = 0; a < 3; a++) {
    // A direction component of 0 gives an infinite inverse, which is cut to 1e18 or -1e18 by its
    // sign.
    const double inv = 1.0 / double(n.traceDirection[a]);
    ray.invDirection[a] = std::min(1e18, std::max(-1e18, inv));
  }
  ray.time = float(n.rayTime);
  ray.skipTag = n.skipTag;
  ray.faceCulling &= ~uint8_t(3);

  EnvironmentIntersectCallback callback(n, sequenceData);
  rayServer->intersect(ray, n.threadIndex, &callback, 0.0);

  if (backgroundMap) {
    // The background behind what the ray passed: the environment map along
    // the ray (times its multiplier), or the environment colour.
    const Color b = backgroundMap->evalEnvironment(n);
    // Weighted by what is left, the background adds nothing behind an opaque surface.
    n.accumulated.color += b * n.accumulated.transparency;
  }
  // Only the colour comes from the trace; transparency is set to one and alpha to zero. It must be
  // copied before the context is released.
  c.currentResult.color = n.accumulated.color;
  c.currentResult.transparency = Color(1, 1, 1);
  c.currentResult.alpha = Color(0, 0, 0);
  c.currentResult.alphaTransparency = Color(1, 1, 1);
  c.releaseContext(fresh);
}

}  // namespace TUtils
