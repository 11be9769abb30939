// What the Hair Farm bridge's tests share: fake grooms with known strands,
// widths and channels, a bare host material, and a progress object that
// keeps the lines the render's log gets.
#pragma once
#include "platform/core/ProgressCallback.h"
#include "platform/host/outside/hairfarm/FakeHairFarm.h"
#include "platform/host/sdk/Mtl.h"

#include <mutex>
#include <string>
#include <vector>

// A host material that shades nothing.
class BareMtl : public Mtl {
public:
  void Shade(ShadeContext&) override {}
  ::Color GetAmbient(int, BOOL) override { return {}; }
  ::Color GetDiffuse(int, BOOL) override { return {}; }
  ::Color GetSpecular(int, BOOL) override { return {}; }
  float GetShininess(int, BOOL) override { return 0; }
  float GetShinStr(int, BOOL) override { return 0; }
  float GetXParency(int, BOOL) override { return 0; }
  void SetAmbient(::Color, TimeValue) override {}
  void SetDiffuse(::Color, TimeValue) override {}
  void SetSpecular(::Color, TimeValue) override {}
  void SetShininess(float, TimeValue) override {}
};

namespace TUtils {

// Hair object `h` with strands of the given vertex counts: strand s's
// vertex j at (10 h + s, j, 0), width 0.1 (j + 1); `channels` channels,
// channel c of strand s at (u, v) = (s + 0.25 c, 0.5 + c), its w at vertex
// j 0.1 j + c.
inline fakehf::HairObject hairObject(int h, const std::vector<int>& counts, int channels = 2) {
  fakehf::HairObject o;
  o.channels.resize(size_t(channels));
  for (size_t s = 0; s < counts.size(); s++) {
    std::vector<Point3> strand;
    std::vector<float> widths;
    for (int j = 0; j < counts[s]; j++) {
      strand.push_back(Point3(float(10 * h) + float(s), float(j), 0));
      widths.push_back(0.1f * float(j + 1));
    }
    o.strands.push_back(strand);
    o.widths.push_back(widths);
    for (int c = 0; c < channels; c++) {
      o.channels[size_t(c)].uv.push_back({float(s) + 0.25f * float(c), 0.5f + float(c)});
      std::vector<float> w;
      for (int j = 0; j < counts[s]; j++) w.push_back(0.1f * float(j) + float(c));
      o.channels[size_t(c)].w.push_back(w);
    }
  }
  return o;
}

// The warning and error lines of a render's log.
class LogLines : public ProgressCallback {
public:
  std::vector<std::string> lines;

protected:
  void writeLine(LineKind kind, int, const char* text) override {
    if (kind != lineWarning && kind != lineError) return;
    std::lock_guard<std::mutex> hold(lock);
    lines.push_back(text ? text : "");
  }

private:
  std::mutex lock;
};

}  // namespace TUtils
