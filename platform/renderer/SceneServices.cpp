/*
 * Serves rays that plug-ins start themselves: the ray is read from the caller's context, tested
 * against the current frame's server or environment, and answered as a hit record or a colour.
 */
#include "platform/renderer/SceneServices.h"

#include "platform/core/TeskContext.h"
#include "platform/core/TeskRayServer.h"
#include "platform/renderer/RenderContext.h"
#include "platform/renderer/SceneFile.h"

#include <algorithm>

namespace TUtils {

int SceneServices::intersectScene(TeskContext& rc, IntersectionData& hit) {
  RayServerInterface* server = frame ? frame->server : nullptr;
  if (!server) return 0;
  const double origin[3] = {rc.rayOrigin.x, rc.rayOrigin.y, rc.rayOrigin.z};
  RayRecord ray;
  ray.setRay(origin, rc.rayDir, rc.rayMin, rc.rayMax);
  ray.time = float(rc.rayTime);
  ray.context = &rc;
  NearestHitRecorder cb;
  // A positive return is not enough by itself: the recorder must be filled too, and on a miss the
  // caller's `hit` stays untouched.
  if (!(server->intersect(ray, std::max(0, rc.threadIndex), &cb, 0.0) > 0 && cb.filled)) return 0;
  hit = cb.data;
  return 1;
}

void SceneServices::traceEnvironment(TeskContext& rc) {
  const EnvironmentLight* seen = frame ? &frame->environment : environment;
  if (!seen) {
    rc.mtlresult.color = Color(0.0f);
    return;
  }
  // Seen as the light of a bounce, whatever kind of ray the caller started.
  const unsigned flags = rc.rayFlags;
  const int depth = rc.rayDepth;
  // Depth 0 becomes 1 while 3 stays 3; flags and depth are put back afterwards because the context
  // belongs to the caller.
  rc.rayFlags |= rayFlagGI;
  rc.rayDepth = std::max(1, depth);
  rc.mtlresult.color = seen->seen(rc);
  rc.rayFlags = flags;
  rc.rayDepth = depth;
}

int SceneServices::enumPlugins(ScenePluginCallback& cb) {
  for (const ScenePlugin& sp : scene.plugins) cb.onPlugin(sp.plugin);
  return int(scene.plugins.size());
}

}  // namespace TUtils
