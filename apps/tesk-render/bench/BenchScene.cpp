/*
 * Reads a scene's JSON, changes samples, output and seed in memory, and saves the result in the
 * given folder under the variant's name, leaving the source scene untouched.
 */
#include "apps/tesk-render/bench/BenchScene.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace TUtils {

bool writeVariant(const std::string& scenePath, const SceneVariant& variant, const TempFolder& dir,
                  std::string& written) {
  std::ifstream in(scenePath);
  // With exceptions turned off, an unreadable file and broken JSON both give a discarded value, so
  // one test covers them.
  nlohmann::json scene = nlohmann::json::parse(in, nullptr, false);
  if (scene.is_discarded() || !scene.is_object() || !scene["render"].is_object()) {
    std::fprintf(stderr, "bench_render: %s is no scene file\n", scenePath.c_str());
    return false;
  }
  nlohmann::json& render = scene["render"];
  render["samples"] = variant.samples;
  render["output"] = variant.output;
  if (variant.seedOffset) {
    // The reader's seed when the scene gives none is 1.
    const int seed = render.contains("seed") && render["seed"].is_number_integer() ? render["seed"].get<int>() : 1;
    render["seed"] = seed + variant.seedOffset;
  }
  const std::filesystem::path folder = std::filesystem::absolute(scenePath).parent_path();
  // An OBJ path that is already absolute keeps its place, because joining an absolute path to a
  // folder drops the folder.
  for (auto& plugin : scene["plugins"])
    if (plugin.is_object() && plugin.contains("obj") && plugin["obj"].is_string())
      plugin["obj"] = (folder / plugin["obj"].get<std::string>()).lexically_normal().string();
  written = dir.write(variant.name, scene.dump());
  return true;
}

}  // namespace TUtils
