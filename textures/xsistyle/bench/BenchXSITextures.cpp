// The Softimage-style textures' figures beside their yardsticks, measured in
// the same run: xsiValueNoise per call beside the framework's gradient noise
// PerlinNoise::noise over the same points; one TexXSIWood point (its colour
// at a uvw, defaults: ring noise and grain, and with both turbulence
// amplitudes connected at the default complexity) beside xsiValueNoise
// alone, so the ratio is the cost of a wood point in noise calls; one
// TexXSICell point (its 2D Worley walk, unconnected colours) beside
// xsiValueNoise over the same uv points (the standalone TexCellular, the
// other yardstick it could stand beside, is not in the tree); one
// TexXSIColorCorrection colour (gamma, contrast, hue and saturation all
// working) beside one TexXSIIntensity colour over the same input colours;
// one TexXSIMulti value over 64 IDs (the hit's ID uniform over them, so the
// search runs half the table on average) beside a look-up of the constant
// float texture it forwards to.
#include "framework/PluginDescList.h"
#include "framework/SurfaceInfoInterface.h"
#include "framework/TeskShadeData.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "textures/framework/PerlinNoise.h"
#include "textures/xsistyle/TexXSIColorCorrection.h"
#include "textures/xsistyle/TexXSIIntensity.h"
#include "textures/xsistyle/TexXSIMulti.h"
#include "textures/xsistyle/texCell.h"
#include "textures/xsistyle/texWood.h"
#include "textures/xsistyle/xsiValueNoise.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <cstdio>
#include <random>
#include <vector>

using namespace TUtils;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// A float input that is one number everywhere.
class ConstantFloat : public TextureFloatInterface {
public:
  explicit ConstantFloat(float v) : v(v) {}
  PluginBase* getPlugin() override { return nullptr; }
  float getTexFloat(TeskContext&) override { return v; }
  void getTexFloatBounds(float& lo, float& hi) override { lo = hi = v; }
  float v;
};

PluginClassDesc<texWood> woodDesc(2007121400, "TexXSIWood", {EXT_TESK_PLUGIN});
PluginClassDesc<texCell> cellDesc(2008010300, "TexXSICell", {EXT_TESK_PLUGIN});
PluginClassDesc<TexXSIColorCorrection> correctionDesc(2008112750, "TexXSIColorCorrection", {EXT_TESK_PLUGIN});
PluginClassDesc<TexXSIIntensity> intensityDesc(2008041244, "TexXSIIntensity", {EXT_TESK_PLUGIN});
PluginClassDesc<TexXSIMulti> multiDesc(2008110452, "TexXSIMulti", {EXT_TEXTURE_FLOAT, EXT_TESK_PLUGIN});

// A constant float texture as a plug-in a list can hold.
class ConstantFloatPlugin : public PluginBase, public ConstantFloat {
public:
  explicit ConstantFloatPlugin(float v) : ConstantFloat(v) {}
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_TEXTURE_FLOAT) return static_cast<TextureFloatInterface*>(this);
    return PluginBase::getInterface(id);
  }
};

// Shade data whose face material ID the loop sets before each call.
class IdShadeData : public TeskShadeData, public SurfaceInfoInterface {
public:
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_SURFACE_INFO) return static_cast<SurfaceInfoInterface*>(this);
    return TeskShadeData::getInterface(id);
  }
  PluginBase* getPlugin() override { return nullptr; }
  int getMaterialID(const TeskContext&) override { return id; }
  int getFaceTag(const TeskContext&) override { return 0; }
  int id = 0;
};

// A colour input whose colour the loop sets before each call.
class SetColour : public TextureInterface {
public:
  PluginBase* getPlugin() override { return nullptr; }
  AColor getTexColor(TeskContext&) override { return c; }
  void getTexColorBounds(AColor& lo, AColor& hi) override { lo = hi = c; }
  Vector getTexBump(TeskContext&) override { return Vector(0, 0, 0); }
  AColor c;
};

template <class F>
double best(int rounds, F f) {
  double t = 1e30;
  for (int r = 0; r < rounds; r++) {
    const double t0 = now();
    f();
    t = std::min(t, now() - t0);
  }
  return t;
}

}  // namespace

int main() {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-100, 100);
  const int points = 1 << 22;
  std::vector<float> xyz(size_t(points) * 3);
  for (float& v : xyz) v = u(rng);

  PerlinNoise perlin;
  NoiseParams params(1);
  const int rounds = 3;
  double sinkA = 0, sinkB = 0;
  const double ours = best(rounds, [&] {
    for (int i = 0; i < points; i++) sinkA += xsiValueNoise(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]);
  });
  const double theirs = best(rounds, [&] {
    for (int i = 0; i < points; i++) sinkB += perlin.noise(params, xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]);
  });
  std::printf("%-48s %12s %12s %7s\n", "figure", "ns", "yardstick ns", "ratio");
  std::printf("%-48s %12.2f %12.2f %7.2f   (yardstick: PerlinNoise::noise; sums %.3g %.3g)\n",
              "xsiValueNoise per call", 1e9 * ours / points, 1e9 * theirs / points, ours / theirs, sinkA, sinkB);

  // Wood points over uv in [0, 4)^2 (z 0), the noise alone over the same.
  Plugin* p = woodDesc.newPlugin(nullptr);
  auto* wood = dynamic_cast<texWood*>(p);
  if (!wood) return 1;
  TeskContext rc;
  const int woodPoints = 1 << 20;
  std::vector<Vector> uv(woodPoints);
  std::uniform_real_distribution<float> t(0, 4);
  for (Vector& v : uv) v = Vector(t(rng), t(rng), 0);
  double sinkN = 0, sinkW = 0;
  const double noise = best(rounds, [&] {
    for (const Vector& v : uv) sinkN += xsiValueNoise(v.x, v.y, v.z);
  });
  ConstantFloat amplitude(0.1f);
  for (bool turbulent : {false, true}) {
    wood->uAmp = wood->vAmp = turbulent ? &amplitude : nullptr;
    const double w = best(rounds, [&] {
      for (const Vector& v : uv) sinkW += wood->colorAt(rc, v).color.r;
    });
    std::printf("%-48s %12.2f %12.2f %7.2f   (yardstick: xsiValueNoise; sums %.3g %.3g)\n",
                turbulent ? "TexXSIWood point, turbulence at complexity 0.35" : "TexXSIWood point, defaults",
                1e9 * w / woodPoints, 1e9 * noise / woodPoints, w / noise, sinkW, sinkN);
  }
  woodDesc.deletePlugin(p);

  // Cell points over the same uv (about 100 cells across).
  Plugin* q = cellDesc.newPlugin(nullptr);
  auto* cell = dynamic_cast<texCell*>(q);
  if (!cell) return 1;
  double sinkC = 0;
  const double c = best(rounds, [&] {
    for (const Vector& v : uv) sinkC += cell->colorAt(rc, v).color.r;
  });
  std::printf("%-48s %12.2f %12.2f %7.2f   (yardstick: xsiValueNoise; sums %.3g %.3g)\n", "TexXSICell point",
              1e9 * c / woodPoints, 1e9 * noise / woodPoints, c / noise, sinkC, sinkN);
  cellDesc.deletePlugin(q);

  // Colour nodes over the same random colours.
  Plugin* cp = correctionDesc.newPlugin(nullptr);
  Plugin* ip = intensityDesc.newPlugin(nullptr);
  auto* correction = dynamic_cast<TexXSIColorCorrection*>(cp);
  auto* intensity = dynamic_cast<TexXSIIntensity*>(ip);
  if (!correction || !intensity) return 1;
  SetColour input;
  correction->xsiColor = intensity->xsiColor = &input;
  correction->gamma = 2.2f, correction->contrast = 0.6f, correction->hue = 30, correction->saturation = 0.1f;
  std::uniform_real_distribution<float> unit(0, 1);
  std::vector<AColor> colours(woodPoints);
  for (AColor& c : colours) c = AColor(unit(rng), unit(rng), unit(rng), 1);
  double sinkK = 0, sinkI = 0;
  bool valid = true;
  const double k = best(rounds, [&] {
    for (const AColor& c : colours) {
      input.c = c;
      sinkK += correction->evalColor(rc, &valid).color.r;
    }
  });
  const double i = best(rounds, [&] {
    for (const AColor& c : colours) {
      input.c = c;
      sinkI += intensity->evalColor(rc, &valid).color.r;
    }
  });
  std::printf("%-48s %12.2f %12.2f %7.2f   (yardstick: TexXSIIntensity; sums %.3g %.3g)\n", "TexXSIColorCorrection colour",
              1e9 * k / woodPoints, 1e9 * i / woodPoints, k / i, sinkK, sinkI);
  correctionDesc.deletePlugin(cp);
  intensityDesc.deletePlugin(ip);

  // The ID switch over 64 constant textures, IDs 0 .. 63.
  constexpr int ids = 64;
  std::vector<std::unique_ptr<ConstantFloatPlugin>> constants;
  std::vector<TeskParamValue> textureList, idList;
  for (int n = 0; n < ids; n++) {
    constants.push_back(std::make_unique<ConstantFloatPlugin>(float(n) / ids));
    textureList.push_back(TeskParamValue::ofPlugin(constants.back().get()));
    idList.push_back(TeskParamValue::ofInt(n));
  }
  Plugin* mp = multiDesc.newPlugin(nullptr);
  auto* multiTesk = static_cast<TeskPluginInterface*>(mp->getInterface(EXT_TESK_PLUGIN));
  auto* multi = static_cast<TextureFloatInterface*>(mp->getInterface(EXT_TEXTURE_FLOAT));
  if (!multiTesk || !multi) return 1;
  multiTesk->setParameter(new TeskPluginParameter("textures", TeskParamValue::ofList(textureList)));
  multiTesk->setParameter(new TeskPluginParameter("ids_list", TeskParamValue::ofList(idList)));
  multiTesk->frameBegin(nullptr);
  std::uniform_int_distribution<int> anyId(0, ids - 1);
  std::vector<int> hitIds(woodPoints);
  for (int& h : hitIds) h = anyId(rng);
  IdShadeData hit;
  rc.rayresult.shadeData = &hit;
  double sinkM = 0, sinkF = 0;
  const double m = best(rounds, [&] {
    for (int h : hitIds) {
      hit.id = h;
      sinkM += multi->getTexFloat(rc);
    }
  });
  const double f = best(rounds, [&] {
    for (int h : hitIds) {
      hit.id = h;
      sinkF += static_cast<TextureFloatInterface*>(constants[size_t(h)].get())->getTexFloat(rc);
    }
  });
  std::printf("%-48s %12.2f %12.2f %7.2f   (yardstick: a constant float texture; sums %.3g %.3g)\n",
              "TexXSIMulti value over 64 IDs", 1e9 * m / woodPoints, 1e9 * f / woodPoints, m / f, sinkM, sinkF);
  multiTesk->frameEnd(nullptr);
  multiDesc.deletePlugin(mp);
  return 0;
}
