// evaluateDarkTree: BRDFSimbiont's newBSDF. The engine's channels at the
// shading point, the main bump and the coat's, and the six layers of a
// pooled MyBSDF lent inside its outer bump wrapper.
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskTexture.h"
#include "platform/darktree/DteWrapper.h"
#include "shading/materials/darktree/BRDFSimbiont.h"
#include "shading/materials/darktree/DarkTreeEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TUtils {

namespace {

const Color black(0, 0, 0);

// Channel 15 above this makes the BSDF one-sided (the translucent layers).
constexpr float translucencyThreshold = 1e-6f;
// The second of the context's values the bump test weighs; the core gives
// no such value yet, so it counts as 1.
constexpr float bumpImportance = 1;
constexpr float bumpMinImportance = 0.5f;

Vector normalized(const Vector& v) { return normalize(v); }

bool finite3(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

void put(float* to, const Vector& v) { to[0] = v.x, to[1] = v.y, to[2] = v.z; }

// Reverses the normals and the normal-flip flag together: the hit stays the
// same, only its flag is cleared (or set again by the second call).
void toggleNormalFlip(TeskContext& rc) {
  reverseNormals(rc);
  rc.rayresult.normalFlipped = rc.rayresult.normalFlipped ? 0 : 1;
}

// The uvw frame of the hit: the generator's transform when it answers, else
// the identity at the hit point.
struct UVWFrame {
  Matrix m = Matrix::identity();
  Vector t;
};

}  // namespace

bool BRDFSimbiont::evaluate(float* out, DteRequest& request, int channel, const DteTweak* tweaks, int count) {
  float v[dteOutputFloats] = {0, 0, 0};
  request.channel = channel;
  try {
    dteEvaluate(v, settings.engine, &request, tweaks, count);
  } catch (const std::exception& e) {
    if (frameLog && !reportedThrow.exchange(true))
      frameLog->warning("%sDarkTree material \"%s\" failed to evaluate (%s); its defaults are used", frameTag.c_str(),
                        settings.file.ptr() ? settings.file.ptr() : "", e.what());
    return false;
  }
  if (!finite3(v)) {
    if (frameLog && !reportedNotFinite.exchange(true))
      frameLog->warning("%sDarkTree material \"%s\" answers a value that is not finite for channel %d; the "
                        "channel's default is used",
                        frameTag.c_str(), settings.file.ptr() ? settings.file.ptr() : "", channel);
    return false;
  }
  out[0] = v[0], out[1] = v[1], out[2] = v[2];
  return true;
}

BSDFSampler* BRDFSimbiont::newBSDF(TeskContext& rc, int flags, void*) {
  MyBSDF* bsdf = pools.take(rc);
  if (!bsdf) return nullptr;

  DarkTreeChannels c;
  Vector Nb(0, 0, 0);
  float tau = 0;
  const Vector n = rc.rayresult.normal;
  const Vector d = rc.rayDir;
  const TracePoint p = rc.rayresult.hitPoint;
  const bool back = rc.rayresult.backFace != 0;
  bool flipped = false;

  if (settings.materialType == darkTreeShadableType) {
    // The uvw frame.
    UVWFrame f;
    f.t = Vector(float(p.x), float(p.y), float(p.z));
    if (settings.uvw) {
      bool valid = false;
      const Transform tm = settings.uvw->getUVWTransform(rc, &valid);
      if (valid) f.m = tm.m, f.t = tm.offs;
    }
    // The tweaks fed at this point.
    DteTweak tweaks[darkTreeTweakCount];
    float values[darkTreeTweakCount][3];
    int tweakCount = 0;
    for (int i = 0; i < settings.tweakSlots; i++) {
      const DarkTreeTweak& t = settings.tweaks[i];
      if (!t.enabled || t.tag == -1) continue;
      float* v = values[tweakCount];
      if (t.kind == tweakKindFloat && t.floatTex) {
        v[0] = t.floatTex->getTexFloat(rc);
      } else if (t.kind == tweakKindInt && t.intTex) {
        const int k = t.intTex->getTexInt(rc);
        static_assert(sizeof(int) == sizeof(float));
        std::memcpy(v, &k, sizeof k);
      } else if (t.kind == tweakKindColor && t.colorTex) {
        const Color col = t.colorTex->getTexColor(rc).color;
        v[0] = col.r, v[1] = col.g, v[2] = col.b;
      } else {
        continue;
      }
      tweaks[tweakCount++] = DteTweak{t.tag, 0, v};
    }
    // The request.
    const float s = settings.evaluationScale;
    DteRequest q{};
    put(q.point, f.t * s);
    q.filterWidth = std::min((f.m * rc.rayresult.dPdx).length(), (f.m * rc.rayresult.dPdy).length()) * s;
    q.bumpScale = settings.bumpScale;
    q.frame = frameNumber;
    const float near = settings.nearDistance, far = settings.farDistance;
    if (far > near) {
      const float L = (Vector(float(p.x), float(p.y), float(p.z)) - cameraPosition).length();
      q.cameraDistance = std::clamp((L - near) / (far - near), 0.0f, 1.0f);
    }

    // Bump and opacity, once per shading event and depth.
    if (const EvalCache::Entry* e = cache.find(rc)) {
      Nb = e->bumpNormal;
      tau = e->transparency;
    } else {
      const float q1 = rc.sampleProbability;
      const float m = q1 >= 1 ? ((q1 - 1) / q1) * bumpImportance : 1;
      Nb = n;
      if (m >= bumpMinImportance) {
        const Vector a1 = f.m.f[0], a2 = f.m.f[1], a3 = f.m.f[2];
        const Matrix C(crossf(a2, a3), crossf(a3, a1), crossf(a1, a2));
        put(q.normal, normalized(C * (back ? -n : n)));
        put(q.view, normalized(f.m * d));
        float r[3];
        Matrix Ci;
        // A bump the engine cannot give, or a frame without an inverse, leaves the normal.
        if (evaluate(r, q, dtBumpNormal, tweaks, tweakCount) && C.tryInverse(Ci)) {
          const Vector b = normalized(Ci * Vector(r[0], r[1], r[2]));
          if (b.lengthSqr() > 0) Nb = back ? -b : b;
        }
      }
      put(q.normal, back ? -Nb : Nb);
      put(q.view, d);
      float o[3] = {1, 1, 1};
      evaluate(o, q, dtOpacity, tweaks, tweakCount);
      tau = 1 - o[0];
      cache.store(rc, tau, Nb);
    }

    // The surface's channels (none for shadow rays: only the opacity counts there).
    if (!(rc.rayFlags & rayFlagShadow)) {
      float v[3];
      auto one = [&](int channel, float& into) {
        if (evaluate(v, q, channel, tweaks, tweakCount)) into = v[0];
      };
      if (evaluate(v, q, dtDiffuseColor, tweaks, tweakCount)) c.diffuse = Color(v[0], v[1], v[2]);
      one(dtDiffuseAmount, c.diffuseAmount);
      one(dtSpecularAmount, c.specular);
      one(dtSpecularGlossiness, c.specularGlossiness);
      one(dtSpecularTint, c.specularTint);
      one(dtAnisotropy, c.anisotropy);
      if (c.anisotropy > 0) {
        Matrix mi;
        if (evaluate(v, q, dtAnisotropyDirection, tweaks, tweakCount) && f.m.tryInverse(mi)) {
          const Vector a = normalized(mi * Vector(v[0], v[1], v[2]));
          if (a.lengthSqr() > 0) c.anisotropyAxis = a;
        }
      }
      one(dtMirrorAmount, c.mirror);
      one(dtIOR, c.ior);
      one(dtCoatAmount, c.coat);
      if (c.coat > 0) {
        one(dtCoatGlossiness, c.coatGlossiness);
        one(dtCoatHeight, c.coatHeight);
        one(dtCoatNormalBlend, c.coatNormalBlend);
      }
      one(dtSelfIllumination, c.selfIllumination);
      one(dtTranslucency, c.translucency);
      if (c.translucency > translucencyThreshold) {
        flags |= bsdfFlagOneSided;
        if (rc.flipNormal()) {
          toggleNormalFlip(rc);
          flipped = true;
        }
      }
    }
  }

  // The normal and point the layers are made for, restored exactly after.
  const Vector n0 = rc.rayresult.normal;
  const TracePoint p0 = rc.rayresult.hitPoint;
  const int backSide = rc.rayresult.backFace;
  const Vector w1 = -getBumpVector(n0, Nb);
  rc.rayresult.normal = bumpedNormal(bumpModeTextureDifferences, w1, n0, back);

  const int mark = (flags & bsdfFlagOneSided) ? 0 : 1;
  bsdf->setUpLayers(rc, c, mark, layerSettings);
  bsdf->sideMatching = mark;
  bsdf->sideRecord = backSide;
  bsdf->setNumBSDFs(rc, 6, 0);
  bsdf->setTransparency(Color(tau, tau, tau));
  bsdf->setBSDF(0, &bsdf->light, black, 0);
  bsdf->setBSDF(2, &bsdf->specular, black, 0);
  bsdf->setBSDF(3, &bsdf->mirrorLayer, black, 0);
  bsdf->setBSDF(4, &bsdf->diffuse, black, 0);
  bsdf->setBSDF(5, &bsdf->glass, black, 0);
  bsdf->outerBump.init(bsdf, w1, Vector(0, 0, 0), backSide, bumpModeTextureDifferences);
  rc.rayresult.normal = n0;
  rc.rayresult.hitPoint = p0;

  // The coat, bumped by its own blend of the bumped and the plain normal.
  const Vector b = c.coatNormalBlend < 1 ? normalized(Nb + (n0 - Nb) * c.coatNormalBlend) : n0;
  const Vector w2 = -getBumpVector(n0, b);
  const Vector lift = n0 * c.coatHeight;
  rc.rayresult.normal = bumpedNormal(bumpModeTextureDifferences, w2, n0, back);
  rc.rayresult.hitPoint = TracePoint(p0.x + lift.x, p0.y + lift.y, p0.z + lift.z);
  bsdf->setUpCoat(rc, c, mark, layerSettings);
  bsdf->coatBump.init(&bsdf->coat, w2, lift, backSide, bumpModeTextureDifferences);
  bsdf->setBSDF(1, &bsdf->coatBump, black, 0);
  bsdf->setRenderChannels(nullptr);
  rc.rayresult.normal = n0;
  rc.rayresult.hitPoint = p0;

  if (flipped) toggleNormalFlip(rc);
  return static_cast<BSDFSampler*>(&bsdf->outerBump);
}

}  // namespace TUtils
