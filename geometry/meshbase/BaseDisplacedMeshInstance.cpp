/*
 * Answers displacement and normal queries for points on a mesh instance. A displacement query
 * shades the undisplaced mesh at the point with a DisplacementMeshShader, which samples the
 * texture; finish() then adds the shift, applies the bounds and, for vector displacement, turns
 * the result into the face's edge and normal coordinates. Queries with a time pick a pair of
 * neighbouring motion samples through segmentAt() and blend between them. The settings must be set
 * and compileGeometry() must have stored the renderer before textures count; otherwise
 * displacement queries fall back to the plain shift.
 */
#include "geometry/meshbase/BaseDisplacedMeshInstance.h"

#include "geometry/displacedmesh/PixelFootprint.h"
#include "geometry/meshbase/BaseMeshShadeData.h"
#include "geometry/meshbase/BaseMeshShadeInstance.h"
#include "geometry/meshbase/BaseSmoothedMeshShadeData.h"
#include "framework/SmoothedFaceInterface.h"
#include "geometry/smoothedmesh/EdgeSubdivLevel.h"
#include "geometry/staticmesh/MapChannel.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRayServer.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"

#include <cmath>

namespace TUtils {

namespace {

// shadePoint's ray type for displacement evaluation.
constexpr int displacementRayType = 0x20001;

// Entry by entry, so the blend of two rotations is in general not a rotation. Weight 0 gives a,
// weight 1 gives b.
Matrix blend(const Matrix& a, const Matrix& b, float t) {
  Matrix m;
  for (int i = 0; i < 3; i++) m.f[i] = a.f[i] * (1 - t) + b.f[i] * t;
  return m;
}

// The inverse of the matrix with columns a, b, c: rows b x c, c x a, a x b
// over a . (b x c), in double precision. False when singular.
bool invertByCofactors(const Matrix& m, Matrix& out) {
  // Working on copies lets out be the same matrix as m.
  const double a[3] = {m.f[0].x, m.f[0].y, m.f[0].z};
  const double b[3] = {m.f[1].x, m.f[1].y, m.f[1].z};
  const double c[3] = {m.f[2].x, m.f[2].y, m.f[2].z};
  auto cross = [](const double* u, const double* v, double* w) {
    w[0] = u[1] * v[2] - u[2] * v[1];
    w[1] = u[2] * v[0] - u[0] * v[2];
    w[2] = u[0] * v[1] - u[1] * v[0];
  };
  double r0[3], r1[3], r2[3];
  cross(b, c, r0);
  cross(c, a, r1);
  cross(a, b, r2);
  const double det = a[0] * r0[0] + a[1] * r0[1] + a[2] * r0[2];
  // Only an exactly zero or non-finite determinant is refused, so nearly singular matrices pass
  // with large entries. On false, out is left untouched.
  if (det == 0 || !std::isfinite(det)) return false;
  const double* rows[3] = {r0, r1, r2};
  for (int r = 0; r < 3; r++)
    for (int col = 0; col < 3; col++) out.f[col][r] = float(rows[r][col] / det);
  return true;
}

// The displaced triangles move a point by the third component of a
// face-frame answer along the unit normal, where the frame counts it in
// units of the mesh normal N: scaling the frame's last row by |N| makes it
// the frame of the unit normal.
void alongUnitNormal(Matrix& frame, const Vector& N) {
  // Written as a negation so that a NaN length also leaves the frame alone.
  const float length = N.length();
  if (!(length > 0) || !std::isfinite(length)) return;
  // Entries are stored by column, so the last row is the z of each column. With |N| = 2, an answer
  // of 0.5 N becomes 1 along the unit normal.
  for (int column = 0; column < 3; column++) frame.f[column].z *= length;
}

}  // namespace

// Runs inside shadePoint and leaves the displacement in result, which the caller reads afterwards.
// A colour texture takes precedence over a float texture.
void DisplacementMeshShader::shade(TeskContext& context) {
  setPixelFootprint(context, context.rayDir);
  Vector d = result;
  if (settings->colorTexture) {
    const Color c = settings->colorTexture->getTexColor(context).color;
    // Mode 0 averages the channels into a height: (0.2, 0.4, 0.6) gives 0.4. Mode 1 centres red
    // and green, so 0.5 means no sideways movement, while blue is taken as it is. Mode 2 is
    // uncentred and swaps green and blue, making green the height.
    switch (settings->vectorDisplacement) {
      case 0: d = Vector(0, 0, (c.r + c.g + c.b) / 3); break;
      case 1: d = Vector(2 * c.r - 1, 2 * c.g - 1, c.b); break;
      case 2: d = Vector(c.r, c.b, c.g); break;
      default: break;  // an unknown mode keeps the previous result
    }
  } else if (settings->floatTexture) {
    d = Vector(0, 0, settings->floatTexture->getTexFloat(context));
  } else {
    d = Vector(0, 0, 0);
  }
  // The amount scales the texture's answer only; the shift is added later in finish() and is not
  // scaled.
  result = d * settings->amount;
}

// A non-zero shift alone enables displacement, without any texture. The comparison is negated so
// that a NaN shift counts as non-zero.
void BaseDisplacedMeshInstance::setTessellationSettings(const DisplacementParams& params) {
  settings = params;
  settingsSet = 1;
  displacementEnabled = params.colorTexture || params.floatTexture || !(params.shift == 0) ? 1 : 0;
}

// The renderer is stored after the base class has compiled, so a query made during that call still
// sees the previous pointer.
void BaseDisplacedMeshInstance::compileGeometry(TeskRenderer* r, const TraceTransform* transforms,
                                                const double* times, int count) {
  BaseMeshInstance::compileGeometry(r, transforms, times, count);
  renderer = r;
}

// Dropping the renderer makes ready() false, so textured queries return the shift from here on.
// The settings themselves and displacementEnabled keep their values.
int BaseDisplacedMeshInstance::clearGeometry() {
  const int result = BaseMeshInstance::clearGeometry();
  renderer = nullptr;
  settingsSet = 0;
  return result;
}

// Maps a time in [0, 1] to segment i and position f within it. With 3 samples, 0.75 gives x = 1.5,
// so i = 1 and f = 0.5; time 1 gives i = 1 and f = 1 rather than a segment past the end. Times
// outside the range are not clamped: f drops below 0 or exceeds 1 and the blend extrapolates.
void BaseDisplacedMeshInstance::segmentAt(float time, int& i, float& f) const {
  const float x = float(sampleCount - 1) * time;
  const float k = std::floor(x);
  // A NaN time lands on the first segment.
  i = k > float(sampleCount - 2) ? sampleCount - 2 : (k > 0 ? int(k) : 0);
  // With a single sample the upper limit is -1.
  if (i < 0) i = 0;
  f = x - float(i);
}

// Needs i + 1 to be a valid sample. The normal matrix is blended from the two stored ones, not
// derived from the blended transform.
void BaseDisplacedMeshInstance::blendSamples(int i, float f, TraceTransform& T, Matrix& NM) const {
  const TraceTransform& T0 = sampleTransforms[i];
  const TraceTransform& T1 = sampleTransforms[i + 1];
  T.m = blend(T0.m, T1.m, f);
  // Offsets are weighted in double and rounded to float once, at the end.
  const double a = 1 - double(f), b = double(f);
  T.offs = TracePoint(float(a * T0.offs.x + b * T1.offs.x), float(a * T0.offs.y + b * T1.offs.y),
                      float(a * T0.offs.z + b * T1.offs.z));
  NM = blend(normalMatrices[i], normalMatrices[i + 1], f);
}

// Without a texture the displacement is the shift along the normal, unclamped.
Vector BaseDisplacedMeshInstance::untextured() const {
  return Vector(0, 0, settings.shift);
}

// The range test comes before the indexing. Queries over a segment must ask for both of its ends.
bool BaseDisplacedMeshInstance::ready(int sample) const {
  return renderer && sample >= 0 && sample < sampleCount && sampleMeshes && sampleMeshes[sample] &&
         sampleTransforms && normalMatrices;
}

// The shift joins z before the bounds are applied, so they limit the sum. For vector displacement
// the bounds act on the texture's own axes, before the frame turns the vector; without it x and y
// pass through unbounded.
Vector BaseDisplacedMeshInstance::finish(const Vector& d, const Matrix& frame) const {
  const float z = clampDisplacement(d.z + settings.shift, settings.minBound.z, settings.maxBound.z);
  if (!settings.vectorDisplacement) return Vector(d.x, d.y, z);
  const float x = clampDisplacement(d.x, settings.minBound.x, settings.maxBound.x);
  const float y = clampDisplacement(d.y, settings.minBound.y, settings.maxBound.y);
  return frame * Vector(x, y, z);
}

// u and v weigh the face's second and third vertices. This overload evaluates sample 0 whatever
// the number of samples.
Vector BaseDisplacedMeshInstance::getDisplacement(int threadIndex, int face, float u, float v) {
  if (!settings.colorTexture && !settings.floatTexture) return untextured();
  if (!ready(0)) return untextured();
  TeskContext* context = renderer->getThreadContext(threadIndex);
  if (!context) return untextured();
  DisplacementMeshShader shader(&settings);
  BaseMeshShadeData<0> shadeData(0, this);
  BaseMeshShadeInstance<0> shadeInstance(0, this);
  sampleMeshes[0]->shadePoint(*context, face, Vector(1 - u - v, u, v), 1, displacementRayType, 0,
                              sampleTransforms[0], normalMatrices[0], &shader, static_cast<TeskShadeData*>(&shadeData),
                              &shadeInstance, nullptr, nullptr);
  Matrix frame = Matrix::identity();
  if (settings.vectorDisplacement) {
    Matrix A, B;
    // Both frames read the face and barycentrics from the context's rayresult, so they have to
    // follow shadePoint and precede releaseContext.
    getUVWFrame(*context, 0, A);
    getFaceFrame(*context, 0, B);
    // A is applied first, turning the texture's vector into mesh space; B then expresses it in
    // multiples of the two edges and the normal.
    frame = B * A;
    alongUnitNormal(frame, sampleMeshes[0]->getNormal(face, Vector(1 - u - v, u, v)));
  }
  renderer->releaseContext(context);
  return finish(shader.result, frame);
}

// Shades the mesh of the segment's first sample, but under the transform and normal matrix blended
// for the given time.
Vector BaseDisplacedMeshInstance::getDisplacement(int threadIndex, int face, float u, float v, int ignored,
                                                  float time) {
  if (!settings.colorTexture && !settings.floatTexture) return untextured();
  // One sample has no segment to blend.
  if (sampleCount < 2) return getDisplacement(threadIndex, face, u, v);
  int i;
  float f;
  segmentAt(time, i, f);
  if (!ready(i) || !ready(i + 1)) return untextured();
  TraceTransform T;
  Matrix NM;
  blendSamples(i, f, T, NM);
  TeskContext* context = renderer->getThreadContext(threadIndex);
  if (!context) return untextured();
  DisplacementMeshShader shader(&settings);
  BaseMeshShadeData<1> shadeData(i, this);
  BaseMeshShadeInstance<1> shadeInstance(i, this);
  sampleMeshes[i]->shadePoint(*context, face, Vector(1 - u - v, u, v), 1, displacementRayType, 0, T, NM, &shader,
                              static_cast<TeskShadeData*>(&shadeData), &shadeInstance, nullptr, nullptr);
  Matrix frame = Matrix::identity();
  if (settings.vectorDisplacement) {
    Matrix A, B;
    getMovingUVWFrame(*context, i, f, A);
    getMovingFaceFrame(*context, i, f, B);
    frame = B * A;
    const Vector bary(1 - u - v, u, v);
    // Without a separate end mesh the normal is taken as constant over the segment.
    MeshInfo* end = segmentEndMeshes && segmentEndMeshes[i] ? segmentEndMeshes[i] : sampleMeshes[i];
    // The blended normal is not normalized, because its length is the scale wanted: lengths 1 and
    // 3 in the same direction give 2 at f = 0.5.
    alongUnitNormal(frame, sampleMeshes[i]->getNormal(face, bary) * (1 - f) + end->getNormal(face, bary) * f);
  }
  renderer->releaseContext(context);
  return finish(shader.result, frame);
}

// The point is given twice: face and bary drive the shading, contextFace and contextBary the
// frame. There is no time argument, so the shading transform and the frame come from sample 0 even
// for a moving mesh.
Vector BaseDisplacedMeshInstance::getDisplacement(int threadIndex, int face, const Vector& bary, int ignored,
                                                  GenericPrimitive* faceObject, int contextFace,
                                                  const Vector* contextBary) {
  if (!settings.colorTexture && !settings.floatTexture) return untextured();
  if (!ready(0)) return untextured();
  TeskContext* context = renderer->getThreadContext(threadIndex);
  if (!context) return untextured();
  // Null when faceObject is null or of another kind; the shade data is built with that null.
  SmoothedFaceInterface* smoothed = dynamic_cast<SmoothedFaceInterface*>(faceObject);
  DisplacementMeshShader shader(&settings);
  if (sampleCount == 1) {
    BaseSmoothedMeshShadeData<0> shadeData(0, this, smoothed);
    BaseMeshShadeInstance<0> shadeInstance(0, this);
    sampleMeshes[0]->shadePoint(*context, face, bary, 1, displacementRayType, 0, sampleTransforms[0],
                                normalMatrices[0], &shader, static_cast<TeskShadeData*>(&shadeData), &shadeInstance,
                                nullptr, nullptr);
  } else {
    BaseSmoothedMeshShadeData<1> shadeData(0, this, smoothed);
    BaseMeshShadeInstance<1> shadeInstance(0, this);
    sampleMeshes[0]->shadePoint(*context, face, bary, 1, displacementRayType, 0, sampleTransforms[0],
                                normalMatrices[0], &shader, static_cast<TeskShadeData*>(&shadeData), &shadeInstance,
                                nullptr, nullptr);
  }
  Matrix frame = Matrix::identity();
  if (settings.vectorDisplacement) {
    // Overwritten only after shading, so the texture lookup still saw the original face. A null
    // contextBary keeps the barycentrics already in the context.
    context->rayresult.hitPrimitive = faceObject;
    context->rayresult.faceIndex = contextFace;
    if (contextBary) context->rayresult.bary = *contextBary;
    getDisplacementFrame(*context, 0, frame);
  }
  renderer->releaseContext(context);
  return finish(shader.result, frame);
}

// False means there are no usable derivatives and out is untouched; the frame functions then
// choose their own fallback.
bool BaseDisplacedMeshInstance::uvwDerivs(const TeskContext& context, int sample, Matrix& out) {
  if (sample < 0 || sample >= sampleCount || !sampleMeshes || !sampleMeshes[sample]) return false;
  MeshInfo* mesh = sampleMeshes[sample];
  const int face = context.rayresult.faceIndex;
  if (face < 0 || face >= mesh->getNumFaces()) return false;
  // The setting is a channel number, not an index into the mesh's channels, and a negative index
  // means the mesh lacks it.
  const int k = mesh->getMapChannelIndex(settings.mapChannel);
  MapChannel* channel = k >= 0 ? mesh->getMapChannel(k) : nullptr;
  if (!channel) return false;
  channel->getDerivs(context, out, mesh);
  return true;
}

// The inverse of U with each column of length above 1e-12 made unit length.
static void uvwFrameOf(const Matrix& U, Matrix& out) {
  Matrix inverse;
  if (!invertByCofactors(U, inverse)) {
    out = Matrix::identity();
    return;
  }
  // Unit columns keep the texture's scale out of the displacement: if U is 4 times the identity,
  // the inverse is 0.25 times it and ends up as the identity.
  for (int i = 0; i < 3; i++) {
    const double len = std::sqrt(dotd(inverse.f[i], inverse.f[i]));
    if (len > 1e-12) inverse.f[i] = inverse.f[i] * float(1 / len);
  }
  out = inverse;
}

void BaseDisplacedMeshInstance::getUVWFrame(const TeskContext& context, int sample, Matrix& out) {
  Matrix U;
  if (!uvwDerivs(context, sample, U)) {
    out = Matrix::identity();
    return;
  }
  uvwFrameOf(U, out);
}

// Blends the derivatives first and inverts once, unlike getMovingFaceFrame, which blends finished
// inverses.
void BaseDisplacedMeshInstance::getMovingUVWFrame(const TeskContext& context, int sample, float t, Matrix& out) {
  Matrix U0, U1;
  if (!uvwDerivs(context, sample, U0)) {
    out = Matrix::identity();
    return;
  }
  // The last sample has nothing to blend with.
  if (!uvwDerivs(context, sample + 1, U1)) U1 = U0;
  uvwFrameOf(blend(U0, U1, t), out);
}

// Gives the matrix that writes a mesh-space vector as multiples of the edges e1, e2 and the normal
// N. With e1 = (2, 0, 0), e2 = (0, 4, 0) and N = (0, 0, 1), the vector (1, 0, 0) becomes (0.5, 0,
// 0).
void BaseDisplacedMeshInstance::getFaceFrame(const TeskContext& context, int sample, Matrix& out) {
  // Set first, so that every early return below, and a degenerate triangle at the end, yields the
  // identity.
  out = Matrix::identity();
  if (sample < 0 || sample >= sampleCount || !sampleMeshes || !sampleMeshes[sample]) return;
  MeshInfo* mesh = sampleMeshes[sample];
  const int face = context.rayresult.faceIndex;
  const Vector* vertices = mesh->getVertices();
  const int* faces = mesh->getFaces();
  if (!vertices || !faces || face < 0 || face >= mesh->getNumFaces()) return;
  const int* f = faces + 3 * face;
  const int numVertices = mesh->getNumVertices();
  for (int k = 0; k < 3; k++)
    if (f[k] < 0 || f[k] >= numVertices) return;
  const Vector e1 = vertices[f[1]] - vertices[f[0]];
  const Vector e2 = vertices[f[2]] - vertices[f[0]];
  const Vector N = mesh->getNormal(face, context.rayresult.bary);
  Matrix inverse;
  if (invertByCofactors(Matrix(e1, e2, N), inverse)) out = inverse;
}

void BaseDisplacedMeshInstance::getMovingFaceFrame(const TeskContext& context, int sample, float t, Matrix& out) {
  Matrix F0, F1;
  getFaceFrame(context, sample, F0);
  if (sample + 1 >= sampleCount) {
    out = F0;
    return;
  }
  getFaceFrame(context, sample + 1, F1);
  // Not the inverse of the blended edges: edge lengths 1 and 3 at t = 0.5 give a factor of 2/3,
  // not 1/2.
  out = blend(F0, F1, t);
}

void BaseDisplacedMeshInstance::getDisplacementFrame(const TeskContext& context, int sample, Matrix& out) {
  Matrix F, A;
  getFaceFrame(context, sample, F);
  getUVWFrame(context, sample, A);
  out = F * A;
}

// Blends the two complete products, whereas the timed getDisplacement multiplies two blended
// frames; between samples the results can differ.
void BaseDisplacedMeshInstance::getMovingDisplacementFrame(const TeskContext& context, int sample, float t,
                                                           Matrix& out) {
  Matrix D0, D1;
  getDisplacementFrame(context, sample, D0);
  if (sample + 1 >= sampleCount) {
    out = D0;
    return;
  }
  getDisplacementFrame(context, sample + 1, D1);
  out = blend(D0, D1, t);
}

// The result is not normalized, and a zero vector signals that the mesh or matrices are absent.
Vector BaseDisplacedMeshInstance::getNormal(int, int face, float u, float v) {
  if (!sampleMeshes || sampleCount < 1 || !sampleMeshes[0] || !normalMatrices) return Vector(0, 0, 0);
  return normalMatrices[0] * sampleMeshes[0]->getNormal(face, Vector(1 - u - v, u, v));
}

Vector BaseDisplacedMeshInstance::getNormal(int, int face, float u, float v, float time) {
  if (sampleCount < 2 || !sampleMeshes || !segmentEndMeshes || !normalMatrices) return getNormal(0, face, u, v);
  int i;
  float f;
  segmentAt(time, i, f);
  if (!sampleMeshes[i] || !segmentEndMeshes[i]) return Vector(0, 0, 0);
  const Vector bary(1 - u - v, u, v);
  // Each end's normal goes through its own sample's matrix before the blend, and the end of
  // segment i comes from segmentEndMeshes[i], not from sampleMeshes[i + 1].
  return (normalMatrices[i] * sampleMeshes[i]->getNormal(face, bary)) * (1 - f) +
         (normalMatrices[i + 1] * segmentEndMeshes[i]->getNormal(face, bary)) * f;
}

// After clearGeometry() the renderer passed on here is null.
float BaseDisplacedMeshInstance::getEdgeLevel(const Vector& p0, const Vector& p1) {
  return edgeSubdivLevel(p0, p1, renderer, settings.viewDependent, settings.edgeLength, settings.maxSubdivs);
}

// Polls on each call; without a renderer or progress callback it answers 0, so work continues.
int BaseDisplacedMeshInstance::isAborted(int, int, int) {
  ProgressCallback* progress = renderer ? renderer->getSequenceData().progress : nullptr;
  return progress ? progress->pollAbort() : 0;
}

// Starts a progress report that forwardToProgressB ends; both do nothing when no callback is set.
void BaseDisplacedMeshInstance::forwardToProgressA(const char* text, int, int total) {
  TeskSequenceData* sdata = renderer ? &renderer->getSequenceData() : nullptr;
  if (sdata && sdata->progress) sdata->progress->beginProgress(text, sdata, total);
}

void BaseDisplacedMeshInstance::forwardToProgressB(int, int done, int total) {
  TeskSequenceData* sdata = renderer ? &renderer->getSequenceData() : nullptr;
  if (sdata && sdata->progress) sdata->progress->endProgress(sdata, done, total);
}

}  // namespace TUtils
