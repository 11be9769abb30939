/*
 * Answers texture lookups with facts about the current shading point. The data comes straight from
 * the ray result, from optional interfaces of the shade instance or shade data, or from the frame
 * data and camera motion gathered in a View; where an interface is absent, the output falls back
 * on a plainer value or zero. Camera-space outputs first undo the camera motion and then apply the
 * frame's world-to-camera transform. The two clip outputs are the exception to this stateless
 * scheme: they share one record, which renderBegin connects, frameBegin invalidates and the first
 * lookup fills.
 */
#include "textures/standalone/sampler/TexSampler.h"

#include "framework/MappedSurface.h"
#include "framework/ObjectShadeInstance.h"
#include "framework/ReferencedNormal.h"
#include "framework/ReferencedSurface.h"
#include "framework/SurfaceInfoInterface.h"
#include "framework/TeskShadeData.h"
#include "framework/TeskShadeInstance.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskCamera.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"

#include <cmath>

namespace TUtils::samplerinfo {

namespace {

// Stands in as the bound for values with no natural limit, such as positions.
constexpr float unbounded = 1e18f;
constexpr float farthestClip = 1e9f;
// Lower limit for both clip distances, which also covers box corners behind the camera.
constexpr float nearestClip = 0.1f;
// Tangents shorter than this are left as they are by normalisation.
constexpr float shortestNormalised = 1e-6f;

// The frame's view and, under motion blur, the camera's motion; a context
// without a renderer sees the default view and no motion.
struct View {
  // A View is cheap to build, holding two pointers into data owned elsewhere, so outputs make one
  // per lookup.
  explicit View(const TeskContext& rc) {
    // Static, so the pointer kept in frame stays valid after the constructor returns.
    static const TeskFrameData noFrame;
    frame = rc.renderer ? &rc.renderer->getFrameData() : &noFrame;
    if (rc.renderer) {
      TeskSequenceData& seq = rc.renderer->getSequenceData();
      // With motion blur off, motion stays null and the untime functions return their argument
      // unchanged.
      if (seq.motionBlur.on) motion = seq.cameraSampler;
    }
  }
  // The world-to-camera transform applied to a point or a direction.
  Vector toCameraPoint(const Vector& p) const { return place(frame->worldToCam, p); }
  // Only the matrix is applied, since a direction must not pick up the camera's offset.
  Vector toCameraDir(const Vector& d) const { return frame->worldToCam.m * d; }
  // The second pair of time mappings: from the ray's time to the reference.
  TracePoint untimePoint(const TracePoint& p, double t) const { return motion ? motion->untransformPoint(p, t) : p; }
  Vector untimeDir(const Vector& d, double t) const { return motion ? motion->untransformDir(d, t) : d; }

  const TeskFrameData* frame = nullptr;
  TeskCameraSampler* motion = nullptr;
};

// The cast is unchecked, so the caller must pass the id that belongs to I. Null means that there
// is no shade instance or that it lacks the interface, and callers test for it.
template <class I>
I* shadeInstancePart(const TeskContext& rc, PluginInterfaceId id) {
  TeskShadeInstance* si = rc.rayresult.shadeInstance;
  return si ? static_cast<I*>(si->getInterface(id)) : nullptr;
}
template <class I>
I* shadeDataPart(const TeskContext& rc, PluginInterfaceId id) {
  TeskShadeData* sd = rc.rayresult.shadeData;
  return sd ? static_cast<I*>(sd->getInterface(id)) : nullptr;
}

void unboundedVector(Vector& lo, Vector& hi) {
  lo = Vector(-unbounded, -unbounded, -unbounded);
  hi = Vector(unbounded, unbounded, unbounded);
}
void unitVector(Vector& lo, Vector& hi) {
  lo = Vector(-1, -1, -1);
  hi = Vector(1, 1, 1);
}

// v / |v| when |v| is at least shortestNormalised, else v.
Vector normalisedIfLong(const Vector& v) {
  // The threshold also keeps a zero vector from being divided by its zero length.
  const float len = v.length();
  return len >= shortestNormalised ? v / len : v;
}

// The mathematical floor of a float in the 32-bit integer range.
float floorOf(float v) {
  // The cast truncates toward zero, so negative fractions need one step down: -1.5 becomes -1,
  // which is greater than v, and the result is -2. For 2.7 the cast already gives 2.
  const int i = int(v);
  return float(v < float(i) ? i - 1 : i);
}

}  // namespace

// Double-checked locking: once the flag is set, render threads skip the lock. The acquire load
// pairs with the release store below, so a thread that sees the flag also sees both distances.
float AutoClipPlanes::get(TeskContext& rc, int which) {
  if (!computed.load(std::memory_order_acquire)) {
    lock.enter();
    // Another thread may have finished the work while this one waited. Relaxed order is enough
    // here because the lock already orders the accesses.
    if (!computed.load(std::memory_order_relaxed)) {
      // Holds the three minima, then the three maxima. Without a geometry manager it stays a
      // single point at the origin.
      float box[6] = {0, 0, 0, 0, 0, 0};
      TeskSequenceData* seq = rc.renderer ? &rc.renderer->getSequenceData() : nullptr;
      if (seq && seq->geometryManager) seq->geometryManager->getSceneBox(box);
      const View view(rc);
      const TraceTransform& W = view.frame->worldToCam;
      // Both start values give way to real corners: n is above any ordinary distance, and f is the
      // smallest distance allowed.
      float n = 1e30f, f = nearestClip;
      for (int corner = 0; corner < 8; corner++) {
        // Each bit of corner picks the minimum or maximum on one axis: corner 5, binary 101, takes
        // box[3], box[1] and box[5].
        const float x = box[corner & 1 ? 3 : 0], y = box[corner & 2 ? 4 : 1], z = box[corner & 4 ? 5 : 2];
        // Only the z row of the world-to-camera transform is needed, as depth is all that counts.
        const float camZ = ((W.m.f[0].z * x + float(W.offs.z)) + W.m.f[1].z * y) + W.m.f[2].z * z;
        // The camera looks down its negative z axis, so depth is -camZ: a corner at -12 gives 12,
        // while one at 4, behind the camera, is raised to 0.1.
        const float d = std::max(0.0f - camZ, nearestClip);
        n = std::min(n, d);
        f = std::max(f, d);
      }
      nearDist = n;
      farDist = f;
      // Has to follow the two assignments, since readers that see the flag use the distances
      // without the lock.
      computed.store(1, std::memory_order_release);
      if (seq && seq->progress) seq->progress->message(ProgressCallback::levelProgress, "Auto clipping planes : %.2f %.2f\n", n, f);
    }
    lock.leave();
  }
  return which == 0 ? nearDist : farDist;
}

// Fixed bounds, so asking for them does not trigger the scene box computation.
void ClipPlaneTex::getTexFloatBounds(float& lo, float& hi) {
  lo = 0;
  hi = farthestClip;
}

Vector PointTex::getTexVector(TeskContext& rc) {
  const TracePoint& P = rc.rayresult.hitPoint;
  const TracePoint& O = View(rc).frame->pointOffset;
  // The frame's pointOffset is added while the point is still a TracePoint; conversion to Vector
  // comes last.
  return TracePoint(P.x + O.x, P.y + O.y, P.z + O.z).toVector();
}
void PointTex::getTexVectorBounds(Vector& lo, Vector& hi) { unboundedVector(lo, hi); }

Vector PointRefTex::getTexVector(TeskContext& rc) {
  if (auto* ref = shadeInstancePart<ReferencedSurface>(rc, EXT_REFERENCED_SURFACE)) return ref->getReferencePoint(rc);
  // Falls back on the world-space point, pointOffset included.
  return PointTex().getTexVector(rc);
}
void PointRefTex::getTexVectorBounds(Vector& lo, Vector& hi) { unboundedVector(lo, hi); }

Vector PointObjectTex::getTexVector(TeskContext& rc) {
  const Vector p = rc.rayresult.hitPoint.toVector();
  // Without an object interface the hit point itself is returned.
  if (auto* obj = shadeInstancePart<ObjectShadeInstance>(rc, EXT_OBJECT_SHADE_INSTANCE))
    return obj->worldToObjectPoint(rc, p);
  return p;
}
void PointObjectTex::getTexVectorBounds(Vector& lo, Vector& hi) { unboundedVector(lo, hi); }

Vector PointCameraTex::getTexVector(TeskContext& rc) {
  const View view(rc);
  // The order matters: worldToCam belongs to the reference camera, so the point must first be
  // brought back from the ray's time.
  return view.toCameraPoint(view.untimePoint(rc.rayresult.hitPoint, rc.rayTime).toVector());
}
void PointCameraTex::getTexVectorBounds(Vector& lo, Vector& hi) { unboundedVector(lo, hi); }

Vector NormalTex::getTexVector(TeskContext& rc) { return rc.rayresult.normal; }
void NormalTex::getTexVectorBounds(Vector& lo, Vector& hi) { unitVector(lo, hi); }

Vector NormalRefTex::getTexVector(TeskContext& rc) {
  if (auto* ref = shadeInstancePart<ReferencedNormal>(rc, EXT_REFERENCED_NORMAL)) {
    // Starts as the smooth normal, which therefore remains the result if the call leaves n alone.
    Vector n = rc.rayresult.normal;
    ref->getReferenceNormal(n, rc);
    return n;
  }
  return rc.rayresult.normal;
}
void NormalRefTex::getTexVectorBounds(Vector& lo, Vector& hi) { unitVector(lo, hi); }

Vector NormalObjTex::getTexVector(TeskContext& rc) {
  if (auto* obj = shadeInstancePart<ObjectShadeInstance>(rc, EXT_OBJECT_SHADE_INSTANCE))
    return obj->worldToObjectVector(rc, rc.rayresult.normal);
  return rc.rayresult.normal;
}
void NormalObjTex::getTexVectorBounds(Vector& lo, Vector& hi) { unitVector(lo, hi); }

Vector NormalCameraTex::getTexVector(TeskContext& rc) {
  const View view(rc);
  // Same order as for the point, but with the direction mappings, so no translation enters.
  return view.toCameraDir(view.untimeDir(rc.rayresult.normal, rc.rayTime));
}
void NormalCameraTex::getTexVectorBounds(Vector& lo, Vector& hi) { unitVector(lo, hi); }

Vector GNormalTex::getTexVector(TeskContext& rc) { return rc.rayresult.gnormal; }
void GNormalTex::getTexVectorBounds(Vector& lo, Vector& hi) { unitVector(lo, hi); }

Transform CamToWorldTex::getTexTransform(TeskContext& rc) {
  const View view(rc);
  const TraceTransform& C = view.frame->camToWorld;
  const TracePoint& O = view.frame->pointOffset;
  // Without motion the frame's own matrix serves, and pointOffset shifts the camera position as it
  // does in PointTex.
  if (!view.motion) return Transform(C.m, O.toVector() + C.offs.toVector());
  // The first pair: the reference camera carried to the ray's time.
  Matrix m;
  // The matrix columns are the camera's axes, so each is carried over as a direction.
  for (int i = 0; i < 3; i++) m.f[i] = view.motion->transformDir(C.m.f[i], rc.rayTime);
  // Under motion the position comes from the sampler rather than from C.offs; pointOffset is still
  // added below.
  const TracePoint M = view.motion->transformPoint(TracePoint(), rc.rayTime);
  return Transform(m, TracePoint(M.x + O.x, M.y + O.y, M.z + O.z).toVector());
}

Vector ViewTex::getTexVector(TeskContext& rc) { return rc.rayDir; }
void ViewTex::getTexVectorBounds(Vector& lo, Vector& hi) { unitVector(lo, hi); }

float FrameTimeTex::getTexFloat(TeskContext& rc) { return float(View(rc).frame->t); }
void FrameTimeTex::getTexFloatBounds(float& lo, float& hi) {
  lo = -unbounded;
  hi = unbounded;
}

float RayTimeTex::getTexFloat(TeskContext& rc) { return float(rc.rayTime); }
void RayTimeTex::getTexFloatBounds(float& lo, float& hi) {
  lo = 0;
  hi = 1;
}

float FacingRatioTex::getTexFloat(TeskContext& rc) {
  const Vector& N = rc.rayresult.normal;
  const Vector& D = rc.rayDir;
  // Summed in double and rounded once. The absolute value makes both sides of a surface alike: a
  // normal (0, 0, 1) seen along (0, 0, -1) gives 1, and an edge-on view gives 0.
  return std::fabs(float(double(N.x) * D.x + double(N.y) * D.y + double(N.z) * D.z));
}
void FacingRatioTex::getTexFloatBounds(float& lo, float& hi) {
  lo = -1;
  hi = 1;
}

int MtlIDTex::getTexInt(TeskContext& rc) {
  if (auto* info = shadeDataPart<SurfaceInfoInterface>(rc, EXT_SURFACE_INFO)) return info->getMaterialID(rc);
  // Reached when there is no shade data or it lacks the surface info interface.
  return 0;
}

float FlippedNormalTex::getTexFloat(TeskContext& rc) { return float(rc.rayresult.backFace); }
void FlippedNormalTex::getTexFloatBounds(float& lo, float& hi) {
  lo = 0;
  hi = 1;
}

Vector UVCoordTex::getTexVector(TeskContext& rc) {
  if (auto* mapped = shadeDataPart<MappedSurface>(rc, EXT_MAPPED_SURFACE)) return mapped->getUVWcoords(rc, 0);
  return Vector(0, 0, 0);
}
void UVCoordTex::getTexVectorBounds(Vector& lo, Vector& hi) { unboundedVector(lo, hi); }

Vector RayDirectionTex::getTexVector(TeskContext& rc) {
  const View view(rc);
  // Normalised last, so that any scale in the transforms does not change the length of the result.
  return normalisedIfLong(view.toCameraDir(view.untimeDir(rc.rayDir, rc.rayTime)));
}
void RayDirectionTex::getTexVectorBounds(Vector& lo, Vector& hi) { unitVector(lo, hi); }

Vector PixelCenterTex::getTexVector(TeskContext& rc) {
  const double H = View(rc).frame->output.imgHeight;
  // Image y is flipped to count from the opposite edge, then both coordinates snap to the middle
  // of their pixel: at height 480, the sample (10.3, 100.2) gives (10.5, 379.5).
  return Vector(floorOf(float(rc.imageX)) + 0.5f, floorOf(float(H - rc.imageY)) + 0.5f, 0);
}
void PixelCenterTex::getTexVectorBounds(Vector& lo, Vector& hi) { unboundedVector(lo, hi); }

// Inverts the uvw transform to find the direction along which only the chosen coordinate changes,
// then takes that direction to camera space. Surfaces without mapping give the zero vector.
Vector TangentCameraTex::getTexVector(TeskContext& rc) {
  auto* mapped = shadeDataPart<MappedSurface>(rc, EXT_MAPPED_SURFACE);
  if (!mapped) return Vector(0, 0, 0);
  const Matrix M = mapped->getLocalUVWTransform(rc, 0).m;
  // Column `axis` of M's inverse: the cofactor rows over the determinant.
  auto cross = [](const Vector& u, const Vector& v, double out[3]) {
    out[0] = double(u.y) * v.z - double(u.z) * v.y;
    out[1] = double(u.z) * v.x - double(u.x) * v.z;
    out[2] = double(u.x) * v.y - double(u.y) * v.x;
  };
  // These are the rows of the inverse before division by the determinant.
  double a[3], b[3], e[3];
  cross(M.f[1], M.f[2], a);
  cross(M.f[2], M.f[0], b);
  cross(M.f[0], M.f[1], e);
  const double det = e[0] * M.f[2].x + e[1] * M.f[2].y + e[2] * M.f[2].z;
  // A mapping that collapses a dimension, for instance with two equal columns, has no inverse and
  // so no tangent.
  if (det == 0) return Vector(0, 0, 0);
  const float fdet = float(det);
  // With columns (2, 0, 0), (0, 1, 0) and (0, 0, 1), det is 2 and axis 0 gives (0.5, 0, 0),
  // normalised to (1, 0, 0).
  Vector t = normalisedIfLong(Vector(float(a[axis]) / fdet, float(b[axis]) / fdet, float(e[axis]) / fdet));
  const View view(rc);
  return normalisedIfLong(view.toCameraDir(view.untimeDir(t, rc.rayTime)));
}
void TangentCameraTex::getTexVectorBounds(Vector& lo, Vector& hi) { unitVector(lo, hi); }

void TexSampler::declareParams(ParamBlock<TexSampler> p) {
  using T = TexSampler;
  p.OutputTextureVector("point", "The shading point in world space").bind(&T::point);
  p.OutputTextureVector("pointReference", "The shading point in reference space").bind(&T::pointReference);
  p.OutputTextureVector("pointObject", "The shading point in object space").bind(&T::pointObject);
  p.OutputTextureVector("pointCamera", "The shading point in camera space").bind(&T::pointCamera);
  p.OutputTextureVector("normal", "The smooth normal in world space").bind(&T::normal);
  p.OutputTextureVector("normalReference", "The smooth normal in reference space").bind(&T::normalReference);
  p.OutputTextureVector("normalCamera", "The smooth normal in camera space").bind(&T::normalCamera);
  p.OutputTextureVector("normalObject", "The smooth normal in object space").bind(&T::normalObject);
  p.OutputTextureVector("gnormal", "The geometric normal in world space").bind(&T::gnormal);
  p.OutputTextureTransform("camToWorld", "The transformation from camera to world space").bind(&T::camToWorld);
  p.OutputTextureVector("view_dir", "The viewing direction").bind(&T::viewDir);
  p.OutputTextureFloat("frame_time", "The current frame (image) time").bind(&T::frameTime);
  p.OutputTextureFloat("ray_time", "The ray time within the motion blur interval").bind(&T::rayTime);
  p.OutputTextureFloat("facing_ratio", "The cosine of the angle between the normal and the viewing direction")
      .bind(&T::facingRatio);
  p.OutputTextureInt("material_id", "The surface material id, if the surface supports it").bind(&T::materialId);
  p.OutputTextureFloat("flipped_normal", "Zero if the face is front facing and one if it is backfacing the camera")
      .bind(&T::flippedNormal);
  p.OutputTextureFloat("cameraNearClipPlane",
                       "The camera near clipping plane, calculated from the scene bounding box and the camera "
                       "transform in the frame data.")
      .bind(&T::nearClip);
  p.OutputTextureFloat("cameraFarClipPlane",
                       "The camera far clipping plane, calculated from the scene bounding box and the camera "
                       "transform in the frame data.")
      .bind(&T::farClip);
  p.OutputTextureVector("uvCoord",
                        "The uvw coordinates of the point being shaded. These are the coordinates of channel 0.")
      .bind(&T::uvCoord);
  p.OutputTextureVector("rayDirection", "The viewing direction in camera space. Used for the samplerInfo node in Maya.")
      .bind(&T::rayDirection);
  p.OutputTextureVector("pixelCenter", "The current sample image coordinates. Used for the samplerInfo node in Maya.")
      .bind(&T::pixelCenter);
  p.OutputTextureVector("tangentUCamera",
                        "The U axis of the currently shaded point's UVW space, transformed in camera space. UV "
                        "channel 0 is used.")
      .bind(&T::tangentU);
  // Shares its type with tangentU; the axis given in the header selects the second column of the
  // inverse instead of the first.
  p.OutputTextureVector("tangentVCamera",
                        "The V axis of the currently shaded point's UVW space, transformed in camera space. UV "
                        "channel 0 is used.")
      .bind(&T::tangentV);
}

void TexSampler::renderBegin(TeskRenderer* renderer) {
  TeskTextureFloat::renderBegin(renderer);
  // Both outputs point at one record, so a single computation serves near and far. Until this has
  // run, they return 0.1.
  nearClip.clip = farClip.clip = &clipPlanes;
}

void TexSampler::frameBegin(TeskRenderer* renderer) {
  TeskTextureFloat::frameBegin(renderer);
  // Only the flag is reset; the old distances stay until the next lookup overwrites them. This
  // must happen before the frame's lookups begin, or they would get the previous camera's
  // distances.
  clipPlanes.computed.store(0, std::memory_order_release);
}

}  // namespace TUtils::samplerinfo
