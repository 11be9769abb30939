// What the render object offers beyond its records, for plug-ins that use a
// render as a ray tracer of their own (the spherical-harmonics engines): the
// scene's plug-ins one by one, the nearest surface along a context's ray and
// the environment a ray sees when it hits nothing. The render loop puts its
// services into the renderer (TeskRenderer::setRenderServices) for the
// render and takes them out at its end; without them the renderer answers
// an empty scene (no plug-ins, no hit, a black environment).
//
// Threads: enumeration runs on the render's thread (render or frame begin);
// intersectScene and traceEnvironment on any thread, each with the context
// of its own thread index, once the frame's scene is compiled; at a global
// light manager's render begin traceEnvironment answers the environment of
// time 0 and intersectScene no hit.
#pragma once

class Plugin;

namespace TUtils {

class TeskContext;
struct IntersectionData;

// Receives the scene's plug-ins, one call each.
class ScenePluginCallback {
public:
  virtual void onPlugin(Plugin* plugin) = 0;

protected:
  ~ScenePluginCallback() = default;
};

class TeskSceneAccessor {
public:
  // Hands every plug-in of the scene to cb once, in scene order; the count.
  virtual int enumPlugins(ScenePluginCallback& cb) = 0;

protected:
  ~TeskSceneAccessor() = default;
};

class TeskRenderServices {
public:
  // The nearest surface along the context's ray (rayOrigin, rayDir between
  // rayMin and rayMax, at rayTime, as setRay started it) into `hit`: its
  // face index, barycentric weights, point, normals and shade data (the
  // object of the hit surface, which answers EXT_BSDF); non-zero on a hit.
  // The context itself is left as it is: setRayResult takes the hit in.
  virtual int intersectScene(TeskContext& rc, IntersectionData& hit) = 0;
  // Fills rc.mtlresult.color with the environment seen along the context's
  // ray direction, as a ray that hit nothing sees it.
  virtual void traceEnvironment(TeskContext& rc) = 0;
  virtual TeskSceneAccessor* getSceneAccessor() = 0;

protected:
  ~TeskRenderServices() = default;
};

}  // namespace TUtils
