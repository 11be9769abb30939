// What the Ornatrix hair system offers a bridge that renders its hair, as
// the bridge relies on it (the hair system itself is outside; the fake in
// this folder plays it): two interfaces of an evaluated hair object, the
// hair interface (0x1113D: strands, vertices, roots, the distribution
// mesh) and the hair parameter interface (0x1113E: width, width map, width
// curve); or, for the three hair object classes, the object's own
// operations after the geometric object's and its members at fixed byte
// offsets; and the curve evaluator that OrnaCore exports. Objects answer on
// the main thread.
#pragma once
#include "platform/host/sdk/Matrix3.h"
#include "platform/host/sdk/Mesh.h"
#include "platform/host/sdk/Object.h"
#include "platform/host/sdk/Tab.h"
#include "platform/host/sdk/Texmap.h"

#include <cstdint>

namespace ornatrix {

constexpr ULONG hairInterfaceID = 0x1113D;
constexpr ULONG hairParameterInterfaceID = 0x1113E;

// The hair object classes; the first is also the bridge modifier's input type.
inline Class_ID hairObjectClass() { return Class_ID(0x0bfd4d76, 0x5dc22b67); }
inline Class_ID hairObjectClass2() { return Class_ID(0x2737ea1d, 0x3fe4aea7); }
inline Class_ID rootedHairObjectClass() { return Class_ID(0x65c071fc, 0x27dc3eb0); }

// A strand's root on the distribution mesh.
struct RootRecord {
  int32_t kind;
  int32_t face;  // the face of the distribution mesh the root sits on
  float barycentric[3];
};
static_assert(sizeof(RootRecord) == 20);

// The hair interface (0x1113D), operations in table order.
class HairInterface {
public:
  virtual int strandCount() = 0;
  // Whether the hair has a distribution mesh to ask for.
  virtual bool hasDistributionMesh() = 0;
  virtual Matrix3 strandTransform(int s) = 0;
  virtual const RootRecord* rootRecord(int s) = 0;
  virtual int vertexCount(int s) = 0;
  virtual int vertexTotal() = 0;
  // Vertex g over all strands: three floats, strand space.
  virtual const float* point(int g) = 0;
  virtual Point3 textureCoordinate(int s, int j, int channel) = 0;
  virtual Mesh* distributionMesh() = 0;

protected:
  ~HairInterface() = default;
};

// A width multiplier along the strand, 0 at the root, 1 at the tip.
class WidthCurve {
public:
  virtual float evaluate(float position) = 0;

protected:
  ~WidthCurve() = default;
};

class HairParameters {
public:
  virtual float baseWidth() = 0;
  virtual Texmap* widthMap() = 0;
  virtual WidthCurve* widthCurve() = 0;

protected:
  ~HairParameters() = default;
};

// The hair parameter interface (0x1113E).
class HairParameterInterface {
public:
  virtual HairParameters* parameters(int which) = 0;

protected:
  ~HairParameterInterface() = default;
};

// The object route: a hair object's own operations, after GeomObject's.
class HairObject : public GeomObject {
public:
  virtual int strandCount(int which) = 0;
  virtual int vertexTotal(int which) = 0;
  virtual int vertexCount(int s, int which) = 0;
  virtual const float* point(int g, int which) = 0;
  virtual Matrix3 strandTransform(int s, int which) = 0;
  virtual Point3 textureCoordinate(int s, int j, int channel) = 0;
};

// Byte offsets of the object route's members.
constexpr size_t baseWidthOffset = 112;   // float
constexpr size_t widthMapOffset = 120;    // Texmap*
constexpr size_t widthCurveOffset = 136;  // curve data, for the curve evaluator only
constexpr size_t rootBlockOffset = 248;   // RootBlock*, rootedHairObjectClass only
// In the root block.
constexpr size_t rootTableOffset = 24;    // Tab<RootRecord>
constexpr size_t distributionMeshOffset = 72;  // Mesh*
constexpr size_t rootFlagsOffset = 88;    // uint32_t
constexpr uint32_t rootsAttachedFlag = 0x800000;

// OrnaCore's curve evaluator, OrnaCurveDiagramData::Eval: a member function
// of the curve data taking and answering a float.
constexpr const char* curveEvaluatorSymbol = "?Eval@OrnaCurveDiagramData@@QEAAMM@Z";
constexpr const char* coreLibrary = "OrnaCore.dll";
using CurveEvaluator = float (*)(const void* curveData, float position);

}  // namespace ornatrix
