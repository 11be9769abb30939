/*
 * Lets the triangles of a mesh emit light, be hit by rays and send out photons. At frame start the
 * area-light set-up comes back through prepareEmitter, which takes the compiled meshes, builds the
 * sampling records, creates the instance and prepares the texture. addGeometry then compiles that
 * same instance for tracing, and removeGeometry gives it back together with the meshes. While
 * shading, samplers draw points from the records, and hits on the instance are recognised by the
 * shade data pointers it returned. frameEnd frees the per-frame state and renderEnd the sampler
 * pools.
 */
#include "lights/mesh/MeshLight.h"

#include "framework/BaseInstance.h"
#include "framework/QueryShadeDataInterface.h"
#include "framework/TeskStaticGeomSource.h"
#include "framework/base/MathConstants.h"
#include "geometry/staticmesh/MeshInfoInterface.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskCamera.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskPhotonContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace TUtils {

// MeshLightMtl ----------------------------------------------------------------

void MeshLightMtl::shade(TeskContext& rc, Shadeable&) { light.shadeSurface(rc); }

PluginBase* MeshLightMtl::getPlugin() { return light.getPlugin(); }

// MeshLightPhotoSampler ---------------------------------------------------------

float MeshLightPhotoSampler::init(TeskContext&, float& mult, BRDFSampler*) {
  mult = 1;
  return 1;
}

// Draws a point on the mesh, rejects it if it faces away from the receiver or the receiver from
// it, and converts its area into approximate solid angle for the density and colour. A false
// return means this sample gives no light.
bool MeshLightPhotoSampler::sampleSurface(TeskContext& rc, float u, float v, AreaLightSample& out) {
  MeshLight& L = *meshLight;
  const MeshLightPoint s = L.samplePoint(rc.rayTime, u, v, rc.threadIndex);
  if (!(s.area > 0)) return false;
  const double D[3] = {double(s.position.x) - point.x, double(s.position.y) - point.y,
                       double(s.position.z) - point.z};
  const double d2 = D[0] * D[0] + D[1] * D[1] + D[2] * D[2];
  const double d = std::sqrt(d2);
  if (!(d > 0)) return false;
  const Vector w(float(D[0] / d), float(D[1] / d), float(D[2] / d));
  const float cosR = float(dotd(rc.rayresult.normal, w));
  // A NaN would pass the less-than tests below, since comparisons with it are false, so it has to
  // be stopped here.
  if (!std::isfinite(cosR)) return false;
  if (L.bumped_below_surface_check) {
    if (dotf(rc.getBumpedNormal(), w) < 1e-6f) return false;
  } else if (cosR < 1e-6f) {
    return false;
  }
  // The direction runs from receiver to light, so a light normal that faces the receiver gives a
  // negative dot product; the minus makes the emitting side positive. A double-sided light accepts
  // the other side by flipping the sign.
  float cosL = -dotf(s.normal, w);
  if (cosL < 1e-6f) {
    if (!L.doubleSided) return false;
    cosL = -cosL;
    if (cosL < 1e-6f) return false;
  }
  const double I = double(cosL) / d2 * s.area;
  out.toSample = Vector(float(D[0]), float(D[1]), float(D[2]));
  out.dir = w;
  out.color = s.color;
  out.cosReceiver = cosR;
  out.density = I > 1e-6 ? float(2 * pi / I) : 1e18f;
  out.point = s.position;
  out.normal = s.normal;
  if (!L.noDecay) out.color = out.color * float(I / pi);
  if (!L.ignoreLightNormals) out.color = out.color * std::fabs(cosL);
  return true;
}

// MeshLight -------------------------------------------------------------------

MeshLight::MeshLight(TeskPluginDesc* desc) : PhotoAreaLight(desc, meshAreaFlags) {}

// Releases whatever removeGeometry, frameEnd or renderEnd has not. The instance goes before the
// mesh data, the same order as in removeGeometry.
MeshLight::~MeshLight() {
  deleteMeshInstance();
  releaseMeshData();
  releaseThreadContexts();
  freeCachedTextures();
  freeNormalTables();
  freeRecords();
  surfaceSamplerPools.freeMem();
}

void MeshLight::declareParams(ParamBlock<MeshLight> p) {
  PhotoAreaLight::declareAreaLightParams(p, meshAreaFlags);
  // Binding asks only for a static geometry source; the mesh interface that the light also needs
  // is checked later, in acquireMeshData.
  p.Plugin("geometry", EXT_STATIC_GEOM_SOURCE).bind(&MeshLight::geometry);
  p.Bool("ignoreLightNormals", true).bind(&MeshLight::ignoreLightNormals);
  p.Texture("tex", "The light texture").bind(&MeshLight::tex);
  p.Bool("use_tex", false, "true if the texture should be used").bind(&MeshLight::use_tex);
  p.Int("tex_resolution", 256, "The internal texture resolution").bind(&MeshLight::tex_resolution);
  p.Bool("cache_tex", true,
         "When this is true the texture will be cached at tex_resolution x tex_resolution and this cached texture "
         "will be used to determine the texture color for shadows rays, speeding up light evaluation, especially "
         "for complex procedural textures")
      .bind(&MeshLight::cache_tex);
}

PluginInterface* MeshLight::getInterface(PluginInterfaceId id) {
  // With several base classes, each cast yields the address of that base's own subobject, which a
  // caller needs to cast the result back correctly.
  if (id == EXT_RTLIGHT) return static_cast<RTLightInterface*>(this);
  if (id == EXT_INFINITE_GEOM_GEN) return static_cast<InfiniteGeomGenInterface*>(this);
  return PhotoAreaLight::getInterface(id);
}

void MeshLight::reportError(TeskRenderer* r, const char* fmt, ...) {
  ProgressCallback* log = r ? r->getSequenceData().progress : nullptr;
  if (!log) return;
  // Messages beyond 511 characters are cut off. The finished text is passed as an argument to a
  // fixed format, so a percent sign in the light's name is not parsed again.
  char text[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  log->error("%s", text);
}

void MeshLight::renderBegin(TeskRenderer* r) {
  PhotoAreaLight::renderBegin(r);
  threadCount = renderThreadCount(r);
  surfaceSamplerPools.init(threadCount);
  // Reset here and not in frameBegin, so a mesh without area is reported once per render instead
  // of on every frame.
  warnedNoArea = false;
}

void MeshLight::renderEnd(TeskRenderer* r) {
  PhotoAreaLight::renderEnd(r);
  surfaceSamplerPools.freeMem();
}

void MeshLight::frameBegin(TeskRenderer* r) {
  TeskPluginInterface::frameBegin(r);
  if (!geometry) {
    reportError(r, "\"geometry\" parameter missing for mesh light \"%s\" !\n", lightName());
    enabled = 0;
    return;
  }
  if (!enabled) return;
  // The framework's frame set-up takes the motion samples and transforms;
  // prepareEmitter then builds the records, the instance and the texture,
  // before the units are converted over the mesh's area.
  PhotoAreaLight::frameBegin(r);
  renderer = r;
}

void MeshLight::prepareEmitter(TeskRenderer* r) {
  if (!enabled) return;
  // Must come before threadCount is updated, because the old context array is walked with the old
  // count.
  releaseThreadContexts();
  frameShadeData = nullptr;
  segmentShadeData.setCount(0);
  const int n = motionSamples;
  threadCount = std::max(1, renderThreadCount(r));
  threadContexts = new TeskContext*[size_t(threadCount)]();
  for (int i = 0; i < threadCount; i++) threadContexts[i] = r ? r->newShadingContext(i) : new TeskContext;
  if (acquireMeshData(r)) {
    TeskSequenceData* sdata = r ? &r->getSequenceData() : nullptr;
    buildTrees(sdata ? sdata->threadManager : nullptr, sdata ? sdata->progress : nullptr);
    createMeshInstance(r);
    normalMatrices.setCount(0);
    if (geometry->getInterface(EXT_STATIC_GEOM_SOURCE)) {
      normalMatrices.setCount(n, true);
      for (int i = 0; i < n; i++) {
        const Matrix& m = sampleTransform(i).m;
        // The cross products form the cofactor matrix, which keeps normals perpendicular under
        // uneven scaling and follows e1 x e2 under mirroring. A scale of (2, 1, 1) gives the
        // diagonal (1, 2, 2), so results are not unit length.
        normalMatrices[i] = Matrix(crossf(m.f[1], m.f[2]), crossf(m.f[2], m.f[0]), crossf(m.f[0], m.f[1]));
      }
    }
    if (!anyEmits()) {
      if (!warnedNoArea) {
        ProgressCallback* log = sdata ? sdata->progress : nullptr;
        if (log) log->warning("Mesh light \"%s\" has no faces with area; it gives no light\n", lightName());
        warnedNoArea = true;
      }
      enabled = 0;
    }
  }
  // Without an instance there is no surface and no shade data to evaluate, so a failed set-up
  // switches the light off before any texture work.
  if (!meshInstance) enabled = 0;
  if (enabled) prepareTexture(r);
}

const TraceTransform& MeshLight::sampleTransform(int i) const {
  return (motionSamples > 1 && i < transforms.count()) ? transforms[i] : transform;
}

bool MeshLight::acquireMeshData(TeskRenderer* r) {
  const int n = motionSamples;
  // A full table counts as already held, so prepareEmitter and addGeometry can both call this
  // while the meshes are taken only once.
  if (meshData.count() == n) return true;
  meshInfoSource = geometry ? static_cast<MeshInfoInterface*>(geometry->getInterface(EXT_MESH_INFO)) : nullptr;
  if (!meshInfoSource) {
    reportError(r, "Invalid geometry source for mesh light \"%s\" !\n", lightName());
    reportError(r, "Only GeomStaticMesh or another plugin with the EXT_MESH_INFO interface are supported.\n");
    return false;
  }
  releaseMeshData();
  meshData.setCount(n, true);
  // Cleared first so that releaseMeshData, when a later sample fails, skips the entries not yet
  // filled.
  for (int i = 0; i < n; i++) meshData[i] = nullptr;
  ProgressCallback* log = r ? r->getSequenceData().progress : nullptr;
  const double frameTime = r ? r->getFrameData().t : 0;
  for (int i = 0; i < n; i++) {
    // Samples are spread evenly with both shutter ends included: three samples over 0 to 1 fall at
    // 0, 0.5 and 1. The single-sample case is separate because n - 1 would be zero.
    const double t = n == 1 ? frameTime : shutterOpen + double(i) / double(n - 1) * (shutterClose - shutterOpen);
    MeshInfo* m = meshInfoSource->getMeshInfo(t);
    if (!m) {
      releaseMeshData();
      return false;
    }
    m->compile(log);
    meshData[i] = m;
  }
  return true;
}

void MeshLight::releaseMeshData() {
  for (int i = 0; i < meshData.count(); i++)
    if (meshData[i] && meshInfoSource) meshInfoSource->releaseMeshInfo(static_cast<MeshInfoTime*>(meshData[i]));
  // Emptying the table makes a second call harmless and forces the next acquireMeshData to fetch
  // again.
  meshData.setCount(0);
}

void MeshLight::instanceSamples(TeskRenderer* r, Table<TraceTransform>& ts, Table<double>& times) const {
  const int n = motionSamples;
  ts.setCount(n, true);
  times.setCount(n, true);
  for (int i = 0; i < n; i++) {
    ts[i] = sampleTransform(i);
    times[i] = n == 1 ? (r ? r->getFrameData().t : 0) : sampleTime(i);
  }
}

void MeshLight::createMeshInstance(TeskRenderer* r) {
  geomSource = geometry ? static_cast<StaticGeomSourceInterface*>(geometry->getInterface(EXT_STATIC_GEOM_SOURCE))
                        : nullptr;
  if (!geomSource) return;
  // An instance kept from a frame whose geometry was not removed only
  // answers its shade data again.
  if (!meshInstance)
    meshInstance = geomSource->newInstance(&material, nullptr, renderId, nullptr, nullptr,
                                           Transform(transform.m, transform.offs.toVector()), objectID, nullptr,
                                           invisible ? 0 : 1);
  if (!meshInstance) return;
  shadeQuery = static_cast<QueryShadeDataInterface*>(meshInstance->getInterface(EXT_QUERY_SHADA_DATA));
  if (!shadeQuery) return;
  Table<TraceTransform> ts;
  Table<double> times;
  instanceSamples(r, ts, times);
  const int n = motionSamples;
  shadeQuery->prepareShadeData(r, ts.data(), times.data(), n);
  segmentShadeData.setCount(0);
  if (n == 1) {
    frameShadeData = shadeQuery->getShadeDataAt(times[0]);
  } else {
    segmentShadeData.setCount(n - 1, true);
    // n samples bound n - 1 segments, each asked for at its start time: samples at 0, 0.5 and 1
    // query 0 and 0.5. isOwnSurfaceHit later compares hits with these pointers.
    for (int i = 0; i + 1 < n; i++) segmentShadeData[i] = shadeQuery->getShadeDataAt(times[i]);
  }
}

void MeshLight::deleteMeshInstance() {
  if (meshInstance) {
    meshInstance->clearGeometry();
    if (geomSource) geomSource->deleteInstance(meshInstance);
  }
  meshInstance = nullptr;
  shadeQuery = nullptr;
  // The shade data came from the instance, so these pointers are dropped with it and cannot match
  // a later hit.
  frameShadeData = nullptr;
  segmentShadeData.setCount(0);
}

void MeshLight::addGeometry(TeskRenderer* r) {
  if (!enabled || !geometry) return;
  if (!acquireMeshData(r)) return;
  // After prepareEmitter this keeps the existing instance and only refreshes its shade data.
  createMeshInstance(r);
  if (!meshInstance) return;
  GeometryManager* manager = r ? r->getSequenceData().geometryManager : nullptr;
  if (manager) {
    // The manager's light state brackets the compile call and is undone afterwards, so geometry
    // added next is not attributed to this light.
    manager->setLightGeometry(1);
    manager->setCurrentLight(static_cast<LightInterface*>(this));
  }
  Table<TraceTransform> ts;
  Table<double> times;
  instanceSamples(r, ts, times);
  meshInstance->compileGeometry(r, ts.data(), times.data(), motionSamples);
  if (manager) {
    manager->setCurrentLight(nullptr);
    manager->setLightGeometry(0);
  }
}

void MeshLight::removeGeometry(TeskRenderer*) {
  if (!enabled || !geometry) return;
  deleteMeshInstance();
  releaseMeshData();
}

void MeshLight::frameEnd(TeskRenderer* r) {
  PhotoAreaLight::frameEnd(r);
  surfaceSamplerPools.recycle();
  releaseThreadContexts();
  freeRecords();
  freeCachedTextures();
  freeNormalTables();
  // Cleared last because releaseThreadContexts uses it to choose how the contexts are freed.
  renderer = nullptr;
}

void MeshLight::releaseThreadContexts() {
  if (!threadContexts) return;
  for (int i = 0; i < threadCount; i++) {
    if (!threadContexts[i]) continue;
    // Contexts made by a renderer go back to it; those that prepareEmitter created with plain new
    // are deleted directly.
    if (renderer) renderer->deleteShadingContext(threadContexts[i]);
    else delete threadContexts[i];
  }
  delete[] threadContexts;
  threadContexts = nullptr;
}

bool MeshLight::isOwnSurfaceHit(const TeskContext& rc) const {
  const TeskShadeData* sd = rc.rayresult.shadeData;
  if (!sd) return false;
  if (sd == frameShadeData) return true;
  for (int i = 0; i < segmentShadeData.count(); i++)
    if (sd == segmentShadeData[i]) return true;
  return false;
}

PhotoAreaLightSampler* MeshLight::newSurfaceSampler(TeskContext& rc) {
  MeshLightPhotoSampler* s = surfaceSamplerPools.take(rc);
  if (!s) return nullptr;
  s->meshLight = this;
  s->areaSampling = 1;
  s->finite = 1;
  return s;
}

void MeshLight::releaseSurfaceSampler(TeskContext& rc, PhotoAreaLightSampler* sampler) {
  if (!sampler) return;
  // The downcast holds only for samplers handed out by newSurfaceSampler, which live inside pool
  // elements. The stack sampler in illuminate must never be passed here.
  surfaceSamplerPools.giveBackElement(
      rc, static_cast<PoolElement<MeshLightPhotoSampler>*>(static_cast<MeshLightPhotoSampler*>(sampler)));
}

Color MeshLight::illuminate(TeskContext& rc, BRDFSampler& brdf, IrradSample* irradiance) {
  if (!meshInstance || !enabled) return Color(0.0f);
  MeshLightPhotoSampler sampler;
  sampler.meshLight = this;
  sampler.finite = 1;
  return sampleDirect(rc, brdf, irradiance, sampler);
}

void MeshLight::emitPhoton(TeskPhotonContext& pc, int, float energy) {
  if (!enabled || records.count() == 0) return;
  const float m = (pc.rayFlags & rayFlagDiffusePhoton) ? diffuseMult : causticMult;
  MeshLightInfo::emitPhoton(pc, energy * m);
  setStamp(pc, 1);
}

bool MeshLight::isBelowCutoff(TeskContext& rc, float value) {
  if (!(cutoffThreshold > 0)) return false;
  const TracePoint& h = rc.rayresult.hitPoint;
  Vector P(float(h.x), float(h.y), float(h.z));
  if (motionSamples > 1 && positions.count() == motionSamples) {
    int segment;
    float fraction;
    getRecordAtTime(rc.rayTime, segment, fraction);
    const TracePoint &a = positions[segment], &b = positions[segment + 1];
    // Shifts the point back by the light's own travel since the segment began, so it is compared
    // with the light as it stood there. A move of 10 units at fraction 0.25 shifts the point by
    // 2.5.
    P = P - Vector(float(b.x - a.x), float(b.y - a.y), float(b.z - a.z)) * fraction;
  }
  return isFarFromFaces(rc.rayTime, P, value, cutoffThreshold);
}

float MeshLight::getPowerDivisor(bool atTime, double time) {
  int segment;
  float fraction;
  const MeshLightAtTimeTree* r = atTime ? getRecordAtTime(time, segment, fraction)
                                        : (records.count() > 0 ? records[0] : nullptr);
  // A diffuse emitter's power is pi times area times radiance. An area of 2 gives about 6.28, or
  // 12.57 when double-sided; with no record the result is 0, which callers must allow for.
  const float d = float(pi * (r ? r->totalArea : 0.0));
  return doubleSided ? 2 * d : d;
}

void MeshLight::getEmissionPdfs(TeskContext& rc, float& positionPdf, float& directionPdf) {
  getEmissionDensities(rc, positionPdf, directionPdf);
}

void MeshLight::getSamplePdfs(TeskContext& rc, float& positionPdf, float& directionPdf) {
  getEmissionDensities(rc, positionPdf, directionPdf);
}

void MeshLight::getEmissionDirPdf(TeskContext& rc, const Vector& dir, float& directionPdf) {
  directionPdf = getDirectionDensity(rc, dir);
}

float MeshLight::getPdf(double time, const Vector& point, const Vector&, TeskContext& rc) {
  return getPointDensity(time, point, rc);
}

double MeshLight::drawPhotonTime(TeskPhotonContext& pc) { return photonTime(pc); }

float MeshLight::getPdfForRay(TeskContext& rc) {
  Color c;
  float t;
  // Only the returned density matters here; the colour and the other output are discarded.
  return evalHit(rc, c, t);
}

Color MeshLight::getEmission(TeskContext& rc, Color& transparency) {
  if (tex && use_tex) {
    const AColor a = tex->getTexColor(rc);
    // Transparency is the clamped complement of alpha, so alpha 0.25 lets 0.75 through. The colour
    // is evaluated live at the hit, not read from the grid, and is not multiplied by alpha.
    const float t = std::clamp(1 - a.alpha, 0.0f, 1.0f);
    transparency = Color(t, t, t);
    return a.color * intensityAt(rc.rayTime);
  }
  transparency = Color(0.0f);
  return lightColorAt(rc);
}

int MeshLight::getVertexCount(int sample) {
  // A sample that is out of range at the top or has no mesh counts as empty. getWorldVertex and
  // getFaceVertices make no such check, so callers must stay within these counts.
  return sample < meshData.count() && meshData[sample] ? meshData[sample]->getNumVertices() : 0;
}

Vector MeshLight::getWorldVertex(int vertex, int sample) {
  const Vector& v = meshData[sample]->getVertices()[vertex];
  const TraceTransform& t = sampleTransform(sample);
  const Vector m = t.m * v;
  return Vector(float(m.x + t.offs.x), float(m.y + t.offs.y), float(m.z + t.offs.z));
}

int MeshLight::getFaceCount(int sample) {
  return sample < meshData.count() && meshData[sample] ? meshData[sample]->getNumFaces() : 0;
}

void MeshLight::getFaceVertices(int face, int sample, int out[3]) {
  // Indices lie flat, three per face, so face 5 starts at 15. Widening before the multiplication
  // avoids int overflow on very large meshes.
  const int* f = meshData[sample]->getFaces() + 3 * size_t(face);
  out[0] = f[0];
  out[1] = f[1];
  out[2] = f[2];
}

}  // namespace TUtils
