#include "shading/brdflib/DirtSampler.h"

#include "framework/DefaultTeskShadeData.h"
#include "framework/base/MathConstants.h"
#include "framework/TeskShadeData.h"
#include "platform/core/TeskContext.h"
#include "shading/brdflib/LobeFrame.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

DefaultTeskShadeData* defaultPart(const TeskHitResult& hit) {
  if (!hit.shadeData) return nullptr;
  return static_cast<DefaultTeskShadeData*>(hit.shadeData->getInterface(EXT_DEFAULT_SHADE_DATA));
}

// Two hits lie on the same object when they name the same render instance
// (shade data may be built per hit, so its address says nothing).
bool sameObject(const TeskHitResult& a, const TeskHitResult& b) {
  DefaultTeskShadeData* pa = defaultPart(a);
  DefaultTeskShadeData* pb = defaultPart(b);
  if (pa && pb) return pa->getInstanceID() == pb->getInstanceID();
  return a.shadeData && a.shadeData == b.shadeData;
}

Vector reflect(const Vector& d, const Vector& n) { return d - n * float(2 * dotd(n, d)); }

}  // namespace

bool ObjectIDList::contains(int id) const {
  if (ids.empty()) return false;
  const bool found = std::binary_search(ids.begin(), ids.end(), id);
  return invert ? !found : found;
}

DirtSampler::DirtSampler(const ObjectIDList* receivers, const ObjectIDList* occluders, int occluderMode)
    : receivers(receivers), occluders(occluders), occluderMode(occluderMode) {
  if (!occluders || occluders->ids.empty()) this->occluderMode = 0;
}

void DirtSampler::init(const TeskContext& rc, const Vector& n, float radius, float spread, int sameObjectOnly,
                       float falloff, float sideSign, int transparency, const Vector& point,
                       const Color& occludedColor, const Color& unoccludedColor, bool multipleHits, int ignoreSelf,
                       int mode, int environment) {
  this->radius = radius;
  this->spread = spread;
  this->sameObjectOnly = sameObjectOnly;
  this->falloff = falloff;
  this->sideSign = sideSign;
  this->transparency = transparency;
  this->occludedColor = occludedColor;
  this->unoccludedColor = unoccludedColor;
  this->multipleHits = multipleHits;
  this->ignoreSelf = ignoreSelf;
  this->mode = mode;
  this->environment = environment;
  const LobeFrame frame(mode == 1 ? reflect(rc.rayDir, n) : n);
  uAxis = frame.u;
  vAxis = frame.v;
  wAxis = frame.w;
  startPoint = point + wAxis * float(rc.getOptions().rayOffset);
  occlusionSum = 0;
}

// The lists name nodes: a hit belongs to a node by the node identifier its
// shade data reports (the instance id), which is what a node plug-in answers
// for itself; the object id is a user's label that many nodes may share.
float DirtSampler::occlusionWeight(const TeskHitResult& self, const TeskHitResult& hit, double distance) const {
  if (sameObjectOnly) {
    if (!sameObject(self, hit)) return 0;
  } else {
    DefaultTeskShadeData* hitPart = defaultPart(hit);
    if (!hitPart) return 0;
    const int inOccluders = occluders && occluders->contains(hitPart->getInstanceID()) ? 1 : 0;
    if (inOccluders != occluderMode) return 0;
    if (ignoreSelf && sameObject(self, hit)) return 0;
    DefaultTeskShadeData* selfPart = defaultPart(self);
    if (!selfPart) return 0;
    if (receivers && receivers->contains(selfPart->getInstanceID())) return 0;
  }
  if (falloff > 1e-6f) return std::pow(std::max(0.0f, 1 - float(distance / radius)), falloff);
  return 1;
}

Color DirtSampler::sample(TeskContext& rc, TeskContext& probe, float u, float& weight) {
  const float phi = twoPi * probe.getDMCParam(1);
  auto lobe = [&](float c) {
    const float s = std::sqrt(std::max(0.0f, 1 - c * c));
    const Vector d = uAxis * (std::cos(phi) * s) + vAxis * (std::sin(phi) * s) + wAxis * c;
    const float len = d.length();
    return len < 1e-6f ? d : d / len;
  };
  const Vector& D = rc.rayDir;
  Vector d;
  if (mode >= 1 && mode <= 3 && spread < 0) {
    d = reflect(D, rc.rayresult.normal);
  } else if (mode == 0 || mode == 1) {
    d = lobe(std::pow(u, 1 / (spread + 1)));
  } else if (mode == 2) {
    d = reflect(D, lobe(std::pow(u, 1 / (spread + 1))));
  } else if (mode == 3) {
    const float c = std::sqrt(1 / (1 + std::max(0.0f, -std::log(1 - u)) / (spread + 1)));
    d = reflect(D, lobe(c));
  }
  if (dotd(rc.rayresult.gnormal, d) * sideSign < 0) {
    weight = 0;
    return Color(0.0f);
  }

  probe.setRayDirection(d);
  probe.rayOrigin = TracePoint(startPoint);
  probe.skipTag = rc.rayresult.surfaceTag;
  probe.rayMin = 0;
  probe.rayMax = radius;

  const ShadingOptions& options = rc.getOptions();
  const int rounds = multipleHits ? options.transparencyLevels : 1;
  float t = 1, s = 0;
  double e = 0;
  for (int i = 0; i < rounds; i++) {
    if (!probe.findNearestHit()) break;
    const double distance = probe.rayresult.distance;
    if (multipleHits && std::fabs(distance - probe.rayMin) <= 1e-6) {
      // A hit at the start of the ray: nudge past it, further each time.
      e = 2 * e + 1e-6;
      probe.rayMin += e;
      continue;
    }
    float m = 0;
    if (transparency) {
      if (distance >= radius) break;
      if (probe.hitHasMaterial()) {
        probe.mtlresult.clear();
        if (probe.channels) probe.channels->reset(1);
        probe.shadeHit();
        m = probe.mtlresult.transparency.intensity();
      }
    }
    const float f = occlusionWeight(rc.rayresult, probe.rayresult, distance);
    s += (1 - m) * t * f;
    t *= m;
    if (t < 1e-6f) break;
    if (multipleHits) {
      // Distances stay measured from the start point, so that the fall-off
      // of every hit along the probe is taken from the shading point.
      probe.skipTag = probe.rayresult.surfaceTag;
      probe.rayMin = distance;
      e = 0;
    }
  }
  occlusionSum += s;

  Color E(1.0f);
  if (environment && !(s > 0.999999f)) {
    probe.rayValue = probe.newRayValue();
    E = probe.getEnvironment();
  }
  return occludedColor * s + unoccludedColor * E * (1 - s);
}

}  // namespace TUtils
