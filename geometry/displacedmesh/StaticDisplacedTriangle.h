// The lazily, adaptively tessellated triangle of a displaced mesh face (or of
// a part of one). Nothing is tessellated until a ray reaches its box; its
// expansion cuts it, in its own barycentric space, four ways until each
// piece's edges need at most 16 cells (a StaticDisplacedSubTriangle), or,
// where the density is extreme (largest level >= 512 from depth 6 on), into
// child StaticDisplacedTriangles that repeat this when they are reached. The
// cut runs twice through a DisplacementSubdivCallback: CountTrisCb counts the
// pieces so their ids can be reserved once, EmitTrisCb creates them.
//
// Ownership: a face's triangle belongs to the mesh primitive (an array);
// children and sub-triangles are pooled and owned by their parent.
// Threads: pools are locked and the callbacks live on the caller's stack,
// so different triangles may expand at once.
#pragma once
#include "framework/DynamicPrimitive.h"

namespace TUtils {

class StaticDisplacementFunc;
class StaticDisplacedSubTriangle;
class StaticDisplacedTriangle;

// The two passes of a subdivision: one counts, one emits.
class DisplacementSubdivCallback {
public:
  // Levels of the edges (c0,c1), (c1,c2), (c2,c0); corners as barycentric
  // points of the triangle being subdivided; `leaf` for a sub-triangle,
  // else a child triangle.
  virtual void emit(const float levels[3], const Vector c[3], int leaf) = 0;
  virtual float edgeLevel(const Vector& p0, const Vector& p1) = 0;
  // Cuts (c0, c1, c2) at depth `depth` and emits its pieces.
  void subdivide(const Vector c[3], int depth);

  int splitInFour = 1;
  const Vector* positions = nullptr;  // the corners of the triangle being cut
  // Its corners in the base-mesh face's barycentric space, and the levels a
  // whole edge of the face may take: a piece's edge takes at most its share.
  // Without the cap a sliver's far corner asks every piece, at every depth,
  // for the most subdivisions again, and the cut never ends.
  const Vector* faceCorners = nullptr;
  float maxFaceEdgeLevel = 2147483647.0f;

protected:
  ~DisplacementSubdivCallback() = default;
};

class CountTrisCb final : public DisplacementSubdivCallback {
public:
  CountTrisCb(int* counter, StaticDisplacedTriangle* triangle);
  void emit(const float levels[3], const Vector c[3], int leaf) override { (*counter)++; }
  float edgeLevel(const Vector& p0, const Vector& p1) override;
  int* counter;
  StaticDisplacedTriangle* triangle;
};

class EmitTrisCb final : public DisplacementSubdivCallback {
public:
  EmitTrisCb(StaticDisplacedTriangle* triangle, int thread);
  void emit(const float levels[3], const Vector c[3], int leaf) override;
  float edgeLevel(const Vector& p0, const Vector& p1) override;
  StaticDisplacedTriangle* triangle;
  int count = 0;
  int thread;
};

class StaticDisplacedTriangle final : public DynamicPrimitive<StaticBox> {
public:
  using GenericPrimitive::getBBox;
  using GenericPrimitive::split;
  static constexpr int type = 4096;
  static constexpr int leafLevel = 16;    // pieces up to this level are sub-triangles
  static constexpr int childLevel = 512;  // ... from this level, at depth > childDepth, children
  static constexpr int childDepth = 5;

  static void* operator new(size_t size);
  static void operator delete(void* p);
  static void* operator new[](size_t size) { return ::operator new[](size); }
  static void operator delete[](void* p) { ::operator delete[](p); }

  StaticDisplacedTriangle() { expansionLink = &link; }
  StaticDisplacedTriangle(const StaticDisplacedTriangle&) = delete;
  StaticDisplacedTriangle& operator=(const StaticDisplacedTriangle&) = delete;
  ~StaticDisplacedTriangle() override;

  // A face's own triangle: world corners, unit world normals, the face index
  // (what the mesh primitive's child index answers) and its id. Both forms
  // fix the box from the function's displacement bounds.
  void init(StaticDisplacementFunc* func, const Vector positions[3], const Vector normals[3], int faceIndex,
            GeometryGenerator* owner, int id);
  // A child made by its parent's expansion.
  void initChild(StaticDisplacementFunc* func, const Vector positions[3], const Vector normals[3],
                 const Vector corners[3], int thread, StaticDisplacedTriangle* parent, int id,
                 StaticDisplacedTriangle* root);

  int getRecordSize() const override { return int(sizeof(*this)); }
  int getType() const override { return type; }
  void getBBox(StaticBox& out) const override;
  int isSplittable() override { return 1; }
  void split(int dim, float position, StaticBox& left, StaticBox& right) override;
  int64_t expandChildren(Raycaster* target, int thread) override;
  int64_t collapseChildren(Raycaster* target, int thread) override;

  bool isExpanded() const { return subHead != nullptr || childHead != nullptr; }
  const StaticDisplacedTriangle& getRoot() const { return *root; }
  int getFaceIndex() const { return root->faceIndex; }
  StaticDisplacedSubTriangle* firstSubTriangle() const { return subHead; }
  StaticDisplacedTriangle* firstChild() const { return childHead; }

  // The owner's bound of how far a displacement can move a point in any
  // direction beyond what the bounds say (the vector modes' frames turn the
  // vector); the box pads by it too, and so do the children's. 0 by default.
  void setReach(float reach);

  int32_t firstId = -1;
  Vector positions[3];
  Vector normals[3];
  Vector corners[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  StaticDisplacementFunc* func = nullptr;
  StaticDisplacedTriangle* nextChild = nullptr;  // the parent's list

private:
  friend class EmitTrisCb;
  // The box of what the pieces can reach, from the displacement bounds.
  void computeBox();
  void addSubTriangle(StaticDisplacedSubTriangle* piece);
  void addChild(StaticDisplacedTriangle* child);
  int64_t releasePieces(Raycaster* target, int thread);

  StaticDisplacedSubTriangle* subHead = nullptr;
  StaticDisplacedSubTriangle* subTail = nullptr;
  StaticDisplacedTriangle* childHead = nullptr;
  StaticDisplacedTriangle* childTail = nullptr;
  StaticDisplacedTriangle* root = this;
  int faceIndex = -1;
  float reach = 0;
  StaticBox box;  // set at initialisation, so that render threads only read it
  PrimitiveExpansionLink link{this};
};

}  // namespace TUtils
