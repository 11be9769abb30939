/*
 * Binds the fur's scene parameters and prepares what rendering reads during a frame. frameBegin
 * fetches the values, reads the two lists at the frame time, reports counts out of range and makes
 * one shading context per render thread; frameEnd gives the contexts back. newInstance passes the
 * plug-in on to a GeomHairInstance, but only for a mesh that can describe its faces. Count
 * parameters keep their raw values, and the getters bring them into range on each call.
 */
#include "geometry/hair/GeomHair.h"

#include "geometry/hair/FurGenerator.h"
#include "geometry/hair/GeomHairInstance.h"
#include "geometry/staticmesh/MeshInfoInterface.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskIntersectionData.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "shading/brdflib/BRDFPool.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace TUtils {

void GeomHairPlugin::declareParams(ParamBlock<GeomHairPlugin> p) {
  using S = GeomHairPlugin;
  p.Plugin("mesh", 0, "The triangle mesh that will have hairs generated on it.").bind(&S::mesh);
  p.Float("length_base", 100, "The base hair length.").bind(&S::lengthBase);
  p.Float("thickness_base", 0.01f, "The base hair thickness.").bind(&S::thicknessBase);
  p.Float("gravity_base", 10, "The base gravity.").bind(&S::gravityBase);
  p.Vector("gravity_vector", Vector(0, 1, 0), "The gravity force direction vector.").bind(&S::gravityVector);
  p.Float("dir_var", 0, "The direction variation.").bind(&S::dirVar);
  p.Float("length_var", 0, "The hair length variation.").bind(&S::lengthVar);
  p.Float("thickness_var", 0, "The hair thickness variation.").bind(&S::thicknessVar);
  p.Float("gravity_var", 0, "The gravity variation.").bind(&S::gravityVar);
  p.Float("bend", 0, "The amount of hair bending.").bind(&S::bend);
  p.Float("taper", 0, "The amount of taper applied to hairs.").bind(&S::taper);
  p.Int("hair_sides", 3, "Number of segments along the circumference of a single hair.").bind(&S::hairSides);
  p.Int("hair_knots", 8, "Number of segments along the length of a single hair.").bind(&S::hairKnots);
  p.Bool("lod_enabled", false,
         "Level of detail toggle. Enables detail decrease along distance form the camera.")
      .bind(&S::lodEnabled);
  p.Float("lod_startDistance", 1000,
          "Level of detail starting distance. The distance from wich the effect is applied.")
      .bind(&S::lodStartDistance);
  p.Float("lod_rate", 1000,
          "Level of detail rate. Rate of decrease. The distance to reach half the hairs count with twice the "
          "thickness.")
      .bind(&S::lodRate);
  // Both lists are bound as parameter objects, not as values, because frameBegin reads them at the
  // frame's time into shared arrays.
  p.Int("faceList", 0,
        "A list of face indices that will have hair generated on them. If NULL all faces will have hair on them.")
      .list().bind(&S::faceListParam);
  p.Int("fixed_areas", 0,
        "True if areaList should be used to determine the number of hairs when distribution is 'per area'.")
      .bind(&S::fixedAreas);
  p.Float("areaList", 0,
          "A list of triangle surface areas. An element here corresponds to an element in faceList, if faceList "
          "is not NULL. ")
      .list().bind(&S::areaListParam);
  p.Int("distribution", 0, "0 : per face; 1 : per area").bind(&S::distribution);
  p.Int("perFace", 10, "Number of hairs per face if distribution==0").bind(&S::perFace);
  p.Float("perArea", 10, "Number of hairs per unit area if distribution==1").bind(&S::perArea);
  p.Int("flat_normals", 0).bind(&S::flatNormals);
  p.Int("map_channel", 0, "Map channel to derive the uv space from.").bind(&S::mapChannel);
  p.Texture("bend_direction_tex", "A texture for the bend direction of hair strands.").bind(&S::bendDirectionTex);
  p.Texture("initial_direction_tex", "A texture for the initial direction of hair strands.")
      .bind(&S::initialDirectionTex);
  p.TextureFloat("length_tex", 0, "A texture for the length.").bind(&S::lengthTex);
  p.TextureFloat("thickness_tex", 0, "A texture for the thickness.").bind(&S::thicknessTex);
  p.TextureFloat("gravity_tex", 0, "A texture for the gravity.").bind(&S::gravityTex);
  p.TextureFloat("bend_tex", 0, "A texture for the bend.").bind(&S::bendTex);
  p.TextureFloat("density_tex", 0, "A texture for the density.").bind(&S::densityTex);
}

GeomHairPlugin::~GeomHairPlugin() {
  // Does nothing after a frameEnd. Without one, the contexts go back through the stored renderer,
  // which must therefore still exist here.
  releaseContexts();
  faceList.release();
  areaList.release();
}

void GeomHairPlugin::frameBegin(TeskRenderer* r) {
  TeskPluginInterface::frameBegin(r);
  // Fills the bound fields first, since the mesh lookup and the count checks below read them.
  readGivenValues(*this);
  // A frame begun again without its end must not leak the earlier contexts.
  releaseContexts();
  // Replaced only after the release above, because releaseContexts hands the old contexts back to
  // the renderer stored here, the one that made them.
  renderer = r;
  log = r ? r->getSequenceData().progress : nullptr;
  // Cleared before checkCounts, so that a value still out of range is reported again in the new
  // frame.
  warned.store(0, std::memory_order_relaxed);
  meshInfo = mesh ? static_cast<MeshInfoInterface*>(mesh->getInterface(EXT_MESH_INFO)) : nullptr;
  const double time = r ? r->getFrameData().t : 0.0;
  SharedArray<int>::readParam(faceList, faceListParam, time);
  SharedArray<float>::readParam(areaList, areaListParam, time);
  checkCounts();
  makeContexts(r);
}

// Only the contexts end with the frame; the lists stay until they are read again or the plug-in is
// destroyed.
void GeomHairPlugin::frameEnd(TeskRenderer*) { releaseContexts(); }

BaseInstance* GeomHairPlugin::newInstance(MaterialInterface* material, BSDFInterface* bsdf, int renderID,
                                          PluginBase* registry, LightListInterface* lightList, const Transform& tm,
                                          int objectID, const char* userAttributes, int primaryVisibility) {
  if (!mesh) {
    warnNoInstance("no mesh is set");
    return nullptr;
  }
  // Asks the mesh itself and not the cached meshInfo, which only frameBegin sets.
  if (!mesh->getInterface(EXT_MESH_INFO)) {
    warnNoInstance("its mesh gives no EXT_MESH_INFO");
    return nullptr;
  }
  return new GeomHairInstance(this, material, bsdf, renderID, registry, lightList, TraceTransform(tm), objectID,
                              userAttributes, primaryVisibility);
}

// Bypasses the once-per-frame mask, so each refused instance gives its own message. When log is
// null the renderer's present progress callback is tried, and with neither the refusal is silent.
void GeomHairPlugin::warnNoInstance(const char* why) {
  TeskRenderer* r = renderer;
  ProgressCallback* out = log ? log : (r ? r->getSequenceData().progress : nullptr);
  if (out) out->warning("GeomHair \"%s\": %s, so it renders no fur.\n", getPluginName() ? getPluginName() : "", why);
}

void GeomHairPlugin::warnOnce(Warning kind, const char* format, ...) {
  // fetch_or returns the bits as they were before, so of several threads racing on one kind a
  // single one goes on. With warned at 1 and kind 2 it returns 1, 1 & 2 is 0 and the message is
  // sent; the next call gets 3 and returns. Relaxed order is enough, as the mask guards no other
  // data.
  if (warned.fetch_or(kind, std::memory_order_relaxed) & kind) return;
  if (!log) return;
  char text[256];
  va_list args;
  va_start(args, format);
  // Cuts a longer message to 255 characters plus the terminating zero.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  log->warning("GeomHair \"%s\": %s\n", getPluginName() ? getPluginName() : "", text);
}

// Reports only and changes no field; getKnotCount and getSideCount do the limiting. It needs log
// and the cleared mask to be set beforehand.
void GeomHairPlugin::checkCounts() {
  if (hairKnots < 2) warnOnce(warnKnotsBelowTwo, "hair_knots below 2 gives no fur.");
  if (hairKnots > maxKnots) warnOnce(warnKnotsAboveMax, "hair_knots above %d is taken as %d.", maxKnots, maxKnots);
  if (hairSides < 0) warnOnce(warnNegativeSides, "a negative hair_sides is taken as 0.");
  if (hairSides > maxSides) warnOnce(warnSidesAboveMax, "hair_sides above %d is taken as %d.", maxSides, maxSides);
}

// A polyline needs two knots to have a segment, so 1 gives 0 and not 2; 8 stays 8 and 5000 becomes
// 1000.
int GeomHairPlugin::getKnotCount() const { return hairKnots < 2 ? 0 : std::min(hairKnots, maxKnots); }

// The result holds the root's barycentrics on the face, not a point in space.
Vector GeomHairPlugin::getRootPosition(int face, int hair) const { return getRootBarycentrics(face, hair); }

// Here -2 gives 0, 3 stays 3 and 5000 becomes 1024.
int GeomHairPlugin::getSideCount() const { return std::clamp(hairSides, 0, maxSides); }

// Each context stands as a primary ray's hit until a lookup places it at a root.
void GeomHairPlugin::makeContexts(TeskRenderer* r) {
  // Without a renderer there are no contexts, and getContext then returns null for every index.
  contextCount = r ? renderThreadCount(r) : 0;
  if (contextCount <= 0) return;
  // The trailing parentheses set all the pointers to null.
  contexts = new TeskContext*[size_t(contextCount)]();
  for (int i = 0; i < contextCount; i++) {
    TeskContext* c = r->newShadingContext(i);
    contexts[i] = c;
    // A context that could not be made leaves null in its slot, so the later ones still match
    // their thread's index.
    if (!c) continue;
    c->clear();
    c->setRay(0, 0, TraceRay(TracePoint(), Vector(0, 0, 1)), rayKindCamera, 0, 0, 1e18, nullptr,
              Color(1, 1, 1));
    IntersectionData blank;
    c->setRayResult(1, blank, 0);
    c->rayDepth = 0;
    c->shadeStamp = 0;
  }
}

// May be called repeatedly: the pointer and count are reset at the end, so a second call finds
// nothing to free. The count must stay unchanged while contexts exist, since it bounds this loop.
void GeomHairPlugin::releaseContexts() {
  if (contexts) {
    for (int i = 0; i < contextCount; i++)
      if (contexts[i] && renderer) renderer->deleteShadingContext(contexts[i]);
    delete[] contexts;
  }
  contexts = nullptr;
  contextCount = 0;
}

}  // namespace TUtils
