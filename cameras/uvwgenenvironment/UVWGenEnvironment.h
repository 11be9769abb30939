// UVWGenEnvironment: texture coordinates from the direction of the ray
// being shaded, for environment, background and reflection maps: angular,
// cubic (vertical cross), three spherical forms, mirror ball, cylindrical,
// shrink-wrap, and the screen mapping (the sample's image position). A
// generator of its own: its direction matrix, result transform, wrap and
// crop, without the common base's cache, motion samples or coverage. Its
// real-time description is in UVWGenEnvironmentRT.cpp.
//
// Fields (bound to the parameters of the same name):
//   uvw_matrix      turns the ray direction before the mapping
//   uvw_transform   applied to the mapped (u, v, 0)
//   mapping_type    the mapping keyword
//   mappingIndex    its EnvironmentMappingIndex for the frame (-1: unknown)
//   wrap_u/v/w      0 none, 1 wrap, 2 mirror tile
//   crop_u/v/w      non-zero: a coordinate outside [0, 1] is not valid
//   duvw_scale      scales the footprint and the screen transform
// Threads: the three uvw operations run on every render thread at once and
// read only fields fixed for the frame; frameBegin and writeRTSource run on
// one thread while nothing shades.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/base/CharString.h"
#include "platform/core/TeskTexture.h"
#include "textures/framework/TeskUVWGen.h"

namespace TUtils {

class UVWGenEnvironment : public TeskUVWGen, public RTTexInterface {
public:
  explicit UVWGenEnvironment(TeskPluginDesc* desc) : TeskUVWGen(desc) {}
  static void declareParams(ParamBlock<UVWGenEnvironment> p);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  void frameBegin(TeskRenderer* renderer) override;
  Vector getUVW(TeskContext& rc, bool* valid) override;
  Vector getUVWFootprint(TeskContext& rc, bool* valid) override;
  Transform getUVWTransform(TeskContext& rc, bool* valid) override;
  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData* data) override;

  Matrix uvw_matrix = Matrix::identity();
  TraceTransform uvw_transform{Matrix::identity(), TracePoint()};
  CharString mapping_type;
  int mappingIndex = -1;
  int wrap_u = 0, wrap_v = 0, wrap_w = 0;
  int crop_u = 0, crop_v = 0, crop_w = 0;
  float duvw_scale = 1;

private:
  // The mapped (u, v, 0) of a direction, v = 1 - t.
  Vector mapped(const Vector& direction) const;
  // The image size of the frame (at least one pixel each way).
  void imageSize(const TeskContext& rc, double& width, double& height) const;
};

}  // namespace TUtils
