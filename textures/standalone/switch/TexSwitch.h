// The switch textures: six plug-ins that answer, at a shading point, the
// value of the input paired with the node of the object being shaded
// (`nodes` index by index with the input list), and a default for every
// other object. TexSwitch switches colour textures, TexSwitchFloat float
// textures, TexSwitchMatrix matrix textures, TexSwitchTransform transform
// textures, TexSwitchInt integers and UVWGenSwitch UVW generators.
//
// An input that is no part of the right kind leaves its node a null entry:
// that node's objects get the fixed fallback ((0, 0, 0, 1), 0, the
// identity, an invalid uvw), not the default. The pairs are read at every
// frameBegin from the lists at the frame time and dropped at frameEnd.
//
// Owns its table; the inputs are the core's. Threads: the value operations
// run on every render thread at once and only read the table; frameBegin
// and frameEnd run while nothing shades.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"
#include "textures/framework/TeskValueTexture.h"
#include "textures/framework/TeskUVWGen.h"
#include "textures/standalone/switch/SwitchTable.h"

namespace TUtils {

class TexSwitch : public TeskTexture {
public:
  explicit TexSwitch(TeskPluginDesc* desc) : TeskTexture(desc) {}
  static void declareParams(ParamBlock<TexSwitch> p);
  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override { table.clear(); }
  AColor getTexColor(TeskContext& rc) override;
  // Over the table's inputs only (the default is not taken in); zeros when
  // no input has bounds.
  void getTexColorBounds(AColor& lo, AColor& hi) override;
  Vector getTexBump(TeskContext& rc) override;

  TextureInterface* defaultTexture = nullptr;
  SwitchTable<TextureInterface*> table;
};

class TexSwitchFloat : public TeskTextureFloat {
public:
  explicit TexSwitchFloat(TeskPluginDesc* desc) : TeskTextureFloat(desc) {}
  static void declareParams(ParamBlock<TexSwitchFloat> p);
  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override { table.clear(); }
  float getTexFloat(TeskContext& rc) override;
  void getTexFloatBounds(float& lo, float& hi) override;
  Vector getTexBump(TeskContext& rc) override;

  TextureFloatInterface* defaultTexture = nullptr;
  SwitchTable<TextureFloatInterface*> table;
};

class TexSwitchMatrix : public TeskTextureMatrix {
public:
  explicit TexSwitchMatrix(TeskPluginDesc* desc) : TeskTextureMatrix(desc) {}
  static void declareParams(ParamBlock<TexSwitchMatrix> p);
  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override { table.clear(); }
  Matrix getTexMatrix(TeskContext& rc) override;

  TextureMatrixInterface* defaultTexture = nullptr;
  SwitchTable<TextureMatrixInterface*> table;
};

class TexSwitchTransform : public TeskTextureTransform {
public:
  explicit TexSwitchTransform(TeskPluginDesc* desc) : TeskTextureTransform(desc) {}
  static void declareParams(ParamBlock<TexSwitchTransform> p);
  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override { table.clear(); }
  Transform getTexTransform(TeskContext& rc) override;

  TextureTransformInterface* defaultTexture = nullptr;
  SwitchTable<TextureTransformInterface*> table;
};

class TexSwitchInt : public TeskTextureInt {
public:
  explicit TexSwitchInt(TeskPluginDesc* desc) : TeskTextureInt(desc) {}
  static void declareParams(ParamBlock<TexSwitchInt> p);
  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override { table.clear(); }
  int getTexInt(TeskContext& rc) override { return table.find(rc); }

  int defaultValue = 0;
  SwitchTable<int> table;
};

class UVWGenSwitch : public TeskUVWGen {
public:
  explicit UVWGenSwitch(TeskPluginDesc* desc) : TeskUVWGen(desc) {}
  static void declareParams(ParamBlock<UVWGenSwitch> p);
  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override { table.clear(); }
  Vector getUVW(TeskContext& rc, bool* valid) override;
  Vector getUVWFootprint(TeskContext& rc, bool* valid) override;
  Transform getUVWTransform(TeskContext& rc, bool* valid) override;

  PluginBase* defaultPlugin = nullptr;
  SwitchTable<UVWGenInterface*> table;
};

}  // namespace TUtils
