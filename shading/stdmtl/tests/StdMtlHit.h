// A hit on the loaded standard material for tests: the material set up by
// the test, a stand-in context at the origin with normal +z aimed by the
// test, and the BSDF newBSDF gives for it (given back at the end).
#pragma once
#include "platform/core/TeskVolume.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "shading/stdmtl/tests/LoadedMaterial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <variant>
#include <vector>

namespace TUtils::StdMtlTest {

inline constexpr double pi = 3.14159265358979323846;

inline void expectColor(const Color& c, const Color& e, double tol = 1e-6) {
  EXPECT_NEAR(c.r, e.r, tol);
  EXPECT_NEAR(c.g, e.g, tol);
  EXPECT_NEAR(c.b, e.b, tol);
}

// A direction arriving at the +z surface at `degrees` from the normal, from
// the front (or from behind when `fromBack`).
inline Vector incoming(double degrees, bool fromBack = false) {
  const double t = degrees * pi / 180;
  return Vector(float(std::sin(t)), 0, float(fromBack ? std::cos(t) : -std::cos(t)));
}

// The unpolarised reflectance of a dielectric of index n (from index 1), by Snell's law.
inline double textbookFresnel(double degrees, double n) {
  const double ci = std::cos(degrees * pi / 180), si = std::sin(degrees * pi / 180);
  const double ct = std::sqrt(1 - si * si / (n * n));
  const double rs = (ci - n * ct) / (ci + n * ct), rp = (n * ci - ct) / (n * ci + ct);
  return (rs * rs + rp * rp) / 2;
}

struct IorVolume : TeskVolume {
  explicit IorVolume(float n) : n(n) {}
  float getIOR(const TeskContext&) override { return n; }
  float n;
};

// One hit: the material set up by `given`, a context `rc` set up by `aim`,
// the BSDF's side `side` asked for.
struct Hit {
  LoadedMaterial m;
  ShadingTestContext rc;
  BSDFSampler* bsdf = nullptr;
  DRR_BRDFSampler* record = nullptr;

  Hit(const std::function<void(LoadedMaterial&)>& given, const std::function<void(ShadingTestContext&)>& aim,
      int flags = 0) {
    if (!m.ok()) return;
    given(m);
    m.frame();
    aim(rc);
    bsdf = m.bsdfs->newBSDF(rc, flags, nullptr);
    record = bsdf ? static_cast<DRR_BRDFSampler*>(bsdf) : nullptr;
  }
  ~Hit() {
    if (bsdf) m.bsdfs->deleteBSDF(rc, bsdf, nullptr);
  }
  BRDFSampler* side(BSDFSide s) { return bsdf->getBRDF(s); }
};

// A render-channel writer that records every write in order (a colour or a
// float), every scaling by colour and every merge of another writer, and
// lends the reflection-alpha channel's colour buffer.
struct RecordingChannels : RenderChannelWriter {
  using Value = std::variant<Color, float>;
  void writeChannel(int channel, const Color& value) override { writes.emplace_back(channel, value); }
  void writeChannelFloat(int channel, float value) override { writes.emplace_back(channel, value); }
  Color* getColorBuffer(int channel) override { return channel == channelReflectionAlpha ? &reflectionAlpha : nullptr; }
  void scaleColor(const Color& x) override { scaled.push_back(x); }
  void merge(const RenderChannelWriter& other, const Color& weight) override { merged.emplace_back(&other, weight); }
  std::vector<int> ids() const {
    std::vector<int> out;
    for (const auto& w : writes) out.push_back(w.first);
    return out;
  }
  // The first value written to a channel, or null.
  const Value* find(int id) const {
    for (const auto& w : writes)
      if (w.first == id) return &w.second;
    return nullptr;
  }
  Color color(size_t i) const { return std::get<Color>(writes[i].second); }
  std::vector<std::pair<int, Value>> writes;
  std::vector<Color> scaled;
  std::vector<std::pair<const RenderChannelWriter*, Color>> merged;
  Color reflectionAlpha{-1, -1, -1};
};

inline void none(LoadedMaterial&) {}
inline void front(ShadingTestContext& rc) { rc.lookAlong(Vector(0, 0, -1)); }

}  // namespace TUtils::StdMtlTest
