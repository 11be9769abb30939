/*
 * Declares the scene parameters of a displaced, render-time subdivided mesh and turns the plug-in
 * into an instance for rendering. Values land either in the plug-in's own members or in its
 * DisplacementParams record, params. On newInstance the given values are read first, then the mesh
 * reference is resolved and passed on together with the plug-in itself. The displacement settings
 * are worked out separately, on request, from that record, the use_globals switch and the
 * renderer.
 */
#include "geometry/smoothedmesh/GeomStaticSmoothedMesh.h"

#include "framework/PluginDescList.h"
#include "geometry/meshbase/EffectiveDisplacement.h"
#include "geometry/meshbase/DisplacementSourceParams.h"
#include "geometry/smoothedmesh/SmoothedMeshInstance.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"

namespace TUtils {

namespace {

PluginClassDesc<GeomStaticSmoothedMesh> smoothedMeshDesc(2005072401, "GeomStaticSmoothedMesh",
                                                         {EXT_STATIC_GEOM_SOURCE, EXT_TESK_PLUGIN});
// Keeps the address of smoothedMeshDesc, so it stands after it: objects of one file are
// constructed in the order they are defined.
SingleLibDesc libDesc("GeomStaticSmoothedMesh", "Static smoothed mesh plugin for Tesk", &smoothedMeshDesc);

}  // namespace

void GeomStaticSmoothedMesh::declareParams(ParamBlock<GeomStaticSmoothedMesh> p) {
  using S = GeomStaticSmoothedMesh;
  using D = DisplacementParams;
  // Parameters declared through d are stored in the nested params record, those declared through p
  // in the plug-in itself; the bind targets must match.
  auto d = p.record(&S::params);
  p.Plugin("mesh", 0, "The triangle mesh that will be displaced").bind(&S::mesh);
  declareDisplacementSource(d);
  d.Bool("keep_continuity", false, "If true, the plugin will attempt to keep the continuity of the displaced surface")
      .bind(&D::keepContinuity);
  // The default lies far below any ordinary displacement, so nothing is clipped unless the scene
  // sets a level.
  d.Float("water_level", -1e30f, "Geometry below this displacement level will be clipped away").bind(&D::waterLevel);
  d.Int("vector_displacement", 0,
        "When this is 1, the red, green and blue channels of displacement_tex_color will be used to perform vector "
        "displacement with base 0.5; if this is 2, then the map matches the Mudbox displacement maps.")
      .bind(&D::vectorDisplacement);
  d.Int("map_channel", 0, "The mapping channel to use for vector displacement.").bind(&D::mapChannel);
  p.Bool("use_globals", true, "If true, the global displacement quality settings will be used.").bind(&S::useGlobals);
  p.Bool("static_subdiv", false,
         "True if the resulting triangles of the subdivision algorithm will be inserted into the rayserver as static "
         "geometry.")
      .bind(&S::staticSubdiv);
  d.Int("view_dep", 1, "If use_globals is false, this determines if view-dependent tesselation is used")
      .bind(&D::viewDependent);
  // In edgeSubdivLevel such a length counts pixels when view dependent, otherwise the units of the
  // points: an edge 10 long over 4 gives level 2.5.
  d.Float("edge_length", 4.0f,
          "If use_globals is false, this determines the approximate edge length for the sub-triangles")
      .bind(&D::edgeLength);
  // As the cap in edgeSubdivLevel, 256 is reached at the default edge length of 4 by an edge 1024
  // long; longer ones get no finer.
  d.Int("max_subdivs", 256,
        "If use_globals is false, this determines the maximum subdivisions for a triangle of the original mesh")
      .bind(&D::maxSubdivs);
  d.Bool("use_bounds", false,
         "If true, the min/max values for the displacement texture are specified by the min_bound and max_bound "
         "parameters; if false, these are calculated automatically.")
      .bind(&D::useBounds);
  d.Color("min_bound", Color(0, 0, 0), "The lowest value for the displacement texture").bind(&D::minBoundColor);
  d.Color("max_bound", Color(1, 1, 1), "The biggest value for the displacement texture").bind(&D::maxBoundColor);
}

BaseInstance* GeomStaticSmoothedMesh::newInstance(MaterialInterface* material, BSDFInterface* bsdf, int renderID,
                                                  PluginBase* registry, LightListInterface* lightList,
                                                  const Transform& tm, int objectID, const char* userAttributes,
                                                  int primaryVisibility) {
  // Must come before mesh is used below, since that member is one of the bound parameters.
  readGivenValues(*this);
  // Without a mesh the instance is still created, with a null mesh plug-in.
  PluginBase* meshPlugin = mesh ? mesh->getPlugin(0, 0.0) : nullptr;
  return new SmoothedMeshInstance(meshPlugin, this, material, bsdf, renderID, registry, lightList, TraceTransform(tm),
                                  objectID, userAttributes, primaryVisibility);
}

DisplacementParams GeomStaticSmoothedMesh::getDisplacementParams(TeskRenderer* renderer) {
  // The TUtils:: prefix is needed: the method's own name hides the free function, so an
  // unqualified call would find only the one-argument member.
  return TUtils::getDisplacementParams(*this, params, useGlobals, renderer);
}

}  // namespace TUtils

// Returns the address of a static object, which the caller must not delete.
TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
