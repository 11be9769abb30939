// The base of every render instance a geometry plug-in makes for a scene
// node. It keeps what the core says about the node (material, BSDF provider,
// identifiers, light list, placement, user attributes, primary visibility),
// prepares per frame the node's transform at every motion sample with its
// inverse and normal matrix, and registers with the core's registry for the
// frame. Shade data and shade instances of its hits read the public fields.
//
// compileGeometry, clearGeometry, updateMaterial and destruction must not
// overlap each other or shading; during shading the fields are only read.
// A sample transform that cannot be inverted (a node scaled to zero) sets
// `singular`: its inverse and relative transforms are zero, nothing is NaN,
// and derived instances build no geometry for the frame.
#pragma once
#include "framework/GeomParticleDataInterface.h"
#include "framework/base/Matrix.h"
#include "framework/StringHashMap.h"
#include "platform/core/TeskStaticGeometry.h"

namespace TUtils {

class TeskInstanceRegistry;

// The cofactor matrix of m: columns c1 x c2, c2 x c0, c0 x c1 (each product
// formed in double precision). The inverse transposed, times the determinant.
Matrix cofactorMatrix(const Matrix& m);
// p transformed by t, in double precision.
TracePoint transformPoint(const TraceTransform& t, const TracePoint& p);
// Narrows the offset to floats.
inline Transform toTransform(const TraceTransform& t) {
  return Transform(t.m, t.offs.toVector());
}

class BaseInstance : public TeskStaticGeometry, public GeomParticleDataInterface {
public:
  BaseInstance(PluginBase* plugin, MaterialInterface* material, BSDFInterface* bsdf, int instanceID,
               PluginBase* registry, LightListInterface* lightList, const TraceTransform& transform, int objectID,
               const char* userAttributes, int primaryVisibility);
  ~BaseInstance() override;

  PluginInterface* getInterface(PluginInterfaceId id) override;
  void compileGeometry(TeskRenderer* renderer, const TraceTransform* transforms, const double* times,
                       int count) override;
  int clearGeometry() override;
  void updateMaterial(MaterialInterface* material, BSDFInterface* bsdf, int instanceID, void* record,
                      LightListInterface* lightList, int objectID) override;

  // The particle-data part.
  PluginBase* getPlugin() override { return static_cast<TeskStaticGeometry*>(this); }
  void setParticleData(const ParticleChannel* data, int index) override;
  const ParticleChannel* getParticleData() override { return particleData; }
  int getParticleIndex() override { return particleIndex; }

  MaterialInterface* material;
  int instanceID;
  int primaryVisibility;
  PluginBase* plugin;
  BSDFInterface* bsdf;
  TeskInstanceRegistry* registry;  // null when the core gave none (or an object that is no registry)
  void* registration = nullptr;
  LightListInterface* lightList;
  int objectID;
  UserAttributes userAttributes;
  const ParticleChannel* particleData = nullptr;
  int particleIndex = -1;
  // The ray server's shared geometry this instance is a placed copy of (the
  // core's instancing sets it before compileGeometry), -1 for its own
  // triangles. A generator that cannot place it adds its triangles.
  int sharedGeometry = -1;
  // sharedGeometry of the instance the core compiles into shared geometry
  // itself: it adds to no other ray server.
  static constexpr int sharedSource = -2;
  TraceTransform transform;
  Matrix normalMatrix;
  int sampleCount = 0;
  double* sampleTimes = nullptr;
  TraceTransform* sampleTransforms = nullptr;
  TraceTransform* inverseTransforms = nullptr;
  TraceTransform* relativeTransforms = nullptr;
  Matrix* normalMatrices = nullptr;
  int flipped = 0;
  int singular = 0;

private:
  void freeSampleArrays();
};

}  // namespace TUtils
