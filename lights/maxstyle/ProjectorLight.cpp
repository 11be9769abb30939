/*
 * Lets a point light serve as the UVW generator of its own projector map. Requests for coordinates
 * arrive at getUVW or getUVWTransform, and both defer to the concrete light's
 * getProjectorTransform. The offset of that transform is the coordinate and its matrix holds the
 * gradients.
 */
#include "lights/maxstyle/ProjectorLight.h"

#include "platform/core/TeskContext.h"

namespace TUtils {

void ProjectorLight::registerProjectorLightParams(ParamBlock<ProjectorLight> p) {
  PhotoPointLight::declarePointLightParams(p, 0);
  p.Texture("projector_map").bind(&ProjectorLight::projector_map);
}

PluginInterface* ProjectorLight::getInterface(PluginInterfaceId id) {
  if (id == EXT_TESK_PLUGIN) return static_cast<TeskPluginInterface*>(this);
  if (id == EXT_UVWGEN) return static_cast<UVWGenInterface*>(this);
  if (id == EXT_LIGHT) return static_cast<LightInterface*>(this);
  return TeskPlugin::getInterface(id);
}

Vector ProjectorLight::getUVW(TeskContext& rc, bool* valid) {
  bool ok = true;
  Transform t;
  getProjectorTransform(rc, ok, t);
  // The flag is optional: a null pointer skips it.
  if (valid) *valid = ok;
  return t.offs;
}

Vector ProjectorLight::getUVWFootprint(TeskContext&, bool* valid) {
  if (valid) *valid = true;
  return Vector(0, 0, 0);
}

Transform ProjectorLight::getUVWTransform(TeskContext& rc, bool* valid) {
  bool ok = true;
  Transform t;
  getProjectorTransform(rc, ok, t);
  if (valid) *valid = ok;
  return t;
}

Color ProjectorLight::projectorColor(TeskContext& rc) const {
  return projector_map ? projector_map->getTexColor(rc).color : Color(1.0f);
}

// Chain rule: a local point is inverseRotation * world + offset, so the translation drops out of
// the gradients and uvw passes through unchanged.
Transform projectorToWorld(const Matrix& J, const Matrix& inverseRotation, const Vector& uvw) {
  return Transform(J * inverseRotation, uvw);
}

}  // namespace TUtils
