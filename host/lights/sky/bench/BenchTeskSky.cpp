// bench_tesksky: the host sky's evaluation (EvalColor on the renderer's
// shade context: the view taken to the world, the horizon lift and
// evalSkyColor), loaded through the host's loader and updated on a manual
// sun, beside the renderer's own _SkyData::evalDir of the same record on
// the same directions (the yardstick), for each sky model. One thread;
// each figure beside its yardstick, as a ratio.
#include "host/lights/sky/TeskSky.h"
#include "lights/skymodel/SkyData.h"
#include "platform/core/TeskContext.h"
#include "platform/host/HostPluginManager.h"
#include "platform/host/HostScene.h"
#include "platform/host/trender/TeskShadeContext.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::vector<TUtils::Vector> directions(int n) {
  std::vector<TUtils::Vector> dirs;
  const float golden = 3.14159265f * (3 - std::sqrt(5.0f));
  for (int i = 0; i < n; i++) {
    const float z = 1 - 2 * (i + 0.5f) / n, r = std::sqrt(1 - z * z);
    dirs.emplace_back(r * std::cos(golden * i), r * std::sin(golden * i), z);
  }
  return dirs;
}

}  // namespace

int main() {
  using clock = std::chrono::steady_clock;
  HostPluginManager manager;
  if (!manager.loadLibrary(std::string(TESK_HOST_PLUGIN_DIR) + "/tesksky2011.so", std::cerr)) return 1;
  const HostClass* cls = manager.registry().find("TeskSky");
  if (!cls) return 1;
  HostScene scene;
  auto* sky = static_cast<TeskSky*>(static_cast<Texmap*>(cls->desc->Create(FALSE)));
  const std::vector<TUtils::Vector> dirs = directions(4096);
  constexpr int rounds = 50;
  std::printf("bench_tesksky: %zu directions x %d rounds, one thread\n", dirs.size(), rounds);
  for (int model : {0, 1, 2}) {
    sky->pblock->SetValue(sky_manual_sun_node, 0, 1);
    sky->pblock->SetValue(sky_sky_model, 0, model);
    Interval valid = FOREVER;
    sky->Update(0, valid);
    TUtils::_SkyData* reference = nullptr;
    TUtils::ensureSkyData(reference, sky->params, 0);

    TUtils::TeskContext rc;
    rc.sampleProbability = 1e18f;
    double sum = 0;
    clock::time_point start = clock::now();
    for (int r = 0; r < rounds; r++)
      for (const TUtils::Vector& d : dirs) {
        rc.rayDir = d;
        TUtils::TeskShadeContext sc(rc, nullptr, 0);
        sum += sky->EvalColor(sc).g;
      }
    const double host = seconds(start);
    start = clock::now();
    for (int r = 0; r < rounds; r++)
      for (const TUtils::Vector& d : dirs) {
        TUtils::Vector up = d;
        if (up.z < 0.001f) up.z = 0.001f;
        sum += reference->evalDir(TUtils::normalize(up), 1e18f, 0).g;
      }
    const double yard = seconds(start);
    const double calls = double(dirs.size()) * rounds;
    std::printf("  model %d: TeskSky EvalColor %.1f ns, _SkyData::evalDir %.1f ns, ratio %.2f (checksum %.3g)\n", model,
                1e9 * host / calls, 1e9 * yard / calls, host / yard, sum);
    TUtils::deleteSunLightData(reference);
  }
  sky->DeleteMe();
  return 0;
}
