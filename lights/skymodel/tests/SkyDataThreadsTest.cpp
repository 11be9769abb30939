// Eight threads read one model at once; each gets what one thread alone gets.
#include "lights/skymodel/SkyData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace TUtils {
namespace {

TEST(SkyDataThreads, EightReadersAgreeWithOne) {
  SunSkyParams p;
  p.sunDir = normalize(Vector(0.3f, 0.4f, 0.6f));
  _SkyData sky;
  sky.init(p, 8);
  constexpr int n = 2000;
  std::vector<Vector> dirs(n);
  for (int i = 0; i < n; i++) {
    // The angle t runs from 0 to just under a quarter turn, so the list goes from the zenith
    // almost to the horizon; i = 1000 gives z = cos(0.785), about 0.707.
    const float t = 0.5f * float(i) / n * 3.14159f, f = float(i) * 2.39996f;
    dirs[i] = Vector(std::sin(t) * std::cos(f), std::sin(t) * std::sin(f), std::cos(t));
  }
  std::vector<Color> serial(n);
  for (int i = 0; i < n; i++) serial[i] = sky.evalDir(dirs[i], 1e18f, 0);
  std::vector<std::vector<Color>> got(8, std::vector<Color>(n));
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++)
    threads.emplace_back([&, t] {
      // Thread t starts 97 t entries in (thread 3 at 291) and wraps, so the threads ask for
      // different directions yet each covers the whole list. Each writes only got[t], so no lock
      // is needed.
      for (int i = 0; i < n; i++) got[t][i] = sky.evalDir(dirs[(i + 97 * t) % n], 1e18f, 0);
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; t++)
    for (int i = 0; i < n; i++) ASSERT_EQ(got[t][i], serial[(i + 97 * t) % n]) << t << " " << i;
}

}  // namespace
}  // namespace TUtils
