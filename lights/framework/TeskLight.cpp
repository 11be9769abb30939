/*
 * Holds what lights of different kinds share: answering interface ids, naming a light in messages,
 * rejecting singular transforms, choosing flags for GI rays, building a frame around a direction,
 * and making and freeing real-time records. The helpers keep no state between calls. Record memory
 * is plain malloc memory, so it must go back through deleteRTLightData and not through delete.
 */
#include "lights/framework/TeskLight.h"

#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>


namespace TUtils {

PluginInterface* TeskLight::getInterface(PluginInterfaceId id) {
  // The casts matter: with several base classes each part has its own address inside the object,
  // and the caller needs that of the part it asked for.
  if (id == EXT_LIGHT) return static_cast<LightInterface*>(this);
  if (id == EXT_TESK_PLUGIN) return static_cast<TeskPluginInterface*>(this);
  return PluginBase::getInterface(id);
}

const char* TeskLight::lightName() {
  const char* n = getPluginName();
  // Falls back from the instance name to the plug-in description's name, then to a fixed word, so
  // the result is never an empty instance name.
  return n && n[0] ? n : desc ? desc->getName() : "light";
}

bool TeskLight::checkInvertible(const Matrix& m, TeskRenderer* r) {
  Matrix inverse;
  if (m.tryInverse(inverse)) return true;
  // The warning is skipped without a renderer or a progress callback; the answer is false all the
  // same.
  if (ProgressCallback* log = r ? r->getSequenceData().progress : nullptr)
    log->warning("Light \"%s\": its transform is singular (scaled to zero); the light is off for this frame\n",
                 lightName());
  return false;
}

int lightFlagsForRay(const TeskContext& rc, TeskRenderer* renderer, int flags) {
  if (!(rc.rayFlags & rayFlagGI) || !renderer) return flags;
  const TeskSequenceData& sdata = renderer->getSequenceData();
  // On a GI ray the specular bit survives only with reflectCaustics on and caustics.on off; the
  // other three combinations clear it.
  if (!sdata.gi.reflectCaustics || sdata.caustics.on) flags &= ~lightFlagSpecular;
  return flags;
}

LightFrame LightFrame::around(const Vector& w) {
  LightFrame f;
  f.w = w;
  Vector u = crossf(w, Vector(0.643782f, 0.98432f, 0.324632f));
  // A w parallel to the first vector gives a cross product near zero, which can't be normalised;
  // the second vector points elsewhere. For w = (0, 0, 1) the first one serves: u is about
  // (-0.837, 0.547, 0) and v = w x u is (-0.547, -0.837, 0).
  if (dotf(u, u) < 1e-12f) u = crossf(w, Vector(0.432902f, 0.43223f, 0.908953f));
  f.u = normalize(u);
  f.v = normalize(crossf(w, f.u));
  return f;
}

RTLightData* newRTLightData(int kind, int bytes) {
  auto* record = static_cast<RTLightData*>(std::malloc(sizeof(RTLightData)));
  // malloc(0) may return null, which would look like a failure below, so at least one byte is
  // requested; size still records the caller's number.
  void* data = std::malloc(size_t(bytes > 0 ? bytes : 1));
  if (!record || !data) {
    // Either block may have succeeded alone; free ignores the null one, so nothing leaks before
    // the throw.
    std::free(record);
    std::free(data);
    throw std::bad_alloc();
  }
  record->kind = kind;
  record->data = data;
  record->size = bytes;
  return record;
}

RTLightData* newDirectionalRTLightData(const Color& color, float shadowBias, int n, float diffuseContribution,
                                       float specularContribution, const Vector& direction, const TraceTransform* axes) {
  // One direction makes 12 words, three motion samples make 18, with sample s starting at word 9 +
  // 3 * s.
  const int words = 9 + 3 * std::max(n, 1);
  RTLightData* record = newRTLightData(1, words * int(sizeof(float)));
  float* w = static_cast<float*>(record->data);
  const int kind = 1;
  // Word 0 holds the integer's bits, copied unconverted, whereas n in word 6 is stored as a float
  // value. A reader must treat the two differently.
  std::memcpy(w, &kind, 4);
  const float head[8] = {color.r, color.g, color.b, 1.0f, shadowBias, float(n), diffuseContribution,
                         specularContribution};
  std::memcpy(w + 1, head, sizeof(head));
  if (n < 2 || !axes) {
    w[9] = direction.x;
    w[10] = direction.y;
    w[11] = direction.z;
  } else {
    for (int s = 0; s < n; s++)
      for (int k = 0; k < 3; k++) w[9 + 3 * s + k] = axes[s].m.f[2][k];
  }
  return record;
}

void deleteRTLightData(RTLightData* record) {
  if (!record) return;
  // The data block goes first, because its pointer is kept in the record.
  std::free(record->data);
  std::free(record);
}

}  // namespace TUtils
