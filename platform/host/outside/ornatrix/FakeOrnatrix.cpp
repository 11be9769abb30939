/*
 * Serves one groom by two routes: InterfaceHair answers through Ornatrix's interfaces, while
 * ObjectHair also lays its data out at the byte offsets a direct reader expects. Both flatten the
 * strands into one point array at construction and answer point queries from it by a global index.
 * Later changes to the groom's strands therefore do not reach the points.
 */
#include "platform/host/outside/ornatrix/FakeOrnatrix.h"

#include <cstddef>

namespace fakeox {

// The object route reads these bytes: the fake keeps Ornatrix's layout.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(ObjectHair, widthMember) == ornatrix::baseWidthOffset);
static_assert(offsetof(ObjectHair, widthMapMember) == ornatrix::widthMapOffset);
static_assert(offsetof(ObjectHair, curveMember) == ornatrix::widthCurveOffset);
static_assert(offsetof(ObjectHair, rootBlock) == ornatrix::rootBlockOffset);
// These offsets count from the start of the root block, which ObjectHair reaches through a
// pointer.
static_assert(offsetof(RootBlock, roots) == ornatrix::rootTableOffset);
static_assert(offsetof(RootBlock, mesh) == ornatrix::distributionMeshOffset);
static_assert(offsetof(RootBlock, flags) == ornatrix::rootFlagsOffset);
#pragma GCC diagnostic pop

Matrix3 Groom::transformOf(int s) const {
  return s >= 0 && size_t(s) < transforms.size() ? transforms[size_t(s)] : Matrix3();
}

// Missing coordinates are derived: vertex 2 of 5 on strand 1 of 4 gives (0.25, 0.5, 0.5). The
// divisor 1 covers a groom without strands.
Point3 Groom::uvwOf(int s, int j) const {
  if (s >= 0 && size_t(s) < uvw.size() && j >= 0 && size_t(j) < uvw[size_t(s)].size()) return uvw[size_t(s)][size_t(j)];
  const int n = s >= 0 && size_t(s) < strands.size() ? int(strands[size_t(s)].size()) : 0;
  return Point3(float(s) / float(strands.empty() ? 1 : strands.size()), n > 1 ? float(j) / float(n - 1) : 0.0f, 0.5f);
}

// Strands follow each other without gaps: after a strand of 3 points, vertex 2 of the next has
// global index 5.
std::vector<Point3> Groom::flatPoints() const {
  std::vector<Point3> out;
  for (const auto& s : strands) out.insert(out.end(), s.begin(), s.end());
  return out;
}

namespace {

// An index out of range gets a static zero point, so the caller can still read three floats.
const float* pointIn(const std::vector<Point3>& flat, int g) {
  static const float outside[3] = {0, 0, 0};
  return g >= 0 && size_t(g) < flat.size() ? &flat[size_t(g)].x : outside;
}

// A claim of 0 or more is reported even if it disagrees with the points: with 7 points and a claim
// of 10, indices 7 to 9 read as zero points.
int claimedTotal(const Groom& g, const std::vector<Point3>& flat) {
  return g.claimedVertexTotal >= 0 ? g.claimedVertexTotal : int(flat.size());
}

}  // namespace

// The points come from the groom member because g has been moved from; groom must therefore be
// declared before flat.
InterfaceHair::InterfaceHair(Groom g) : groom(std::move(g)), flat(groom.flatPoints()) {
  for (size_t s = 0; s < groom.strands.size(); s++)
    roots.push_back({0, s < groom.rootFaces.size() ? groom.rootFaces[s] : 0, {1, 0, 0}});
}

void* InterfaceHair::GetInterface(ULONG id) {
  // The result is a void pointer, so the cast to the exact interface has to happen here, where the
  // compiler can still adjust the address.
  if (id == ornatrix::hairInterfaceID) return static_cast<ornatrix::HairInterface*>(this);
  if (id == ornatrix::hairParameterInterfaceID) {
    parameterRequests++;
    return static_cast<ornatrix::HairParameterInterface*>(this);
  }
  return GeomObject::GetInterface(id);
}

const ornatrix::RootRecord* InterfaceHair::rootRecord(int s) {
  return s >= 0 && size_t(s) < roots.size() ? &roots[size_t(s)] : nullptr;
}

int InterfaceHair::vertexCount(int s) {
  return s >= 0 && size_t(s) < groom.strands.size() ? int(groom.strands[size_t(s)].size()) : 0;
}

int InterfaceHair::vertexTotal() { return claimedTotal(groom, flat); }
const float* InterfaceHair::point(int g) { return pointIn(flat, g); }

ObjectHair::ObjectHair(Groom g, Class_ID c) : groom(std::move(g)), cls(c), flat(groom.flatPoints()) {
  widthMember = groom.baseWidth;
  widthMapMember = groom.widthMap;
  // Points into this object's own groom, as the mesh pointer below does, so neither is freed
  // separately.
  curveMember = groom.hasCurve ? &groom.curve : nullptr;
  // Only the rooted class gets a root block, with one record per strand; strands beyond rootFaces
  // use face 0.
  if (cls == ornatrix::rootedHairObjectClass()) {
    rootBlock = new RootBlock{};
    for (size_t s = 0; s < groom.strands.size(); s++) {
      const ornatrix::RootRecord r{0, s < groom.rootFaces.size() ? groom.rootFaces[s] : 0, {1, 0, 0}};
      rootBlock->roots.Append(1, &r);
    }
    rootBlock->mesh = groom.hasMesh ? &groom.mesh : nullptr;
    rootBlock->flags = groom.hasMesh ? ornatrix::rootsAttachedFlag : 0;
  }
}

ObjectHair::~ObjectHair() { delete rootBlock; }

int ObjectHair::vertexTotal(int) { return claimedTotal(groom, flat); }

int ObjectHair::vertexCount(int s, int) {
  return s >= 0 && size_t(s) < groom.strands.size() ? int(groom.strands[size_t(s)].size()) : 0;
}

const float* ObjectHair::point(int g, int) { return pointIn(flat, g); }

}  // namespace fakeox
