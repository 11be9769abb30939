// A unit sphere at the origin as a scene file's GeomStaticMesh plug-in
// (`slices` x `stacks` facets, whose corners lie on the sphere), for the
// render tests that need a curved lit surface.
#pragma once
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>

namespace TUtils {

inline std::string sphereMeshPlugin(const std::string& name, int slices = 32, int stacks = 16) {
  std::ostringstream v, f;
  for (int j = 0; j <= stacks; j++)
    for (int i = 0; i < slices; i++) {
      const double th = std::numbers::pi * j / stacks, ph = 2 * std::numbers::pi * i / slices;
      v << (v.tellp() > 0 ? ", " : "") << "[" << std::sin(th) * std::cos(ph) << ", " << std::cos(th) << ", "
        << std::sin(th) * std::sin(ph) << "]";
    }
  for (int j = 0; j < stacks; j++)
    for (int i = 0; i < slices; i++) {
      const int a = j * slices + i, b = j * slices + (i + 1) % slices, c = a + slices, d = b + slices;
      f << (f.tellp() > 0 ? ", " : "") << a << ", " << b << ", " << d << ", " << a << ", " << d << ", " << c;
    }
  return R"({"type": "GeomStaticMesh", "name": ")" + name + R"(", "params": {"vertices": [)" + v.str() +
         "], \"faces\": [" + f.str() + "]}}";
}

}  // namespace TUtils
