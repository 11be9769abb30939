// The mesh light's texture: evaluated on the light's own mesh instance
// through a per-thread shading context (a hit record at the face and
// barycentric point), or read from the per-frame grids; and the frame's
// colour hook that builds the grids and sets the light's colour to their
// mean.
#include "framework/TeskShadeData.h"
#include "geometry/staticmesh/MeshInfo.h"
#include "lights/mesh/MeshLight.h"
#include "lights/plugins/arealight/LightTexture.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskIntersectionData.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// The light's points at one motion sample's time, as the grid reads them.
class MeshLightCachedTextureSampler : public CachedTextureSampler {
public:
  MeshLightCachedTextureSampler(MeshLight& light, double time) : light(light), time(time) {}
  // samplePoint reports transparency as 1 - alpha, and this turns it back into the alpha the grid
  // stores. The light must have useCachedTexture at 0 here, or the point's colour would come from
  // the grid being built.
  AColor eval(float u, float v, int threadIndex) override {
    const MeshLightPoint p = light.samplePoint(time, u, v, threadIndex);
    return AColor(p.color, 1 - p.transparency);
  }

private:
  MeshLight& light;
  double time;
};

// Replaces a vector shorter than 1e-12 by +z, so normals are never zero. Longer ones pass through
// without being normalised.
Vector orUp(const Vector& n) { return n.lengthSqr() < 1e-24f ? Vector(0, 0, 1) : n; }

}  // namespace

AColor MeshLight::plainColorAt(double time) const {
  Color c = color;
  // Two or more entries mean the colour is animated, and it is blended linearly between the
  // samples around the time.
  if (colors.count() >= 2) {
    int i;
    float f;
    motionSampleAt(time, i, f);
    c = colors[i] * (1 - f) + colors[i + 1] * f;
  }
  if (use_global_light_level && renderer) c = c * renderer->getFrameData().globalLightLevel;
  return AColor(c, 1);
}

float MeshLight::intensityAt(double time) const {
  // While the grids are built the intensity counts as 1, because lookupCachedColor multiplies it
  // in on reading. Otherwise it would be applied twice.
  if (buildingCache) return 1;
  if (intensities.count() < 2) return intensityMult;
  int i;
  float f;
  motionSampleAt(time, i, f);
  return intensities[i] * (1 - f) + intensities[i + 1] * f;
}

int MeshLight::cacheResolution() {
  ProgressCallback* log = renderer ? renderer->getSequenceData().progress : nullptr;
  return LightTexture::checkedResolution(tex_resolution, log, lightName(), "tex_resolution");
}

// Fills the slots of sample s, which must already exist in both tables. A slot left null is no
// error: fillHitRecord then asks the mesh itself, or uses the face normal when only the corner
// table is missing.
void MeshLight::computeSampleNormals(int s) {
  faceNormals[s] = cornerNormals[s] = nullptr;
  MeshInfo* mesh = s < meshData.count() ? meshData[s] : nullptr;
  if (!mesh || s >= normalMatrices.count()) return;
  const int f = mesh->getNumFaces();
  // Meshes at or above the limit get no tables, which bounds the memory; their normals are
  // computed per lookup.
  if (f >= normalTableFaceLimit || f <= 0) return;
  const Matrix& M = normalMatrices[s];
  Vector* faceTable = new Vector[size_t(f)];
  for (int k = 0; k < f; k++) faceTable[k] = orUp(M * mesh->getGeometricNormal(k));
  faceNormals[s] = faceTable;
  const Vector* normals = mesh->getNormals();
  const int* indices = mesh->getFaceNormals();
  const int count = mesh->getNumNormals();
  if (!normals || !indices) return;
  Vector* corners = new Vector[3 * size_t(f)];
  for (int k = 0; k < 3 * f; k++) {
    // Three corners per face, so corner 7 belongs to face 7 / 3 = 2.
    const int i = indices[k];
    // An index the normal list does not hold takes its face's normal.
    corners[k] = i >= 0 && i < count ? orUp(M * normals[i]) : faceTable[k / 3];
  }
  cornerNormals[s] = corners;
}

// The matrices go too, so until they are set again fillHitRecord works with the identity.
void MeshLight::freeNormalTables() {
  for (int i = 0; i < faceNormals.count(); i++) delete[] faceNormals[i];
  for (int i = 0; i < cornerNormals.count(); i++) delete[] cornerNormals[i];
  faceNormals.setCount(0);
  cornerNormals.setCount(0);
  normalMatrices.setCount(0);
}

void MeshLight::freeCachedTextures() {
  for (int i = 0; i < cachedTextures.count(); i++) delete cachedTextures[i];
  cachedTextures.setCount(0);
}

void MeshLight::prepareTexture(TeskRenderer* r) {
  if (!textured()) return;
  const int n = motionSamples;
  freeCachedTextures();
  faceNormals.setCount(n, true);
  cornerNormals.setCount(n, true);
  cachedTextures.setCount(n, true);
  for (int i = 0; i < n; i++) {
    faceNormals[i] = cornerNormals[i] = nullptr;
    cachedTextures[i] = new CachedLightTexture;
  }
  // Must be set before the first build and cleared after the last, since intensityAt depends on
  // it.
  buildingCache = 1;
  for (int i = 0; i < n; i++) computeSampleNormals(i);
  // Set before cacheResolution, which takes its message log from the renderer.
  renderer = r;
  // Without caching, a grid of 256 is still built, but only to obtain the mean colour.
  const int res = cache_tex ? cacheResolution() : 256;
  for (int i = 0; i < n; i++) {
    // The times fall on the records themselves: three samples give 0, 0.5 and 1, so each grid
    // shows one motion sample unblended.
    MeshLightCachedTextureSampler sampler(*this, n == 1 ? 0.0 : double(i) / double(n - 1));
    // Reset for every sample, because the end of the previous round may have switched it on.
    useCachedTexture = 0;
    const AColor mean = cachedTextures[i]->build(r, &sampler, res);
    if (n == 1) {
      color = mean.color;
    } else {
      if (i < colors.count()) colors[i] = mean.color;
      if (i == 0) color = mean.color;
    }
    useCachedTexture = cache_tex ? 1 : 0;
    // Only the contents are dropped; with useCachedTexture at 0 samplePoint does not read them.
    if (!cache_tex) cachedTextures[i]->clear();
  }
  buildingCache = 0;
  // Sampled points now read the grids. evalHit still evaluates the texture live, and fillHitRecord
  // then takes its normals from the mesh through the matrices, which are kept.
  if (cache_tex) {
    for (int i = 0; i < faceNormals.count(); i++) delete[] faceNormals[i];
    for (int i = 0; i < cornerNormals.count(); i++) delete[] cornerNormals[i];
    faceNormals.setCount(0);
    cornerNormals.setCount(0);
  }
}

// Needs a valid record s and a face k inside it; the weights x, y, z belong to corners 0, 1, 2.
// Sets only geometry, so the caller supplies face index, barycentric point and shade data.
void MeshLight::fillHitRecord(int s, int k, const Vector& w, IntersectionData& out) {
  const MeshLightAtTimeTree& r = *records[s];
  Vector v0, v1, v2;
  r.corners(k, v0, v1, v2);
  MeshInfo* mesh = s < meshData.count() ? meshData[s] : nullptr;
  const Matrix M = s < normalMatrices.count() ? normalMatrices[s] : Matrix::identity();
  const Vector* faceTable = s < faceNormals.count() ? faceNormals[s] : nullptr;
  const Vector* cornerTable = s < cornerNormals.count() ? cornerNormals[s] : nullptr;
  Vector g, n;
  if (faceTable) {
    g = faceTable[k];
    n = cornerTable ? cornerTable[3 * k] * w.x + cornerTable[3 * k + 1] * w.y + cornerTable[3 * k + 2] * w.z : g;
  } else if (mesh) {
    g = orUp(M * mesh->getGeometricNormal(k));
    n = orUp(M * mesh->getNormal(k, w));
  } else {
    g = n = Vector(0, 0, 1);
  }
  out.hitPoint = TracePoint(double(v0.x) * w.x + double(v1.x) * w.y + double(v2.x) * w.z,
                            double(v0.y) * w.x + double(v1.y) * w.y + double(v2.y) * w.z,
                            double(v0.z) * w.x + double(v1.z) * w.y + double(v2.z) * w.z);
  out.gnormal = g;
  out.normal = n;
  out.p0 = v0;
  out.e1 = v1 - v0;
  out.e2 = v2 - v0;
}

AColor MeshLight::evalTextureColor(double time, int face, const Vector& w, int threadIndex) {
  if (!textured()) return plainColorAt(time);
  const int n = motionSamples;
  // Without a shading context for this thread, or with a face outside the first record, the
  // texture cannot be evaluated and the plain colour stands in.
  if (!threadContexts || threadIndex < 0 || threadIndex >= threadCount || !threadContexts[threadIndex] ||
      records.count() == 0 || face < 0 || face >= records[0]->faceCount)
    return plainColorAt(time);
  IntersectionData rec;
  rec.faceIndex = face;
  rec.bary = w;
  if (n == 1 || records.count() < 2) {
    rec.shadeData = frameShadeData;
    fillHitRecord(0, face, w, rec);
  } else {
    // Clamped so that time 1 uses the last segment: with n = 3, floor(2) becomes 1.
    const int segment = std::min(n - 2, std::max(0, int(std::floor(time * (n - 1)))));
    rec.shadeData = segment < segmentShadeData.count() ? segmentShadeData[segment] : nullptr;
    int d;
    float e;
    getRecordAtTime(time, d, e);
    fillHitRecord(d, face, w, rec);
    // The next motion sample may have fewer faces; then the hit stays on the earlier one.
    if (face < records[d + 1]->faceCount) {
      IntersectionData b;
      fillHitRecord(d + 1, face, w, b);
      const auto mix = [e](const Vector& x, const Vector& y) { return x * (1 - e) + y * e; };
      rec.hitPoint = TracePoint(rec.hitPoint.x * (1 - e) + b.hitPoint.x * e,
                                rec.hitPoint.y * (1 - e) + b.hitPoint.y * e,
                                rec.hitPoint.z * (1 - e) + b.hitPoint.z * e);
      rec.normal = mix(rec.normal, b.normal);
      rec.gnormal = mix(rec.gnormal, b.gnormal);
      rec.p0 = mix(rec.p0, b.p0);
      rec.e1 = mix(rec.e1, b.e1);
      rec.e2 = mix(rec.e2, b.e2);
    }
  }
  TeskContext& rc = *threadContexts[threadIndex];
  // The context is reused from point to point, so it is emptied first and then given the same
  // fixed ray each time; what varies is the hit record.
  rc.clear();
  rc.setRay(0, 0, TraceRay(TracePoint(), Vector(0, 0, -1)), 1, 0, 0, 1e18, nullptr, Color(1.0f));
  rc.rayTime = 0;
  // Each point is a point of its own: no cache answers for it.
  rc.rayFlags |= rayFlagNoResultCache | rayFlagNoUVWCache;
  rc.setRayResult(1, rec, 0);
  const AColor a = tex->getTexColor(rc);
  // Detaches the shade data so the reused context does not hold on to it after the call.
  rc.rayresult.shadeData = nullptr;
  // The alpha stays as the texture gave it: it is the surface's cover, not light.
  return AColor(a.color * intensityAt(time), a.alpha);
}

AColor MeshLight::lookupCachedColor(double time, float u, float v) {
  if (!textured() || cachedTextures.count() == 0) return plainColorAt(time);
  if (cachedTextures.count() < 2 || intensities.count() < 2) {
    const AColor a = cachedTextures[0]->lookup(u, v);
    return AColor(a.color * intensityAt(time), a.alpha);
  }
  int f;
  float a;
  getRecordAtTime(time, f, a);
  const AColor x = cachedTextures[f]->lookup(u, v), y = cachedTextures[f + 1]->lookup(u, v);
  // Each sample's colour is scaled by its own intensity before blending: intensities 2 and 4 at a
  // = 0.25 give factors 1.5 and 1. Alpha is blended without them.
  const float mx = intensities[f] * (1 - a), my = intensities[f + 1] * a;
  return AColor(x.color * mx + y.color * my, x.alpha * (1 - a) + y.alpha * a);
}

}  // namespace TUtils
