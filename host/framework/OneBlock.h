// The part of the host-object protocol that every host class keeping one
// parameter block answers alike: the block (`pblock`, set by the class's
// SetReference) is the only sub-animatable and the only parameter block,
// found by its id too. The class names the sub-animatable itself
// (SubAnimName) and keeps its references. Main thread, as the host asks.
#pragma once
#include "platform/host/sdk/IParamBlock2.h"

namespace hostkit {

template <class Base>
class OneBlock : public Base {
public:
  using Base::Base;
  int NumSubs() override { return 1; }
  Animatable* SubAnim(int i) override { return i == 0 ? pblock : nullptr; }
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? pblock : nullptr; }
  IParamBlock2* GetParamBlockByID(BlockID id) override { return pblock && pblock->ID() == id ? pblock : nullptr; }

  IParamBlock2* pblock = nullptr;
};

}  // namespace hostkit
