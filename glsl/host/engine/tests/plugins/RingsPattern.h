// The pattern of scenes/glsl/rings.frag written natively with GLM: the
// yardstick its GLSL run through the engine is compared with.
#pragma once
#include <glm/glm.hpp>

namespace TUtils {

inline glm::vec4 ringsPattern(glm::vec2 uv) {
  const float r = glm::length(uv - glm::vec2(0.5f));
  const float ring = 0.5f + 0.5f * glm::sin(40.0f * r);
  const glm::vec3 c = glm::mix(glm::vec3(0.9f, 0.3f, 0.1f), glm::vec3(0.1f, 0.4f, 0.9f), ring);
  return glm::vec4(c * (1.0f - r), 1.0f);
}

}  // namespace TUtils
