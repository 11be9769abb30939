// EXT_NORMAL_DERIVATIVES: how the shading normal changes across the pixel.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/Vector.h"

namespace TUtils {

class TeskContext;

class NormalDerivativesInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_NORMAL_DERIVATIVES; }
  const char* getName() override { return "EXT_NORMAL_DERIVATIVES"; }
  // Along the context's two position differentials; answers 1 when written.
  virtual int getNormalDerivatives(const TeskContext& context, Vector& dNdx, Vector& dNdy) = 0;
};

}  // namespace TUtils
