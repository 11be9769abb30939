// The fake Ornatrix hair system the bridge's tests and scenes render: a
// groom (strands of strand-space points with a transform each, texture
// coordinates, a base width, an optional width map and width curve, an
// optional distribution mesh with each strand's root face) offered either
// through the two hair interfaces (InterfaceHair) or as one of the three
// hair object classes with its members at Ornatrix's byte offsets
// (ObjectHair, the layout fixed below by static_assert). Every strand's
// vertices are numbered in one list, a strand of one vertex too, as
// Ornatrix numbers them. A claimed vertex total other than the list's
// plays a hair system that miscounts. Not a deliverable. Main thread.
#pragma once
#include "platform/host/outside/ornatrix/FakeCurveData.h"
#include "platform/host/sdk/OrnatrixHair.h"

#include <vector>

namespace fakeox {

struct Groom {
  std::vector<std::vector<Point3>> strands;
  std::vector<Matrix3> transforms;              // one per strand; missing: the identity
  std::vector<std::vector<Point3>> uvw;         // one per vertex; missing: (s / strands, j / (n - 1), 0.5)
  float baseWidth = 0.01f;
  Texmap* widthMap = nullptr;                   // not owned
  bool hasCurve = false;
  CurveData curve;
  bool hasMesh = false;
  Mesh mesh;
  std::vector<int> rootFaces;                   // one per strand
  int claimedVertexTotal = -1;                  // -1: the list's size

  Matrix3 transformOf(int s) const;
  Point3 uvwOf(int s, int j) const;
  // The vertex list over all strands.
  std::vector<Point3> flatPoints() const;
};

// The hair through interfaces 0x1113D and 0x1113E (class FakeOrnatrixHair).
class InterfaceHair : public GeomObject,
                      public ornatrix::HairInterface,
                      public ornatrix::HairParameterInterface,
                      public ornatrix::HairParameters,
                      public ornatrix::WidthCurve {
public:
  explicit InterfaceHair(Groom g = {});
  static Class_ID classID() { return Class_ID(0x0f0a4e01, 0x7a11e001); }
  Class_ID ClassID() override { return classID(); }
  void GetClassName(CStr& s) override { s = CStr("FakeOrnatrixHair"); }
  void* GetInterface(ULONG id) override;
  Object* MakeShallowCopy() override { return new InterfaceHair(groom); }

  int strandCount() override { return int(groom.strands.size()); }
  bool hasDistributionMesh() override { return groom.hasMesh; }
  Matrix3 strandTransform(int s) override { return groom.transformOf(s); }
  const ornatrix::RootRecord* rootRecord(int s) override;
  int vertexCount(int s) override;
  int vertexTotal() override;
  const float* point(int g) override;
  Point3 textureCoordinate(int s, int j, int) override { return groom.uvwOf(s, j); }
  Mesh* distributionMesh() override { return groom.hasMesh ? &groom.mesh : nullptr; }
  ornatrix::HairParameters* parameters(int) override { return this; }
  float baseWidth() override { return groom.baseWidth; }
  Texmap* widthMap() override { return groom.widthMap; }
  ornatrix::WidthCurve* widthCurve() override { return groom.hasCurve ? this : nullptr; }
  float evaluate(float x) override { return groom.curve.root + (groom.curve.tip - groom.curve.root) * x; }

  Groom groom;
  int parameterRequests = 0;  // how often the parameter object was asked for

private:
  std::vector<Point3> flat;
  std::vector<ornatrix::RootRecord> roots;
};

// The root block of the rooted hair object class.
struct RootBlock {
  char before[ornatrix::rootTableOffset];
  Tab<ornatrix::RootRecord> roots;
  char between[ornatrix::distributionMeshOffset - ornatrix::rootTableOffset - sizeof(Tab<ornatrix::RootRecord>)];
  Mesh* mesh;
  char pad[ornatrix::rootFlagsOffset - ornatrix::distributionMeshOffset - sizeof(Mesh*)];
  uint32_t flags;
};

// The hair as one of Ornatrix's hair object classes (the object route).
class ObjectHair : public ornatrix::HairObject {
public:
  ObjectHair(Groom g, Class_ID cls);
  ~ObjectHair() override;
  Class_ID ClassID() override { return cls; }
  void GetClassName(CStr& s) override { s = CStr("FakeOrnatrixObjectHair"); }
  Object* MakeShallowCopy() override { return new ObjectHair(groom, cls); }

  int strandCount(int) override { return int(groom.strands.size()); }
  int vertexTotal(int) override;
  int vertexCount(int s, int) override;
  const float* point(int g, int) override;
  Matrix3 strandTransform(int s, int) override { return groom.transformOf(s); }
  Point3 textureCoordinate(int s, int j, int) override { return groom.uvwOf(s, j); }

  // Ornatrix's members, at its offsets.
  char before[ornatrix::baseWidthOffset - sizeof(ornatrix::HairObject)];
  float widthMember = 0;
  char pad0[ornatrix::widthMapOffset - ornatrix::baseWidthOffset - sizeof(float)];
  Texmap* widthMapMember = nullptr;
  char pad1[ornatrix::widthCurveOffset - ornatrix::widthMapOffset - sizeof(Texmap*)];
  const CurveData* curveMember = nullptr;
  char pad2[ornatrix::rootBlockOffset - ornatrix::widthCurveOffset - sizeof(CurveData*)];
  RootBlock* rootBlock = nullptr;

  Groom groom;
  Class_ID cls;

private:
  std::vector<Point3> flat;
};

}  // namespace fakeox
