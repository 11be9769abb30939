/*
 * Turns a scene node's parameter values into compiled meshes on request and lends them out by use
 * count. A request for a time, or for a pair of times, searches its cache first; a miss creates a
 * record in a free slot, and the last release deletes it and empties the slot. A pair holds one
 * use of each of its meshes until it is released itself. frameBegin has to run before the
 * requests, because it decides whether velocities reach the meshes.
 */
#include "geometry/staticmesh/GeomStaticMesh.h"

#include "framework/PluginDescList.h"
#include "geometry/staticmesh/MeshInstance.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"

#include <cmath>

namespace TUtils {

namespace {

PluginClassDesc<GeomStaticMesh> geomStaticMeshDesc(2004101812, "GeomStaticMesh", {EXT_STATIC_GEOM_SOURCE, EXT_TESK_PLUGIN});
SingleLibDesc libDesc("GeomStaticMesh", "Static mesh plugin for Tesk", &geomStaticMeshDesc);

// Fills the first empty slot before growing the table: storing D in [A, null, C] gives [A, D, C].
// Releases leave such holes, so the cache lookups test each slot for null.
template <class T>
void storeInFreeSlot(Table<T*>& table, T* record) {
  for (int i = 0; i < table.count(); i++)
    if (!table[i]) {
      table[i] = record;
      return;
    }
  table.append(record);
}

// Compares addresses without reading the record, so a pointer to a freed record can be looked up
// too. A null argument would match an empty slot; both release methods turn null away first.
template <class T>
int findSlot(Table<T*>& table, T* record) {
  for (int i = 0; i < table.count(); i++)
    if (table[i] == record) return i;
  return -1;
}

}  // namespace

void GeomStaticMesh::declareParams(ParamBlock<GeomStaticMesh> p) {
  using S = GeomStaticMesh;
  using M = MeshInfoParams;
  // Values bound through mesh land in meshParams as parameter handles, while those bound through p
  // land in plain members of this class.
  auto mesh = p.record(&S::meshParams);
  mesh.Param("vertices", PARAM_VECTOR).list().bind(&M::vertices);
  mesh.Param("faces", PARAM_INT).list().bind(&M::faces);
  mesh.Param("normals", PARAM_VECTOR).list().bind(&M::normals);
  mesh.Param("faceNormals", PARAM_INT).list().bind(&M::faceNormals);
  mesh.List("map_channels", "A list of mapping channels; each channel itself is a list of 3 elements - the channel "
                            "index, the channel vertices and the channel faces.").bind(&M::map_channels);
  mesh.Param("map_channels_names", PARAM_STRING, "A list containing the names of the mapping channels.")
      .list().bind(&M::map_channels_names);
  // Face 23, for example, has its flags in the third integer, since 23 / 10 = 2 counting from
  // zero.
  mesh.Param("edge_visibility", PARAM_INT, "A list of edge visibility flags, each integer in the list has edge "
                                           "visibility information for 10 consecutive faces")
      .list().bind(&M::edge_visibility);
  mesh.Param("face_mtlIDs", PARAM_INT, "Material IDs for each face").list().bind(&M::face_mtlIDs);
  mesh.List("smooth_derivs", "A list of mapping channels with smooth derivs; this can also be a single boolean value "
                             "to specify whether all channels are smooth.").bind(&M::smooth_derivs);
  mesh.Float("weld_threshold", -1.0f, "If this parameter is present, the vertices of the mesh which are within the "
                                      "given threshold of one another will be welded. If absent or negative, no "
                                      "welding is performed.").bind(&M::weld_threshold);
  mesh.Plugin("reference_mesh", EXT_STATIC_GEOM_SOURCE, "The reference mesh which is used to calculate the uvw "
                                                        "coordinates when a 3d placement is used.")
      .bind(&M::reference_mesh);
  mesh.Transform("reference_transform", Transform::identity(), "The transform of the reference mesh.")
      .bind(&M::reference_transform);
  p.Bool("primary_visibility", true, "If off shading an intersection with this mesh will not generate a gbuffer.")
      .bind(&S::primaryVisibility);
  p.Bool("dynamic_geometry", false, "When this flag is true Tesk will use dynamic geometry for this mesh(instead of "
                                    "copying the mesh many times in the BSP tree, only the bounding box will be present "
                                    "many times and ray intersections will occur in a separate object space BSP tree)")
      .bind(&S::dynamicGeometry);
  p.Bool("environment_geometry", false, "When this flag is true Tesk will use this geometry as part of the "
                                        "background(for example, this will be included in matte objects.")
      .bind(&S::environmentGeometry);
  mesh.Bool("smooth_uv_borders", true, "true to smooth UVs at mesh borders when rendering this mesh as a subdivision "
                                       "surface").bind(&M::smooth_uv_borders);
  mesh.Bool("smooth_uv", true, "true to smooth UVs when rendering this mesh as a subdivision surface")
      .bind(&M::smooth_uv);
  mesh.Vector("velocities", Vector(0, 0, 0), "Per vertex velocities, taken from a ColorSet in Maya")
      .list().bind(&M::velocities);
  mesh.Param("first_poly_vertices", PARAM_INT).list().bind(&M::first_poly_vertices);
}

// Records still cached belong to their remaining users.
GeomStaticMesh::~GeomStaticMesh() = default;

// Each cast picks the base subobject that belongs to the id; with several bases their addresses
// can differ.
PluginInterface* GeomStaticMesh::getInterface(PluginInterfaceId id) {
  if (id == EXT_MESH_INFO) return static_cast<MeshInfoInterface*>(this);
  if (id == EXT_PRIMARY_VISIBILITY) return static_cast<PrimaryVisibilityInterface*>(this);
  if (id == EXT_GEOM_MESH) return static_cast<GeomMeshInterface*>(this);
  return TeskStaticGeomSource::getInterface(id);
}

// The handles are refreshed before the velocities are counted, at the frame's time or at 0 without
// a renderer. hasVelocities answers from this result until the next frameBegin.
void GeomStaticMesh::frameBegin(TeskRenderer* renderer) {
  TeskPluginInterface::frameBegin(renderer);
  readGivenValues(*this);
  double t = renderer ? renderer->getFrameData().t : 0.0;
  moving = meshParams.velocities && meshParams.velocities->getCount(t) > 0 ? 1 : 0;
}

// The primaryVisibility handed on is the argument, which hides the mesh's own member of that name.
BaseInstance* GeomStaticMesh::newInstance(MaterialInterface* material, BSDFInterface* bsdf, int renderID,
                                          PluginBase* registry, LightListInterface* lightList, const Transform& tm,
                                          int objectID, const char* userAttributes, int primaryVisibility) {
  return new MeshInstance(static_cast<TeskPlugin*>(this), material, bsdf, renderID, registry, lightList,
                          TraceTransform(tm), objectID, userAttributes, primaryVisibility);
}

// Adds a use to a cached record or makes a new one; each call needs its own releaseMeshInfo. Times
// 1.0 and 1.0000005 share a record, 1.0 and 1.00001 do not. compile is not called here, so
// getMovingMeshInfo calls it itself.
MeshInfoTime* GeomStaticMesh::getMeshInfo(double time) {
  for (int i = 0; i < meshInfoCache.count(); i++) {
    MeshInfoTime* record = meshInfoCache[i];
    if (record && std::fabs(record->getTime() - time) < timeTolerance) {
      record->useCount++;
      return record;
    }
  }
  readGivenValues(*this);
  MeshInfoParams p = meshParams;
  p.name = getPluginName();
  p.velocities = nullptr;
  if (hasVelocities()) {
    // Velocities refer to the earliest time cached now (or this one).
    double base = time;
    // With 1.0 cached, a request for 1.5 gets base 1.0; with an empty cache it gets 1.5.
    bool any = false;
    for (int i = 0; i < meshInfoCache.count(); i++)
      if (MeshInfoTime* record = meshInfoCache[i]) {
        base = any ? std::min(base, record->getTime()) : record->getTime();
        any = true;
      }
    p.velocities = meshParams.velocities;
    p.velocityBaseTime = base;
  }
  MeshInfoTime* record = new MeshInfoTime(p, time);
  storeInFreeSlot(meshInfoCache, record);
  return record;
}

void GeomStaticMesh::releaseMeshInfo(MeshInfoTime* info) {
  if (!info) return;
  int slot = findSlot(meshInfoCache, info);
  // A record this mesh does not hold is not its to free (it may be another
  // mesh's, or freed already): the release is ignored, in every build.
  if (slot < 0) return;
  if (--info->useCount > 0) return;
  delete info;
  meshInfoCache[slot] = nullptr;
}

MovingMeshInfoReference* GeomStaticMesh::getMovingMeshInfo(double t0, double t1) {
  for (int i = 0; i < movingMeshInfoCache.count(); i++) {
    MovingMeshInfoReference* pair = movingMeshInfoCache[i];
    if (pair && std::fabs(pair->getFirstInfo()->getTime() - t0) < timeTolerance &&
        std::fabs(pair->getSecondInfo()->getTime() - t1) < timeTolerance) {
      pair->useCount++;
      return pair;
    }
  }
  // The start is requested first so that it is cached when the end picks its velocity base: for
  // 1.0 and 1.5 in an empty cache, both use 1.0. If the two times lie within the tolerance, both
  // requests return one record and take two uses of it.
  MeshInfoTime* first = getMeshInfo(t0);
  MeshInfoTime* second = getMeshInfo(t1);
  first->compile(nullptr);
  second->compile(nullptr);
  MovingMeshInfoReference* pair = new MovingMeshInfoReference(first, second);
  storeInFreeSlot(movingMeshInfoCache, pair);
  return pair;
}

void GeomStaticMesh::releaseMovingMeshInfo(MovingMeshInfoReference* pair) {
  if (!pair) return;
  int slot = findSlot(movingMeshInfoCache, pair);
  if (slot < 0) return;
  if (--pair->useCount > 0) return;
  // The meshes are reached through the pair, so they are released before it is deleted. The
  // downcast holds because getMovingMeshInfo builds each pair from MeshInfoTime records.
  releaseMeshInfo(static_cast<MeshInfoTime*>(pair->getFirstInfo()));
  releaseMeshInfo(static_cast<MeshInfoTime*>(pair->getSecondInfo()));
  delete pair;
  movingMeshInfoCache[slot] = nullptr;
}

}  // namespace TUtils

// The descriptor is a static object of the library, so the caller must not delete it.
TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
