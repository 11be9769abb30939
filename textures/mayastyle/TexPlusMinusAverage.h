// TexPlusMinusAverage: Maya's plus-minus-average node over three lists of
// textures: the floats of input1D (output "output1D") and the colours of
// input2D and input3D ("output2D", "output3D"), each the first element
// (operation 0), the sum (1), the first less the sum of the rest (2) or
// the mean over every element, null ones counted (3); 0 for an empty list
// or another operation. An element that is null or of another kind counts
// as 0. The node itself is no texture: its outputs are the sub-objects.
// Evaluation reads the lists in place, without allocation, and runs on
// every render thread at once.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskPluginList.h"
#include "platform/core/TeskTexture.h"

namespace TUtils {

enum PlusMinusAverageOperation { pmaNoOperation, pmaSum, pmaSubtract, pmaAverage };

class TexPlusMinusAverage1d : public TextureFloatInterface {
public:
  TexPlusMinusAverage1d(const TeskPluginList* list, const int* operation) : list(list), operation(operation) {}
  PluginBase* getPlugin() override { return nullptr; }
  float getTexFloat(TeskContext& rc) override;
  void getTexFloatBounds(float& lo, float& hi) override;

private:
  const TeskPluginList* list;
  const int* operation;
};

class TexPlusMinusAverage3d : public TextureInterface {
public:
  TexPlusMinusAverage3d(const TeskPluginList* list, const int* operation) : list(list), operation(operation) {}
  PluginBase* getPlugin() override { return nullptr; }
  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;

private:
  const TeskPluginList* list;
  const int* operation;
  const AColor zero = AColor(0, 0, 0, 0);
};

class TexPlusMinusAverage : public TeskPlugin {
public:
  explicit TexPlusMinusAverage(TeskPluginDesc* desc);
  static void declareParams(ParamBlock<TexPlusMinusAverage> p);

  int operation = pmaSum;
  TeskPluginList input1D, input2D, input3D;
  TexPlusMinusAverage1d output1D{&input1D, &operation};
  TexPlusMinusAverage3d output2D{&input2D, &operation};
  TexPlusMinusAverage3d output3D{&input3D, &operation};
};

}  // namespace TUtils
