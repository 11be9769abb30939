#include "platform/core/TeskIrradianceMap.h"

#include "platform/core/IrradianceMapFile.h"
#include "platform/core/IrradianceSampleTree.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace TUtils {

IrradianceMapOwner::~IrradianceMapOwner() = default;

Color unpackSharedExponent(const uint8_t rgbe[4]) {
  if (rgbe[3] == 0) return Color(0.0f);
  // byte = c * 128 / 2^e
  const float k = std::ldexp(1.0f, int(rgbe[3]) - 128 - 7);
  return Color(rgbe[0] * k, rgbe[1] * k, rgbe[2] * k);
}

Color IrradianceSampler::estimateSample(TeskContext& rc, IrradianceMapSample* record) {
  IrradianceSampleRecord packed;
  Color value;
  estimate(value, rc, packed);
  if (record) std::memcpy(record->rgbe, packed.rgbe, sizeof packed.rgbe);
  return value;
}

// A sample the pre-pass took, with where in the pre-pass image and when in
// its thread's order it was taken (the merge's key).
struct PendingSample {
  double imageY, imageX;
  uint64_t order;
  IrradianceMapSample sample;
};

// What a look-up during the pre-pass writes to: one per render thread,
// each on cache lines of its own.
struct alignas(64) ThreadSamples {
  std::vector<PendingSample> pending;
};

struct DefaultIrradianceMap::Store {
  std::vector<ThreadSamples> threads;
  ThreadSamples spare;  // of threads past `threads`, under the lock
  std::mutex spareLock;
  std::vector<IrradianceMapSample> samples;  // the merged (or loaded) samples, in pixel (or file) order
  IrradianceSampleTree tree;
  std::string lastError;
  ProgressCallback* log = nullptr;
};

DefaultIrradianceMap::DefaultIrradianceMap() : store(std::make_unique<Store>()) {}

DefaultIrradianceMap::~DefaultIrradianceMap() = default;

int DefaultIrradianceMap::init(int n, const IrradianceMapParams& p, int f) {
  count = n;
  params = p;
  flag = f;
  // A thread count past the renderer's threads is no reason to reserve
  // stores for it: those threads share the spare one.
  store->threads.assign(size_t(std::clamp(n, 1, 1024)), ThreadSamples());
  return 1;
}

void DefaultIrradianceMap::beginPrepass() {
  prepass = true;
  stored = true;
  if (store->threads.empty()) store->threads.resize(1);
}

namespace {

// The look-up of a stored map outside the pre-pass: the distance-weighted
// mean of the samples within `radius` of the context's point.
bool interpolateSamples(const IrradianceSampleTree& tree, const TeskContext& rc, float radius, Color& out) {
  const Vector& P = rc.rayresult.wpoint;
  const float p[3] = {P.x, P.y, P.z};
  // A sample this close (relative to the radius) is at the point.
  const float atPoint2 = (radius * 1e-6f) * (radius * 1e-6f);
  const Color* exact = nullptr;
  float exactD2 = 0;
  Color sum(0.0f);
  double weights = 0;
  tree.query(p, radius, [&](const Color& c, float d2) {
    if (d2 <= atPoint2) {
      if (!exact || d2 < exactD2) exact = &c, exactD2 = d2;
      return;
    }
    const float d = std::sqrt(d2);
    const float t = (radius - d) / (radius * d);
    const float w = t * t;
    if (!(w > 0)) return;  // on the radius: no weight
    sum += c * w;
    weights += w;
  });
  if (exact) {
    out = *exact;
    return true;
  }
  if (!(weights > 0)) return false;
  out = sum * float(1.0 / weights);
  return true;
}

}  // namespace

Color DefaultIrradianceMap::interpolate(TeskContext& rc, IrradianceSampler& sampler, float, const Color&) {
  if (prepass && (rc.rayDepth > 0 || (rc.rayFlags & rayFlagShadow))) {
    // A deeper hit of a pre-pass path (a bounce off another surface) or a
    // surface a shadow ray passes is no place the camera sees: it is lit,
    // not sampled.
    return sampler.estimateSample(rc, nullptr);
  }
  if (prepass) {
    PendingSample p;
    p.imageY = rc.imageY;
    p.imageX = rc.imageX;
    const Vector& P = rc.rayresult.wpoint;
    const Vector& N = rc.rayresult.normal;
    p.sample.position[0] = P.x, p.sample.position[1] = P.y, p.sample.position[2] = P.z;
    p.sample.normal[0] = N.x, p.sample.normal[1] = N.y, p.sample.normal[2] = N.z;
    p.sample.radius = sampler.getLookupRadius();
    sampler.estimateSample(rc, &p.sample);
    const Color packed = unpackSharedExponent(p.sample.rgbe);
    const int t = rc.threadIndex;
    if (t >= 0 && size_t(t) < store->threads.size()) {
      std::vector<PendingSample>& own = store->threads[size_t(t)].pending;
      p.order = own.size();
      own.push_back(p);
    } else {
      std::lock_guard<std::mutex> guard(store->spareLock);
      p.order = store->spare.pending.size();
      store->spare.pending.push_back(p);
    }
    return packed;
  }
  if (!stored) {
    // Neither filled nor loaded: a glossy map, whose estimate shows packed.
    IrradianceSampleRecord record;
    Color estimate;
    sampler.estimate(estimate, rc, record);
    return unpackSharedExponent(record.rgbe);
  }
  const float radius = sampler.getLookupRadius();
  Color c;
  if (radius > 0 && std::isfinite(radius) && interpolateSamples(store->tree, rc, radius, c)) return c;
  return sampler.estimateSample(rc, nullptr);
}

void DefaultIrradianceMap::finish(int) {
  if (!prepass) return;
  prepass = false;
  std::vector<PendingSample> all;
  size_t n = store->spare.pending.size();
  for (const ThreadSamples& t : store->threads) n += t.pending.size();
  all.reserve(n);
  for (ThreadSamples& t : store->threads) {
    all.insert(all.end(), t.pending.begin(), t.pending.end());
    std::vector<PendingSample>().swap(t.pending);
  }
  all.insert(all.end(), store->spare.pending.begin(), store->spare.pending.end());
  std::vector<PendingSample>().swap(store->spare.pending);
  // Pixel order: a pre-pass pixel is traced by one thread, so its samples
  // keep that thread's order; the spare store's threads are ordered too.
  std::stable_sort(all.begin(), all.end(), [](const PendingSample& a, const PendingSample& b) {
    if (a.imageY != b.imageY) return a.imageY < b.imageY;
    if (a.imageX != b.imageX) return a.imageX < b.imageX;
    return a.order < b.order;
  });
  // Loaded samples (a pre-pass over a loaded map) come first.
  std::vector<IrradianceMapSample> merged;
  merged.reserve(store->samples.size() + all.size());
  merged.insert(merged.end(), store->samples.begin(), store->samples.end());
  for (const PendingSample& p : all) merged.push_back(p.sample);
  store->tree.clear();
  store->samples.swap(merged);
  store->tree.build(store->samples);
}

int DefaultIrradianceMap::enumerate(EnumIrradianceSamplesCallback* callback) {
  const int n = int(std::min<size_t>(store->samples.size(), size_t(INT32_MAX)));
  if (!callback) return n;
  for (int i = 0; i < n; i++)
    if (!callback->addSample(&store->samples[size_t(i)])) break;
  return n;
}

namespace {

// One line of the map's file operations: to the log, else standard error.
void mapLine(ProgressCallback* log, const char* format, const char* name, const std::string& why) {
  if (log) log->warning(format, name, why.c_str());
  else {
    std::fprintf(stderr, format, name, why.c_str());
    std::fflush(stderr);
  }
}

}  // namespace

int DefaultIrradianceMap::save(const char* name, int) {
  store->lastError.clear();
  if (!writeIrradianceMapFile(name, store->samples, store->lastError)) {
    mapLine(store->log, "Irradiance map: cannot write \"%s\": %s\n", name ? name : "", store->lastError);
    return 1;
  }
  return 0;
}

int DefaultIrradianceMap::load(const char* name, int, float) {
  store->lastError.clear();
  store->tree.clear();
  store->samples.clear();
  // A loaded map is a stored map, also when the file is refused (then
  // empty); what a pre-pass took so far goes with the old samples.
  prepass = false;
  stored = true;
  for (ThreadSamples& t : store->threads) std::vector<PendingSample>().swap(t.pending);
  std::vector<PendingSample>().swap(store->spare.pending);
  std::vector<IrradianceMapSample> samples;
  if (!readIrradianceMapFile(name, samples, store->lastError)) {
    mapLine(store->log, "Irradiance map: the file \"%s\" is refused: %s\n", name ? name : "", store->lastError);
    return 1;
  }
  store->samples.swap(samples);
  store->tree.build(store->samples);
  return 0;
}

const std::string& DefaultIrradianceMap::lastError() const { return store->lastError; }

void DefaultIrradianceMap::setLog(ProgressCallback* log) { store->log = log; }

DefaultIrradianceMap* newDefaultIrradianceMap() { return new DefaultIrradianceMap; }

void deleteDefaultIrradianceMap(GlossyInterpolationMap* map) { delete map; }

}  // namespace TUtils
