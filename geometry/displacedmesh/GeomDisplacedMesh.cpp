/*
 * Registers the plug-in with the host, publishes its parameters and makes a displaced mesh
 * instance on request. The exported entry point hands out the library descriptor, which leads to
 * the class descriptor. declareParams ties parameter names to fields; newInstance later relies on
 * those fields, resolves the mesh plug-in and passes it on together with this object, so the
 * instance can reach the settings.
 */
#include "geometry/displacedmesh/GeomDisplacedMesh.h"

#include "framework/PluginDescList.h"
#include "geometry/displacedmesh/DisplacedMeshInstance.h"
#include "geometry/meshbase/DisplacementSourceParams.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskTexture.h"

namespace TUtils {

namespace {

// Defined ahead of the library descriptor, which takes its address.
PluginClassDesc<GeomDisplacedMesh> displacedMeshDesc(2006102901, "GeomDisplacedMesh",
                                                     {EXT_STATIC_GEOM_SOURCE, EXT_TESK_PLUGIN});
SingleLibDesc displacedMeshLibDesc("GeomDisplacedMesh", "Displaced mesh plugin for Tesk", &displacedMeshDesc);

}  // namespace

void GeomDisplacedMesh::declareParams(ParamBlock<GeomDisplacedMesh> p) {
  using S = GeomDisplacedMesh;
  using D = DisplacementParams;
  // d binds to fields of the nested params record and p to fields of the plug-in itself. A new
  // parameter has to go through the one whose class holds its field, which is why use_globals uses
  // p among its neighbours on d.
  auto d = p.record(&S::params);
  p.Plugin("mesh", 0, "The triangle mesh that will be displaced").bind(&S::mesh);
  declareDisplacementSource(d);
  p.Bool("use_globals", true, "If true, the global displacement quality settings will be used.").bind(&S::useGlobals);
  d.Int("view_dep", 1, "If use_globals is false, this determines if view-dependent tesselation is used")
      .bind(&D::viewDependent);
  d.Float("edge_length", 4.0f,
          "If use_globals is false, this determines the approximate edge length for the sub-triangles")
      .bind(&D::edgeLength);
  d.Int("max_subdivs", 256,
        "If use_globals is false, this determines the maximum subdivisions for a triangle of the original mesh")
      .bind(&D::maxSubdivs);
  d.Bool("keep_continuity", false, "If true, the plugin will attempt to keep the continuity of the displaced surface")
      .bind(&D::keepContinuity);
  // The default amounts to no clipping: it lies under -1e10, the lowest level for which
  // MovingDisplacedTriangle keeps a vertex mask.
  d.Float("water_level", -1e30f, "Geometry below this displacement level will be clipped away").bind(&D::waterLevel);
  d.Int("vector_displacement", 0,
        "When this is 1, the red, green and blue channels of displacement_tex_color will be used to perform vector "
        "displacement with base 0.5; if this is 2, then the map matches the Mudbox displacement maps.")
      .bind(&D::vectorDisplacement);
  d.Int("map_channel", 0, "The mapping channel to use for vector and 2d displacement.").bind(&D::mapChannel);
  d.Bool("use_bounds", false,
         "If true, the min/max values for the displacement texture are specified by the min_bound and max_bound "
         "parameters; if false, these are calculated automatically.")
      .bind(&D::useBounds);
  d.Color("min_bound", Color(0, 0, 0), "The lowest value for the displacement texture").bind(&D::minBoundColor);
  d.Color("max_bound", Color(1, 1, 1), "The biggest value for the displacement texture").bind(&D::maxBoundColor);
  d.Bool("displace_2d", false, "Use to enable 2d displacement. Overrides the vector_displacement flag.")
      .bind(&D::displace2d);
  d.Int("resolution", 256, "Resolution at which to sample the displacement map for 2d displacement.")
      .bind(&D::resolution);
  d.Int("precision", 8, "Increase for curved surfaces to avoid artifacts.").bind(&D::precision);
  d.Int("tight_bounds", 0,
        "When this is on, initialization will be slower, but tighter bounds will be computed for the displaced "
        "triangles making rendering faster.")
      .bind(&D::tightBounds);
  d.Bool("filter_texture", false, "Filter the texture for 2d displacement.").bind(&D::filterTexture);
  d.Float("filter_blur", 0.001f,
          "The amount of UV space to average for filtering purposes. A value of 1.0 will average thw whole texture.")
      .bind(&D::filterBlur);
}

BaseInstance* GeomDisplacedMesh::newInstance(MaterialInterface* material, BSDFInterface* bsdf, int renderID,
                                             PluginBase* registry, LightListInterface* lightList, const Transform& tm,
                                             int objectID, const char* userAttributes, int primaryVisibility) {
  // Has to run before the mesh pointer is used below and before the instance is handed this
  // object.
  readGivenValues(*this);
  // Without a mesh parameter the plug-in pointer is null and the instance is made all the same, so
  // its constructor receives that null.
  PluginBase* meshPlugin = mesh ? mesh->getPlugin(0, 0.0) : nullptr;
  // No pointer to the new instance is kept here; releasing it is up to the code that receives it.
  return new DisplacedMeshInstance(meshPlugin, this, material, bsdf, renderID, registry, lightList, TraceTransform(tm),
                                   objectID, userAttributes, primaryVisibility);
}

}  // namespace TUtils

// The descriptor is a static object: repeated calls return the same address, and the caller must
// not delete it.
TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::displacedMeshLibDesc; }
