// What the OpenCL tests of tesk_TexMax share: a rig that makes one texture
// of the library with a fixed plug-in id (optionally over a UVWGenChannel,
// whose OpenCL yields the snippet harness's point as the uvw) and reaches
// its real-time part; texprobe's OpenCL text of a scene's texture; and the
// NoiseParams_set block the writers print for the default noise record.
#pragma once
#include "platform/testing/RenderTestSupport.h"
#include "textures/maxstyle/tests/TexMaxTestSupport.h"

#include <string>

namespace textest {

inline LoadedLibrary& channelLibrary() {
  static LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_UVWGenChannel.so");
  return lib;
}

// The plug-in id the rig gives its texture.
inline constexpr int fixedRTId = 4711;

struct RTTextureRig : TextureRig {
  // A new `type` of tesk_TexMax with the fixed id; with `generator`, a
  // UVWGenChannel as its uvwgen.
  Texture& texture(const char* type, Params params, bool generator = false) {
    if (generator) {
      Texture& g = TextureRig::make(channelLibrary(), "UVWGenChannel", {});
      params.push_back({"uvwgen", P(g.plugin)});
    }
    Texture& t = TextureRig::make(texMax(), type, params);
    t.plugin->instanceId = fixedRTId;
    self = &t;
    return t;
  }
  RTTexInterface* rt() { return static_cast<RTTexInterface*>(self->plugin->getInterface(EXT_RTTEX)); }
  Texture* self = nullptr;
};

// What `texprobe -rt OCL color result` prints for the texture "t" of a
// scene of `plugins` (the scene's "plugins" entries).
inline std::string probeOpenCL(const std::string& plugins) {
  TUtils::TempFolder dir;
  const std::string scene =
      dir.write("scene.json", R"({"render": {"width": 4, "height": 4}, "plugins": [)" + plugins + "]}");
  std::string out;
  const TUtils::RunResult r = TUtils::runProgram(
      std::string(TESK_BIN_DIR) + "/texprobe -plugindir \"" + TESK_PLUGIN_DIR + "\" -rt OCL color result " + scene + " t",
      &out);
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  return out;
}

inline const char* const defaultNoiseParamsBlock =
    "NoiseParams noiseParams;\nNoiseParams_set(\n&noiseParams,\n1.000000f,1.000000f,2.000000f,1.000000f,1.000000f,\n"
    "3,1,\n1.000000f,1.000000f,1.000000f,\n0,\n0.500000f,0.000000f\n);\n";

}  // namespace textest
