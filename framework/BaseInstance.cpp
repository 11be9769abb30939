/*
 * Prepares a scene node's placement for rendering: for each motion sample it derives an inverse, a
 * normal matrix and a relative transform, then registers the instance. The constructor fixes the
 * node's own transform, compileGeometry builds the sample arrays from the frame's transforms, and
 * clearGeometry frees them and unregisters. sampleCount tells whether arrays exist, and
 * registration whether there is something to unregister. updateMaterial swaps the shading data
 * without touching the arrays.
 */
#include "framework/BaseInstance.h"

#include "framework/PrimaryVisibilityInterface.h"
#include "platform/core/TeskInstanceRegistry.h"

namespace TUtils {

namespace {

// Products of two floats are exact in doubles, so a cross product loses little before it is
// rounded back.
struct DVec {
  double x, y, z;
};
DVec toD(const Vector& v) { return {v.x, v.y, v.z}; }
DVec cross(const DVec& a, const DVec& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vector toF(const DVec& v) { return Vector(float(v.x), float(v.y), float(v.z)); }

// The matrix times a double point, without offset.
TracePoint mul(const Matrix& m, const TracePoint& p) {
  // f[0] to f[2] are the matrix columns, so each output coordinate gathers one component from all
  // three.
  return TracePoint(double(m.f[0].x) * p.x + double(m.f[1].x) * p.y + double(m.f[2].x) * p.z,
                    double(m.f[0].y) * p.x + double(m.f[1].y) * p.y + double(m.f[2].y) * p.z,
                    double(m.f[0].z) * p.x + double(m.f[1].z) * p.y + double(m.f[2].z) * p.z);
}

// Only the sign of the first sample's determinant decides the handedness:
// (c0 x c1) rounded to floats, dotted with c2 in double precision.
double handednessDeterminant(const Matrix& m) {
  // A mirror in x has columns (-1,0,0), (0,1,0), (0,0,1): c0 x c1 is (0,0,-1), and its dot with c2
  // is -1, which marks the instance as flipped.
  const Vector c01 = toF(cross(toD(m.f[0]), toD(m.f[1])));
  return double(c01.x) * m.f[2].x + double(c01.y) * m.f[2].y + double(c01.z) * m.f[2].z;
}

// A plug-in that does not offer the interface hides nothing.
int pluginHidesPrimary(PluginBase* plugin) {
  if (!plugin) return 0;
  auto* vis = static_cast<PrimaryVisibilityInterface*>(plugin->getInterface(EXT_PRIMARY_VISIBILITY));
  return vis && vis->getPrimaryVisibility() == 0;
}

}  // namespace

// Needs no division, so it also works for a singular matrix. Scales of 2, 3 and 4 along the axes
// give 12, 8 and 6.
Matrix cofactorMatrix(const Matrix& m) {
  const DVec c0 = toD(m.f[0]), c1 = toD(m.f[1]), c2 = toD(m.f[2]);
  return Matrix(toF(cross(c1, c2)), toF(cross(c2, c0)), toF(cross(c0, c1)));
}

TracePoint transformPoint(const TraceTransform& t, const TracePoint& p) {
  TracePoint r = mul(t.m, p);
  return TracePoint(r.x + t.offs.x, r.y + t.offs.y, r.z + t.offs.z);
}

BaseInstance::BaseInstance(PluginBase* plugin, MaterialInterface* material, BSDFInterface* bsdf, int instanceID,
                           PluginBase* registry, LightListInterface* lightList, const TraceTransform& transform,
                           int objectID, const char* userAttributes, int primaryVisibility)
    : material(material),
      instanceID(instanceID),
      primaryVisibility(primaryVisibility),
      plugin(plugin),
      bsdf(bsdf),
      registry(dynamic_cast<TeskInstanceRegistry*>(registry)),
      lightList(lightList),
      objectID(objectID),
      transform(transform),
      normalMatrix(cofactorMatrix(transform.m)) {
  // The plug-in can only turn primary visibility off.
  if (pluginHidesPrimary(plugin)) this->primaryVisibility = 0;
  if (userAttributes) this->userAttributes.parseAttributes(userAttributes);
}

BaseInstance::~BaseInstance() { freeSampleArrays(); }

PluginInterface* BaseInstance::getInterface(PluginInterfaceId id) {
  if (id == EXT_GEOM_PARTICLE_DATA) return static_cast<GeomParticleDataInterface*>(this);
  return TeskStaticGeometry::getInterface(id);
}

// Resetting the pointers and the count makes a repeated call harmless, as when the destructor
// follows clearGeometry.
void BaseInstance::freeSampleArrays() {
  delete[] sampleTimes;
  delete[] sampleTransforms;
  delete[] inverseTransforms;
  delete[] relativeTransforms;
  delete[] normalMatrices;
  sampleTimes = nullptr;
  sampleTransforms = inverseTransforms = relativeTransforms = nullptr;
  normalMatrices = nullptr;
  sampleCount = 0;
}

void BaseInstance::compileGeometry(TeskRenderer*, const TraceTransform* transforms, const double* times, int count) {
  if (count < 1 || !transforms || !times) return;
  // A second set-up without clearGeometry in between would otherwise leak
  // the arrays and the registration of the first.
  if (sampleCount > 0) BaseInstance::clearGeometry();
  // The clean-up above names BaseInstance explicitly, so it skips derived overrides of
  // clearGeometry and leaves their state alone.
  sampleCount = count;
  sampleTimes = new double[count];
  sampleTransforms = new TraceTransform[count];
  inverseTransforms = new TraceTransform[count];
  relativeTransforms = new TraceTransform[count];
  normalMatrices = new Matrix[count];
  // One flag serves all samples, so the normals of a moving node are not turned by a later
  // sample's sign.
  flipped = handednessDeterminant(transforms[0].m) < 0 ? 1 : 0;
  singular = 0;
  for (int i = 0; i < count; i++) {
    sampleTimes[i] = times[i];
    sampleTransforms[i] = transforms[i];
    Matrix inverse;
    if (transforms[i].m.tryInverse(inverse)) {
      // Solving y = M x + o for x gives the offset -(inverse M) o. With scale 2 and offset 6 the
      // inverse has scale 0.5 and offset -3, taking 10 back to 2.
      const TracePoint o = mul(inverse, transforms[i].offs);
      inverseTransforms[i] = TraceTransform(inverse, TracePoint(-o.x, -o.y, -o.z));
    } else {
      // A node scaled to zero: it has no object space to map into.
      singular = 1;
      inverseTransforms[i] = TraceTransform(Matrix::zero(), TracePoint());
    }
    Matrix n = cofactorMatrix(transforms[i].m);
    // The cofactor matrix carries the determinant's sign; negating it for a mirrored node keeps
    // the normals from pointing inward.
    if (flipped)
      for (int c = 0; c < 3; c++) n.f[c] = -n.f[c];
    normalMatrices[i] = n;
    // Goes from the world at sample i through object space to the world under the node's own
    // transform. With pure offsets of 6 for the sample and 10 for the node, the result is an
    // offset of 4.
    relativeTransforms[i] =
        TraceTransform(transform.m * inverseTransforms[i].m, transformPoint(transform, inverseTransforms[i].offs));
  }
  // Comes last, so the arrays are complete when the registry receives the instance.
  registration = registry ? registry->registerInstance(this) : nullptr;
}

int BaseInstance::clearGeometry() {
  freeSampleArrays();
  particleData = nullptr;
  particleIndex = -1;
  int result = 0;
  // Answers 0 when nothing was registered. Clearing the handle stops a second call from
  // unregistering twice.
  if (registry && registration) {
    result = registry->unregisterInstance(this, registration);
    registration = nullptr;
  }
  return result;
}

void BaseInstance::updateMaterial(MaterialInterface* material, BSDFInterface* bsdf, int instanceID, void* record,
                                  LightListInterface* lightList, int objectID) {
  this->material = material;
  this->bsdf = bsdf;
  this->instanceID = instanceID;
  this->lightList = lightList;
  this->objectID = objectID;
  // The handle is the address one pointer past the start of the record, not the record itself.
  registration = record ? static_cast<void*>(static_cast<void**>(record) + 1) : nullptr;
}

// Only the pointer is kept, so the table must outlive its use here; clearGeometry forgets it.
void BaseInstance::setParticleData(const ParticleChannel* data, int index) {
  particleData = data;
  particleIndex = index;
}

}  // namespace TUtils
