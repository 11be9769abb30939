#include "lights/framework/TeskLight.h"


namespace TUtils {

PluginInterface* TeskLight::getInterface(PluginInterfaceId id) {
  if (id == EXT_LIGHT) return static_cast<LightInterface*>(this);
  if (id == EXT_TESK_PLUGIN) return static_cast<TeskPluginInterface*>(this);
  return PluginBase::getInterface(id);
}

const char* TeskLight::lightName() {
  const char* n = getPluginName();
  return n && n[0] ? n : desc ? desc->getName() : "light";
}

LightFrame LightFrame::around(const Vector& w) {
  LightFrame f;
  f.w = w;
  Vector u = crossf(w, Vector(0.643782f, 0.98432f, 0.324632f));
  if (dotf(u, u) < 1e-12f) u = crossf(w, Vector(0.432902f, 0.43223f, 0.908953f));
  f.u = normalize(u);
  f.v = normalize(crossf(w, f.u));
  return f;
}

}  // namespace TUtils
