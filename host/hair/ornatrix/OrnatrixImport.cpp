/*
 * Turns an evaluated Ornatrix object into the strand record that the hair bridge uses. The import
 * picks one of two routes to the hair, the published interfaces or reads at fixed offsets in the
 * object itself, and then works through the common source class alone. It settles the counts and
 * array sizes first, then walks the strands for points, coordinates and widths, and last gives
 * each strand a material from its root face. The curve evaluator is shared state: the object route
 * calls it for width curves, so it must be bound before such an import and forgotten once it may
 * no longer be called.
 */
#include "host/hair/ornatrix/OrnatrixImport.h"

#include "host/hair/ornatrix/OxShadeContext.h"
#include "platform/host/sdk/LibraryCalls.h"

#include <atomic>
#include <cstring>

namespace TUtils {

namespace {

// Written by the render hooks only, read by imports between them.
std::atomic<ornatrix::CurveEvaluator> evaluator{nullptr};

// The Ornatrix hair behind an evaluated object, by either route.
class HairSource {
public:
  virtual ~HairSource() = default;
  virtual int strandCount() = 0;
  virtual int vertexCount(int s) = 0;
  virtual int vertexTotal() = 0;
  // The index runs over the vertices of all strands, not within one; a null result is read as the
  // origin by toPoint.
  virtual const float* point(int g) = 0;
  virtual Matrix3 strandTransform(int s) = 0;
  virtual Point3 texCoord(int s, int j) = 0;
  virtual float baseWidth() = 0;
  virtual Texmap* widthMap() = 0;
  // The width multiplier at position x along a strand (1 without a curve).
  virtual float widthMultiplier(float x) = 0;
  // The root faces and the mesh they index, when the hair has both.
  virtual bool roots(const Mesh*& mesh) = 0;
  // Ask only after roots() returned true, since the object route finds its table there; -1 means
  // the strand has no root record.
  virtual int rootFace(int s) = 0;
};

// Needs both interfaces; without a parameter object the width is 0, the map is null and the
// multiplier stays 1.
class InterfaceRoute : public HairSource {
public:
  InterfaceRoute(ornatrix::HairInterface* h, ornatrix::HairParameterInterface* p) : h(h), p(p) {}
  int strandCount() override { return h->strandCount(); }
  int vertexCount(int s) override { return h->vertexCount(s); }
  int vertexTotal() override { return h->vertexTotal(); }
  const float* point(int g) override { return h->point(g); }
  Matrix3 strandTransform(int s) override { return h->strandTransform(s); }
  Point3 texCoord(int s, int j) override { return h->textureCoordinate(s, j, 0); }
  float baseWidth() override {
    ornatrix::HairParameters* q = p->parameters(0);
    return q ? q->baseWidth() : 0.0f;
  }
  Texmap* widthMap() override {
    ornatrix::HairParameters* q = p->parameters(0);
    return q ? q->widthMap() : nullptr;
  }
  float widthMultiplier(float x) override {
    // The parameter object is asked anew at every vertex, as Ornatrix hands it.
    ornatrix::HairParameters* q = p->parameters(0);
    ornatrix::WidthCurve* c = q ? q->widthCurve() : nullptr;
    return c ? c->evaluate(x) : 1.0f;
  }
  bool roots(const Mesh*& mesh) override {
    mesh = h->hasDistributionMesh() ? h->distributionMesh() : nullptr;
    return mesh != nullptr;
  }
  int rootFace(int s) override {
    const ornatrix::RootRecord* r = h->rootRecord(s);
    return r ? r->face : -1;
  }

private:
  ornatrix::HairInterface* h;
  ornatrix::HairParameterInterface* p;
};

// Copies the bytes out, so the address need not be aligned for T; T must be trivially copyable,
// and the offset must fit the object's real layout.
template <class T>
T memberAt(const void* object, size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const char*>(object) + offset, sizeof value);
  return value;
}

// Reads by offset what the object's methods do not give, so it may only be built for an object
// whose class was checked.
class ObjectRoute : public HairSource {
public:
  ObjectRoute(ornatrix::HairObject* o, bool rooted) : o(o), rooted(rooted) {}
  int strandCount() override { return o->strandCount(0); }
  int vertexCount(int s) override { return o->vertexCount(s, 0); }
  int vertexTotal() override { return o->vertexTotal(0); }
  const float* point(int g) override { return o->point(g, 0); }
  Matrix3 strandTransform(int s) override { return o->strandTransform(s, 0); }
  Point3 texCoord(int s, int j) override { return o->textureCoordinate(s, j, 0); }
  float baseWidth() override { return memberAt<float>(o, ornatrix::baseWidthOffset); }
  Texmap* widthMap() override { return memberAt<Texmap*>(o, ornatrix::widthMapOffset); }
  float widthMultiplier(float x) override {
    const void* curve = memberAt<const void*>(o, ornatrix::widthCurveOffset);
    const ornatrix::CurveEvaluator eval = evaluator.load();
    // A curve without a bound evaluator counts as no curve, and the strand keeps its base width.
    return curve && eval ? eval(curve, x) : 1.0f;
  }
  bool roots(const Mesh*& mesh) override {
    mesh = nullptr;
    const char* block = rooted ? memberAt<const char*>(o, ornatrix::rootBlockOffset) : nullptr;
    // The attached flag is tested before the table and mesh are read from the block; a class
    // without roots never gets a block.
    if (!block || !(memberAt<uint32_t>(block, ornatrix::rootFlagsOffset) & ornatrix::rootsAttachedFlag)) return false;
    table = reinterpret_cast<const Tab<ornatrix::RootRecord>*>(block + ornatrix::rootTableOffset);
    mesh = memberAt<const Mesh*>(block, ornatrix::distributionMeshOffset);
    return mesh != nullptr;
  }
  int rootFace(int s) override {
    const ornatrix::RootRecord* r = table ? table->Addr(s) : nullptr;
    return r ? r->face : -1;
  }

private:
  ornatrix::HairObject* o;
  bool rooted;
  const Tab<ornatrix::RootRecord>* table = nullptr;
};

Point3 toPoint(const float* p) { return p ? Point3(p[0], p[1], p[2]) : Point3(0, 0, 0); }

}  // namespace

// With the core library not loaded the stored pointer stays as it was; a library that lacks the
// symbol stores null, which turns width curves off.
void bindCurveEvaluator() {
  HMODULE core = GetModuleHandleA(ornatrix::coreLibrary);
  if (!core) return;
  evaluator.store(reinterpret_cast<ornatrix::CurveEvaluator>(GetProcAddress(core, ornatrix::curveEvaluatorSymbol)));
}

void forgetCurveEvaluator() { evaluator.store(nullptr); }
ornatrix::CurveEvaluator curveEvaluator() { return evaluator.load(); }

// Returns 0, with the record untouched, for a null object or one that is no known hair; otherwise
// 1, even for hair with no strands.
int importOrnatrixHair(HairBridgeInstance& instance, Object* obj, HairBridgeGeom* geom, HairStrandData& r,
                       TimeValue t) {
  if (!obj) return 0;
  auto* hair = static_cast<ornatrix::HairInterface*>(obj->GetInterface(ornatrix::hairInterfaceID));
  auto* params = static_cast<ornatrix::HairParameterInterface*>(obj->GetInterface(ornatrix::hairParameterInterfaceID));
  std::unique_ptr<HairSource> source;
  if (hair && params) {
    source = std::make_unique<InterfaceRoute>(hair, params);
  } else {
    const Class_ID c = obj->ClassID();
    const bool rooted = c == ornatrix::rootedHairObjectClass();
    // The class check guards the downcast below: the offsets mean nothing in another class.
    if (!rooted && c != ornatrix::hairObjectClass() && c != ornatrix::hairObjectClass2()) return 0;
    source = std::make_unique<ObjectRoute>(static_cast<ornatrix::HairObject*>(obj), rooted);
  }
  HairSource& h = *source;

  // Vertex counts: one shared, or one per strand with its first vertex.
  r.strandCount = std::max(0, h.strandCount());
  const int first = r.strandCount > 0 ? h.vertexCount(0) : 0;
  r.uniformCounts = 1;
  std::vector<int> raw(size_t(r.strandCount));
  for (int s = 0; s < r.strandCount; s++) {
    raw[size_t(s)] = std::max(0, h.vertexCount(s));
    if (raw[size_t(s)] != first) r.uniformCounts = 0;
  }
  // A strand needs two vertices to have a segment, so a count of 0 or 1 becomes 0; this also keeps
  // n - 1 above zero in the width step.
  auto kept = [](int n) { return n < 2 ? 0 : n; };
  if (r.uniformCounts) {
    r.vertexCounts = {kept(first)};
  } else {
    r.vertexCounts.resize(size_t(r.strandCount));
    r.firstVertex.resize(size_t(r.strandCount));
    long long sum = 0;
    for (int s = 0; s < r.strandCount; s++) {
      r.vertexCounts[size_t(s)] = kept(raw[size_t(s)]);
      // Raw counts 3, 1, 4 are kept as 3, 0, 4 and give first vertices 0, 3, 3; the sum is 64-bit
      // and capped, so it can't overflow the int.
      r.firstVertex[size_t(s)] = int(std::min<long long>(sum, INT32_MAX));
      sum += r.vertexCounts[size_t(s)];
    }
  }
  r.vertexTotal = std::max(0, h.vertexTotal());
  r.boxMargin = hairBoxMargin;
  r.points.assign(size_t(r.vertexTotal), Vector(0, 0, 0));
  // Ornatrix gives one texture channel.
  r.uvwChannels.assign(1, std::vector<Vector>(size_t(r.vertexTotal), Vector(0, 0, 0)));
  std::vector<Vector>& uvw = r.uvwChannels[0];
  r.widths.assign(size_t(r.vertexTotal), 0.0f);

  Texmap* map = h.widthMap();
  if (map) {
    r.strandScale.assign(size_t(r.strandCount), 1.0f);
    Interval valid = FOREVER;
    map->Update(t, valid);
  }
  OxShadeContext sc(t);

  // g runs over the record's kept vertices; src over Ornatrix's list, which
  // numbers every strand's vertices, a strand kept with count 0 too.
  const Matrix3 node = instance.importTM;
  // With raw counts 3, 1, 4 the third strand is written from g = 3 but read from src = 4.
  long long g = 0, src = 0;
  for (int s = 0; s < r.strandCount; s++) {
    const int n = r.uniformCounts ? r.vertexCounts[0] : r.vertexCounts[size_t(s)];
    // Points are row vectors, so the strand's own transform applies first and the node's after it.
    const Matrix3 C = h.strandTransform(s) * node;
    const float base = h.baseWidth();
    const long long start = g;
    // The second test stops writes past the arrays when the counts add up to more than the
    // reported total.
    for (int j = 0; j < n && g < r.vertexTotal; j++, g++) {
      const Point3 p = toPoint(h.point(int(src + j))) * C;
      const Point3 uv = h.texCoord(s, j);
      r.points[size_t(g)] = Vector(p.x, p.y, p.z);
      uvw[size_t(g)] = Vector(uv.x, uv.y, uv.z);
      // Position runs from 0 at the first vertex to 1 at the last: five vertices give 0, 0.25,
      // 0.5, 0.75, 1.
      r.widths[size_t(g)] = base * h.widthMultiplier(float(j) / float(n - 1));
    }
    // The map is evaluated once per strand, at its first vertex's coordinates; the start test
    // skips strands that begin beyond the arrays.
    if (map && n > 0 && start < r.vertexTotal) {
      const Vector& uv = uvw[size_t(start)];
      sc.setRoot(Point3(uv.x, uv.y, uv.z));
      r.strandScale[size_t(s)] = map->EvalMono(sc);
    }
    src += raw[size_t(s)];
  }

  const Mesh* mesh = nullptr;
  if (h.roots(mesh)) {
    r.materialIds.assign(size_t(r.strandCount), 0u);
    for (int s = 0; s < r.strandCount; s++) {
      const unsigned face = unsigned(h.rootFace(s));
      // As unsigned, a face of -1 becomes a huge number and fails this test, so such a strand
      // keeps material 0.
      if (face < unsigned(mesh->getNumFaces())) r.materialIds[size_t(s)] = mesh->getFaceMtlIndex(int(face));
    }
  }
  if (geom) r.generateW = geom->generateW;
  // Comes after the strand loop, when the points are in place.
  computeSideVectors(r);
  return 1;
}

}  // namespace TUtils
