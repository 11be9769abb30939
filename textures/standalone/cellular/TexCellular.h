// TexCellular: a procedural on a cellular basis. Space is cut into cubic
// cells of side `size`, each holding a hashed number of feature points
// (CellularContext); at a point the three smallest squared distances F1 <=
// F2 <= F3 (over `spread`) become one of five patterns over three colours
// (centre, edge, background): dots (F1 through a three-threshold ramp),
// chips (F2 - F1), cells, chess cells (edge or background by the parity of
// the nearest point) and plasma (F1 F2). Dots and chips may add fractal
// octaves. The output `components` gives (F1, F2, F3) at the hit point
// itself, whatever the mapping. 3D mapping (`use_3d_mapping`) or the UVW
// generator's coordinate; the bump is the 3D difference bump.
//
// A plain number that is not finite takes its default, said once per frame;
// `fractal_iterations` above maxFractalIterations is held there (said once
// per frame), so that no look-up runs without end.
//
// Owns its context; the colour inputs are the core's. Threads: the
// look-ups and `components` run on every render thread at once and only
// read what frameBegin wrote.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/FiniteInput.h"
#include "textures/framework/MappedTexture.h"
#include "textures/standalone/cellular/CellularContext.h"

namespace TUtils {

class TexCellular;

// The output `components`: (F1, F2, F3) at the hit point.
class CellularComponents : public TextureVectorInterface {
public:
  explicit CellularComponents(TexCellular* owner) : owner(owner) {}
  PluginBase* getPlugin() override;
  Vector getTexVector(TeskContext& rc) override;
  void getTexVectorBounds(Vector& lo, Vector& hi) override;

private:
  TexCellular* owner;
};

class TexCellular : public MappedTexture {
public:
  // type values.
  enum Type { dots = 0, chips = 1, cells = 2, chessCells = 3, plasma = 4 };
  static constexpr int mappedFlags = hasUse3dMapping;
  static constexpr float maxFractalIterations = 100;

  explicit TexCellular(TeskPluginDesc* desc) : MappedTexture(desc, mappedFlags), components(this) {}
  static void declareParams(ParamBlock<TexCellular> p);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector&) override { return colorAt(rc, uvw); }
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  Vector bumpAt(TeskContext& rc, const Vector& uvw, const Vector& footprint) override;
  void frameBegin(TeskRenderer* renderer) override;

  // The distances at p and, when `color` is given, the pattern's colour
  // there (p the mapped uvw); `components` receives (F1, F2, F3).
  void evaluate(TeskContext& rc, const Vector& p, AColor* color, Vector* components);

  CellularComponents components;
  TextureInterface* centerColor = nullptr;
  TextureInterface* edgeColor = nullptr;
  TextureInterface* bgColor = nullptr;
  float size = 0.2f, spread = 0.5f, density = 0.25f;
  float low = 0.0f, middle = 0.5f, high = 1.0f;
  int type = dots;
  int fractal = 0;
  float fractalIterations = 3.0f, fractalRoughness = 0.0f;
  CellularContext context;

private:
  // The three-threshold ramp at v: centre, edge, background.
  AColor ramp(double v, const AColor& centre, const AColor& edge, const AColor& bg) const;
  // acc plus the fractal octaves at p, F1 (dots) or F2 - F1 (chips) of each.
  double addOctaves(const Vector& p, double acc, bool dots) const;

  // The frame's checked values.
  float lowUsed = 0.0f, middleUsed = 0.5f, highUsed = 1.0f, iterationsUsed = 3.0f, roughnessUsed = 0.0f;
  FiniteInput sizeInput{"size", 0.2f}, spreadInput{"spread", 0.5f}, densityInput{"density", 0.25f};
  FiniteInput lowInput{"low", 0.0f}, middleInput{"middle", 0.5f}, highInput{"high", 1.0f};
  FiniteInput iterationsInput{"fractal_iterations", 3.0f}, roughnessInput{"fractal_roughness", 0.0f};
};

}  // namespace TUtils
