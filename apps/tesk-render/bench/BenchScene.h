// bench_render's variants of a scene file: the same scene with other
// samples, seed and output, written where the renders read it.
#pragma once
#include "platform/testing/TempFolder.h"

#include <string>

namespace TUtils {

struct SceneVariant {
  int samples = 0;
  std::string output;  // the image file
  int seedOffset = 0;  // added to the scene's seed: another, independent render
  std::string name = "scene.json";  // the variant's file in the folder
};

// The scene with the variant's changes, its OBJ paths made absolute (they
// are relative to the scene's folder), written into `dir`; its path in
// `written`. False after printing why not.
bool writeVariant(const std::string& scenePath, const SceneVariant& variant, const TempFolder& dir,
                  std::string& written);

}  // namespace TUtils
