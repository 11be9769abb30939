// The point light with a projector map: a colour texture that multiplies the
// light, looked up through a UVW generator that is the light itself. The
// light answers EXT_UVWGEN and projects the shading point into its own frame
// (getProjectorTransform, given by each light); a scene points the
// projector texture's UVW generator at the light plug-in.
//
// Threads: the UVW operations run on any render thread after frameBegin and
// only read the frame state.
#pragma once
#include "lights/framework/PhotoPointLight.h"
#include "platform/core/TeskTexture.h"

namespace TUtils {

class ProjectorLight : public PhotoPointLight, public UVWGenInterface {
public:
  explicit ProjectorLight(TeskPluginDesc* desc) : PhotoPointLight(desc, 0) {}
  // The point-light block, then projector_map.
  static void registerProjectorLightParams(ParamBlock<ProjectorLight> p);

  // EXT_TESK_PLUGIN, EXT_UVWGEN and EXT_LIGHT, then the plug-in base's list.
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  // The projection of the shading point: rows are the gradients of u, v and
  // w in world space, the offset is (u, v, w) there. Valid in every case.
  virtual void getProjectorTransform(TeskContext& rc, bool& valid, Transform& t) = 0;

  Vector getUVW(TeskContext& rc, bool* valid) override;
  Vector getUVWFootprint(TeskContext& rc, bool* valid) override;
  Transform getUVWTransform(TeskContext& rc, bool* valid) override;

  // The projector's colour at the shading point (white without a map; the
  // map's alpha is not used).
  Color projectorColor(TeskContext& rc) const;

  TextureInterface* projector_map = nullptr;
};

// A world-space projection from one in the light's frame: the rows of J are
// the gradients by the local coordinates, carried to world space through
// the world-to-light rotation.
Transform projectorToWorld(const Matrix& J, const Matrix& inverseRotation, const Vector& uvw);

}  // namespace TUtils
