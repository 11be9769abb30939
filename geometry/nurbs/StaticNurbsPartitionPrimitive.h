// One leaf of a NURBS keyframe's sample-0 partition as on-demand geometry:
// the ray server sees the leaf's box until a ray reaches it; expanding
// tessellates the leaf into static or moving triangles of its own, numbers
// them from ids reserved at the first expansion (kept for every later one)
// and registers them with the dynamic raycaster; collapsing unregisters and
// frees them. Hits on its triangles come back to it and are answered like
// the keyframe's, from its own corner and reference-point tables.
//
// Owned by its keyframe (made by a PartitionSaverCallback during the
// keyframe's generate, deleted with the keyframe). Expand and collapse come
// from render threads: the tessellation walk, the registration and the
// keyframe's triangleCount are guarded by the partition's lock, and the
// dynamic memory manager never runs two of them at once for one primitive;
// the thread index of an expansion picks the evaluators it uses. Hit set-up
// and the shading queries only read.
#pragma once
#include "framework/BaseShadeData.h"
#include "framework/DynamicPrimitive.h"
#include "framework/MappedSurface.h"
#include "framework/PrimitiveList.h"
#include "framework/ReferencedSurface.h"
#include "geometry/nurbs/DomainPartition.h"

#include <vector>

namespace TUtils {

class StaticNurbsInstanceKeyframe;
class StaticNurbsPartitionPrimitive;
struct NurbsTriangleParams;

// The primitive as the ray server holds it: its static or its moving form.
template <class Box>
class NurbsPartitionPart final : public DynamicPrimitive<Box> {
public:
  explicit NurbsPartitionPart(StaticNurbsPartitionPrimitive& body) : body(body) { this->expansionLink = &link; }

  using GenericPrimitive::getBBox;
  using GenericPrimitive::split;
  int isDynamic() override { return 1; }
  int getRecordSize() const override { return int(sizeof(*this)); }
  void getBBox(Box& out) const override { out = box; }
  int isSplittable() override { return 1; }
  void split(int axis, float position, Box& below, Box& above) override;
  int64_t expandChildren(Raycaster* raycaster, int threadIndex) override;
  int64_t collapseChildren(Raycaster* raycaster, int threadIndex) override;

  int setupHit(const RayRecord& hit, IntersectionData& info) override;
  int setupHits(IntersectionData* values, const RayRecord* rays, const int* indices, int count) override;
  TeskShadeData* getShadeData(const RayRecord&) override;
  TeskShadeInstance* getShadeInstance(const RayRecord& hit) override;
  DefaultTeskShadeData* getShadeDataBase(const RayRecord&) override;
  TeskVolume* getVolume(const RayRecord&) override;
  void* getRegistration(const RayRecord& hit) override;
  void* getExtraData(const RayRecord&, int) override { return nullptr; }

  StaticNurbsPartitionPrimitive& body;
  Box box;
  PrimitiveExpansionLink link{this};
};

class StaticNurbsPartitionPrimitive final : public TriCallback,
                                            public BaseShadeData,
                                            public MappedSurface,
                                            public ReferencedSurface {
public:
  // Takes the leaf's box; a moving keyframe's leaf is tessellated once for
  // the moving box, and that tessellation is dropped again.
  StaticNurbsPartitionPrimitive(DomainNode* leaf, StaticNurbsInstanceKeyframe& keyframe);
  // Collapses what is still expanded first: the triangles leave the raycaster
  // before they go back to their pool.
  ~StaticNurbsPartitionPrimitive() override;
  StaticNurbsPartitionPrimitive(const StaticNurbsPartitionPrimitive&) = delete;
  StaticNurbsPartitionPrimitive& operator=(const StaticNurbsPartitionPrimitive&) = delete;

  // The part registered with the ray server.
  GenericPrimitive& part();

  // Tessellates the leaf and registers the triangles (ids reserved once);
  // answers the bytes they take, 0 for a leaf without triangles.
  int64_t expand(Raycaster* raycaster, int threadIndex);
  // Unregisters and frees the triangles; answers the bytes freed.
  int64_t collapse(Raycaster* raycaster, int threadIndex);

  void triangle(const DomainPoint* a, const DomainPoint* b, const DomainPoint* c) override;

  int setupHit(const RayRecord& hit, IntersectionData& info);

  // The shade data's parts.
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return nullptr; }
  int getPrimaryVisibility() override;
  Transform getLocalUVWTransform(const TeskContext& context, int channel) override;
  Vector getUVWcoords(const TeskContext& context, int channel) override;
  float getChannelScalar(const TeskContext&, int) override { return 0.0f; }
  Vector getReferencePoint(const TeskContext& context) override;

  // The triangles of the current expansion, oldest first (empty when collapsed).
  std::vector<GenericPrimitive*> triangles() const;
  bool isExpanded() const { return list.head != nullptr; }

  DomainNode* leaf;
  StaticNurbsInstanceKeyframe& keyframe;
  NurbsPartitionPart<StaticBox> staticPart{*this};
  NurbsPartitionPart<MovingBox> movingPart{*this};
  int baseId = -1;       // first id of the triangles, -1 before the first expansion
  int reservedCount = 0;  // ids reserved from baseId
  int threadIndex = 0;   // of the current expansion: selects the evaluators
  int triangleCount = 0;  // of the current expansion
  std::vector<NurbsTriangleParams> params;  // per triangle (face = id - baseId)
  std::vector<Vector> referencePoints;      // three per triangle, with a reference surface

private:
  // The leaf's triangles into `list` (face index as id), under the partition's lock.
  void tessellate(int thread);
  void freeTriangles();
  const NurbsTriangleParams* faceParams(int face) const;

  PrimitiveList list;
  Raycaster* expandedIn = nullptr;  // the raycaster holding the triangles
};

}  // namespace TUtils
