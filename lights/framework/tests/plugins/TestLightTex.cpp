// TestLightTex: a colour and float texture for the light tests, with a value
// the test can predict at any shading point. `mode` picks it:
//   0 constant: color_a everywhere;
//   1 half plane: color_a where uvw[axis] < split, else color_b;
//   2 checker: cells of cell_size in u and v, color_a where floor(u/size) +
//     floor(v/size) is even, else color_b;
//   3 cap of directions: color_a where the ray direction lies within
//     cap_angle (radians) of cap_dir, else color_b;
//   4 ramp: color_a + (color_b - color_a) * clamp(uvw[axis], 0, 1);
//   5 flags: color_a while the context carries both texture-evaluation flags
//     (rayFlagNoUVWCache | rayFlagNoResultCache), else color_b;
//   6 normal: the hit's shading normal as (r, g, b) (its bounds are those of
//     color_a and color_b: give them (-1, -1, -1) and (1, 1, 1)).
// The uvw is what the plug-in `uvwgen` answers through its UVW generator
// part when one is given (a projector light, say); else what the hit's
// mapped surface (EXT_MAPPED_SURFACE of the context's shade data) reports
// for map channel `channel`; a hit without one has uvw (0, 0, 0). The float
// part answers the mean of the colour.
//
// Threads: evaluation reads the parameters and the context only.
#include "framework/MappedSurface.h"
#include "framework/ParamBlock.h"
#include "framework/PluginDescList.h"
#include "framework/TeskShadeData.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TUtils {

namespace {

enum TestLightTexMode : int {
  modeConstant = 0,
  modeHalfPlane = 1,
  modeChecker = 2,
  modeCap = 3,
  modeRamp = 4,
  modeFlags = 5,
  modeNormal = 6
};

constexpr unsigned textureEvaluationFlags = rayFlagNoUVWCache | rayFlagNoResultCache;

class TestLightTex : public TeskPlugin, public TextureInterface, public TextureFloatInterface {
public:
  explicit TestLightTex(TeskPluginDesc* desc) : TeskPlugin(desc) {}

  static void declareParams(ParamBlock<TestLightTex> p) {
    using T = TestLightTex;
    p.Int("mode", 0, "0 constant, 1 half plane, 2 checker, 3 cap of ray directions, 4 ramp, 5 texture-evaluation flags, 6 the shading normal").bind(&T::mode);
    p.Color("color_a", Color(1, 1, 1), "The constant; inside the half plane, the even cells or the cap; the ramp at 0")
        .bind(&T::colorA);
    p.Color("color_b", Color(0, 0, 0), "Outside the half plane, the odd cells, outside the cap; the ramp at 1")
        .bind(&T::colorB);
    p.Int("axis", 0, "The uvw axis of the half plane and the ramp (0 u, 1 v, 2 w)").bind(&T::axis);
    p.Float("split", 0.5f, "Where the half plane ends on its axis").bind(&T::split);
    p.Float("cell_size", 1.0f, "The checker's cell size in u and v").bind(&T::cellSize);
    p.Vector("cap_dir", Vector(0, 0, 1), "The cap's centre direction").bind(&T::capDir);
    p.Float("cap_angle", 0.5f, "The cap's half angle in radians").bind(&T::capAngle);
    p.Int("channel", 0, "The map channel the uvw is read from").bind(&T::channel);
    p.Plugin("uvwgen", EXT_UVWGEN, "The UVW generator the uvw is read from, in place of the mapped surface")
        .bind(&T::uvwgen);
  }

  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_TEXTURE) return static_cast<TextureInterface*>(this);
    if (id == EXT_TEXTURE_FLOAT) return static_cast<TextureFloatInterface*>(this);
    return TeskPlugin::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  AColor getTexColor(TeskContext& rc) override { return AColor(value(rc), 1); }
  void getTexColorBounds(AColor& lo, AColor& hi) override {
    const Color a = mode == modeConstant ? colorA : Color(std::min(colorA.r, colorB.r), std::min(colorA.g, colorB.g),
                                                          std::min(colorA.b, colorB.b));
    const Color b = mode == modeConstant ? colorA : Color(std::max(colorA.r, colorB.r), std::max(colorA.g, colorB.g),
                                                          std::max(colorA.b, colorB.b));
    lo = AColor(a, 1);
    hi = AColor(b, 1);
  }
  float getTexFloat(TeskContext& rc) override {
    const Color c = value(rc);
    return (c.r + c.g + c.b) / 3;
  }
  void getTexFloatBounds(float& lo, float& hi) override {
    AColor a, b;
    getTexColorBounds(a, b);
    lo = (a.color.r + a.color.g + a.color.b) / 3;
    hi = (b.color.r + b.color.g + b.color.b) / 3;
  }

  int mode = 0, axis = 0, channel = 0;
  Color colorA{1, 1, 1}, colorB{0, 0, 0};
  float split = 0.5f, cellSize = 1, capAngle = 0.5f;
  Vector capDir{0, 0, 1};
  PluginBase* uvwgen = nullptr;

private:
  Vector uvw(TeskContext& rc) const {
    // A colour texture answers the generators' id with its texture part: only
    // a part named EXT_UVWGEN is a generator.
    PluginInterface* part = uvwgen ? uvwgen->getInterface(EXT_UVWGEN) : nullptr;
    if (part && std::strcmp(part->getName(), "EXT_UVWGEN") == 0) {
      bool valid = true;
      const Vector p = static_cast<UVWGenInterface*>(part)->getUVW(rc, &valid);
      return valid ? p : Vector(0, 0, 0);
    }
    TeskShadeData* sd = rc.rayresult.shadeData;
    auto* mapped = sd ? static_cast<MappedSurface*>(sd->getInterface(EXT_MAPPED_SURFACE)) : nullptr;
    return mapped ? mapped->getUVWcoords(rc, channel) : Vector(0, 0, 0);
  }
  float along(const Vector& p) const { return axis == 1 ? p.y : axis == 2 ? p.z : p.x; }

  Color value(TeskContext& rc) const {
    switch (mode) {
      case modeHalfPlane: return along(uvw(rc)) < split ? colorA : colorB;
      case modeChecker: {
        const Vector p = uvw(rc);
        const float size = cellSize > 0 ? cellSize : 1.0f;
        const long cell = long(std::floor(p.x / size)) + long(std::floor(p.y / size));
        return cell % 2 == 0 ? colorA : colorB;
      }
      case modeCap: {
        const float len = rc.rayDir.length(), clen = capDir.length();
        if (len <= 0 || clen <= 0) return colorB;
        return dotf(rc.rayDir, capDir) / (len * clen) >= std::cos(capAngle) ? colorA : colorB;
      }
      case modeRamp: {
        const float t = std::clamp(along(uvw(rc)), 0.0f, 1.0f);
        return colorA + (colorB - colorA) * t;
      }
      case modeFlags: return (rc.rayFlags & textureEvaluationFlags) == textureEvaluationFlags ? colorA : colorB;
      case modeNormal: return Color(rc.rayresult.normal.x, rc.rayresult.normal.y, rc.rayresult.normal.z);
      default: return colorA;
    }
  }
};

PluginClassDesc<TestLightTex> testLightTexDesc(2026121731, "TestLightTex", {EXT_TESK_PLUGIN, EXT_TEXTURE, EXT_TEXTURE_FLOAT},
                                               true);

}  // namespace

}  // namespace TUtils
