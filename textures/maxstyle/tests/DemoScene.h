// What the render tests over the demo scene scenes/textures.json share: its
// text, the plug-in folders for tesk-render, the scene with another render
// line, and texprobe's answers for one of its textures at points.
#pragma once
#include "textures/framework/tests/TexProbeRun.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace textest {

inline std::string demoScene() {
  std::ifstream file(std::string(TESK_SOURCE_DIR) + "/scenes/textures.json");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

inline std::string demoPlugins() {
  return std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" ";
}

// `scene` with its render line replaced by `render` (a JSON object); empty
// when it has none.
inline std::string withRender(std::string scene, const std::string& render) {
  const size_t start = scene.find("\"render\": ");
  if (start == std::string::npos) return "";
  const size_t end = scene.find('\n', start);
  scene.replace(start, end - start, "\"render\": " + render + ",");
  return scene;
}

// texprobe's numbers for `texture` of `scene` at each of `points` ("x y z"),
// which the unit box maps to that uvw, in one run; one list a point.
inline std::vector<std::vector<double>> probeDemoTexturePoints(const std::string& scene, const std::string& texture,
                                                               const std::vector<std::string>& points) {
  const size_t from = scene.find("\"plugins\": [") + 12, to = scene.rfind(']');
  EXPECT_LT(from, to);
  if (from >= to) return {};
  std::vector<std::vector<double>> answers = probeScene(scene.substr(from, to - from), texture, "", points).answers;
  answers.resize(points.size());
  return answers;
}

// The same at one point.
inline std::vector<double> probeDemoTexture(const std::string& scene, const std::string& texture,
                                            const std::string& point) {
  return probeDemoTexturePoints(scene, texture, {point})[0];
}

}  // namespace textest
