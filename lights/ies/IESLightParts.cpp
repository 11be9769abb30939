// The IES light's photons, culling cone and real-time record.
#include "lights/ies/IESLight.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace TUtils {

namespace {

constexpr int rtKindIES = 5;
// The motion samples start at this word; getRTLightData fills the words before it one by one.
constexpr int rtHeaderWords = 16;
constexpr int rtWordsPerSample = 21;  // inverse and forward 3x3, position

// Stores the integer's bits in a float slot, so a reader must copy them back and not convert the
// value.
void putInt(float* w, int value) { std::memcpy(w, &value, sizeof(int)); }

// Writes the vectors m.f[c] one after another, so m.f[1][0] lands in w[3].
void putMatrix(float* w, const Matrix& m) {
  for (int c = 0; c < 3; c++)
    for (int r = 0; r < 3; r++) w[3 * c + r] = m.f[c][r];
}

void putPoint(float* w, const TracePoint& p) {
  w[0] = float(p.x);
  w[1] = float(p.y);
  w[2] = float(p.z);
}

}  // namespace

// Lays out the header, n inverse matrices, n forward matrices, n positions, then the profile. For
// n = 3 these start at words 16, 43, 70 and 79.
RTLightData* IESLight::getRTLightData() {
  const int n = motionSamples < 1 ? 1 : motionSamples;
  const int offset = rtWordsPerSample * n + rtHeaderWords;
  auto* record = static_cast<RTLightData*>(std::malloc(sizeof(RTLightData)));
  if (!record) throw std::bad_alloc();
  float* w = nullptr;
  int bytes = 0;
  // Provides the whole buffer and its size, with the profile's part from word offset on; the words
  // before it are filled below.
  profile.writeRealtimeData(w, bytes, offset);
  putInt(w + 0, rtKindIES);
  w[1] = intensityFloor;
  w[2] = intensityScale;
  putInt(w + 3, offset);
  w[4] = color.r;
  w[5] = color.g;
  w[6] = color.b;
  w[7] = shadowBias;
  w[8] = use_global_light_level ? 1.0f : 0.0f;
  w[9] = metersScale;
  w[10] = float(n);
  w[11] = float(rtHeaderWords);
  w[12] = affectDiffuse ? 1.0f : 0.0f;
  w[13] = affectSpecular ? 1.0f : 0.0f;
  w[14] = diffuse_contribution;
  w[15] = specular_contribution;
  // Unless all three lists hold n entries, each slot repeats the frame's single transform.
  const bool perSample = n > 1 && transforms.count() >= n && itransforms.count() >= n && positions.count() >= n;
  for (int s = 0; s < n; s++) {
    putMatrix(w + rtHeaderWords + 9 * s, perSample ? itransforms[s].m : itransform.m);
    putMatrix(w + rtHeaderWords + 9 * n + 9 * s, perSample ? transforms[s].m : transform.m);
    putPoint(w + rtHeaderWords + 18 * n + 3 * s, perSample ? positions[s] : transform.offs);
  }
  record->kind = rtKindIES;
  record->data = w;
  record->size = bytes;
  return record;
}

// The two blocks come from different allocators, so each needs its own release.
void IESLight::freeRTLightData(RTLightData* record) {
  if (!record) return;
  operator delete(record->data);
  std::free(record);
}

}  // namespace TUtils
