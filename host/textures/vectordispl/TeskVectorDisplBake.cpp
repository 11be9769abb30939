#include "host/textures/vectordispl/TeskVectorDisplBake.h"

#include "platform/core/TeskContext.h"
#include "platform/core/TeskShading.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/Object.h"
#include "platform/host/trender/TeskShadeContext.h"

#include <cmath>

namespace {

// Texture space: (u, v) scaled so that the tree's tolerances suit it, and
// the layer of mirrored faces below that of the others, where the walk
// from below meets it first.
constexpr float kUVScale = 1024.0f;
constexpr float kMirroredLayer = -1.28f;
constexpr double kWalkStart = -102.4, kWalkLength = 409.6;
// Degenerate areas, basis vectors and determinants.
constexpr double kMinArea = 1e-12;
constexpr double kMinBasis = 1e-12;
const Color kNoHit(0.5f, 0.5f, 0.5f);

double dot(const Point3& a, const Point3& b) { return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z; }
Point3 cross(const Point3& a, const Point3& b) {
  return Point3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Coordinates of vectors in a basis (rows U, V, W): v = c.x U + c.y V + c.z W.
class BasisInverse {
public:
  BasisInverse() = default;
  // False (and no inverse) for a vector shorter than kMinBasis or a
  // determinant below it.
  bool set(const Point3& U, const Point3& V, const Point3& W) {
    for (const Point3* v : {&U, &V, &W})
      if (!(std::sqrt(dot(*v, *v)) >= kMinBasis)) return false;
    c0 = cross(V, W), c1 = cross(W, U), c2 = cross(U, V);
    det = dot(c2, W);
    return std::fabs(det) >= kMinBasis && std::isfinite(det);
  }
  Point3 coordinates(const Point3& v) const {
    return Point3(float(dot(v, c0) / det), float(dot(v, c1) / det), float(dot(v, c2) / det));
  }

private:
  Point3 c0{1, 0, 0}, c1{0, 1, 0}, c2{0, 0, 1};
  double det = 1;
};

Point3 unitIfLong(const Point3& v) {
  const double l = std::sqrt(dot(v, v));
  return l > kMinBasis ? v / float(l) : v;
}

}  // namespace

TeskVectorDisplBake::~TeskVectorDisplBake() {
  meshInfo.freeMem();
  tree.freeMem();
}

RefResult TeskVectorDisplBake::NotifyRefChanged(Interval, RefTargetHandle target, PartID&, RefMessage message) {
  if (message == REFMSG_CHANGE && target == pblock && pblock) {
    classDesc()->InvalidateUI(pblock->GetDesc(), pblock->LastNotifyParamID());
    validity = NEVER;
  }
  return REF_SUCCEED;
}

void TeskVectorDisplBake::Update(TimeValue t, Interval& valid) {
  if (!validity.InInterval(t) && pblock) {
    validity = FOREVER;
    pblock->GetValue(vdb_map_channel, t, mapChannel, validity);
    pblock->GetValue(vdb_displacement_amount, t, amount, validity);
    pblock->GetValue(vdb_displacement_shift, t, shift, validity);
    target = pblock->GetINode(vdb_target_geometry, t);
    // Without a target the faces and the mesh of the last one stay.
    if (target) {
      const ObjectState os = target->EvalWorldState(t, TRUE);
      if (meshInfo.updateEx(target, os.obj, t, nullptr, 1, 0)) {
        gatherFaces();
      } else {
        // The copy of the last mesh is gone: so are its faces.
        tree.freeMem();
      }
    }
  }
  valid &= validity;
}

void TeskVectorDisplBake::gatherFaces() {
  tree.freeMem();
  Mesh& mesh = meshInfo.mesh;
  // Channel 1 is also the mesh's classic texture channel, so the mesh's own
  // map channel serves both.
  if (!mesh.mapSupport(mapChannel)) return;
  const MeshMap& map = mesh.Map(mapChannel);
  const size_t nv = mesh.verts.size(), ntv = map.tv.size();
  for (int i = mesh.getNumFaces() - 1; i >= 0; i--) {
    if (size_t(i) >= map.tf.size()) continue;
    const DWORD* tvi = map.tf[size_t(i)].t;
    const DWORD* v = mesh.faces[size_t(i)].v;
    if (tvi[0] >= ntv || tvi[1] >= ntv || tvi[2] >= ntv || v[0] >= nv || v[1] >= nv || v[2] >= nv) continue;
    TUtils::Vector c[3];
    for (int k = 0; k < 3; k++) c[k] = TUtils::Vector(map.tv[tvi[k]].x * kUVScale, map.tv[tvi[k]].y * kUVScale, 0.0f);
    const float s = float((double(c[1].x) - c[0].x) * (double(c[2].y) - c[0].y) -
                          (double(c[2].x) - c[0].x) * (double(c[1].y) - c[0].y));
    if (!(std::fabs(s) >= kMinArea)) continue;
    const Point3 g = cross(mesh.verts[v[1]] - mesh.verts[v[0]], mesh.verts[v[2]] - mesh.verts[v[0]]);
    if (!(dot(g, g) >= kMinArea)) continue;
    if (s < 0)
      for (TUtils::Vector& corner : c) corner.z = kMirroredLayer;
    TUtils::TexFace face;
    face.set(i, c[0], c[1], c[2]);
    const double l = std::sqrt(face.normal[0] * face.normal[0] + face.normal[1] * face.normal[1] +
                               face.normal[2] * face.normal[2]);
    if (!std::isfinite(l) || l < kMinArea) continue;
    *tree.faces.newElement() = face;
  }
  tree.build(nullptr, nullptr, 0, 1);
}

int TeskVectorDisplBake::lookUp(float u, float v, Point3& weights) const {
  if (!tree.root || tree.faces.countUnlocked() == 0) return -1;
  TUtils::TreeRayHit hit;
  TUtils::TreeRayQuery query;
  query.setRay(double(u) * kUVScale, double(v) * kUVScale, kWalkStart, TUtils::Vector(0, 0, 1), 0.0, kWalkLength, &hit);
  if (!tree.intersect(query)) return -1;
  weights = Point3(hit.w0, hit.w1, hit.w2);
  return hit.faceAs<TUtils::TexFace>()->index;
}

void TeskVectorDisplBake::Shade(ShadeContext& sc) {
  TUtils::TeskShadeContext* renderer = TUtils::teskShadeContextOf(sc);
  if (!renderer) return;
  if (GetGBufferID() != 0) sc.SetGBufferID(int(GetGBufferID()));
  const Point3 uvw = sc.UVW(mapChannel);
  Point3 weights;
  const int face = lookUp(uvw.x, uvw.y, weights);
  Point3 d(0.0f, 0.0f, 0.0f);
  if (face >= 0) {
    const Point3 Q = meshInfo.getPoint(face, weights), Nt = meshInfo.getNormal(face, weights);
    Point3 b[3];
    BasisInverse M, Mn;  // (U, V, W) and (U, -V, W); the identity without a basis
    bool regular = true;
    if (renderer->uvwBasis(mapChannel, b)) {
      const Point3 U = unitIfLong(b[0]), V = unitIfLong(b[1]), W = unitIfLong(b[2]);
      regular = M.set(U, V, W) && Mn.set(U, -V, W);
    }
    if (regular) {
      d = M.coordinates(Q - sc.PObj());
      TUtils::TeskContext& rc = renderer->context();
      if (rc.channels && sc.mode != SCMODE_SHADOW && rc.channels->collectsChannel(TUtils::channelScreenNormal)) {
        const Point3 n = sc.VectorToNoScale(sc.VectorFromNoScale(Nt, REF_OBJECT), REF_WORLD);
        const Point3 c = Mn.coordinates(n);
        rc.channels->writeChannel(TUtils::channelScreenNormal, TUtils::Color(c.x, c.y, c.z));
      }
    }
  }
  Color out((d.x / amount) * 0.5f + 0.5f, (d.y / amount) * 0.5f + 0.5f, (d.z - shift) / amount);
  if (!(std::isfinite(out.r) && std::isfinite(out.g) && std::isfinite(out.b))) out = kNoHit;
  sc.out.c = out;
  sc.out.t = Color(0.0f, 0.0f, 0.0f);
}
