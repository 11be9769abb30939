// A test-only plug-in that asks the framework's allocator for `megabytes` at
// each frame's start, as a plug-in building a large table does: a size no
// machine serves takes the allocator's failure path inside a frame.
#include "framework/PluginDescList.h"

#include <cstddef>

using namespace TUtils;

namespace {

class TestAllocation : public TeskPlugin {
public:
  explicit TestAllocation(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  static void declareParams(ParamBlock<TestAllocation> p) {
    p.Float("megabytes", 1.0f, "The size asked for at each frame's start").bind(&TestAllocation::megabytes);
  }
  void frameBegin(TeskRenderer* renderer) override {
    TeskPlugin::frameBegin(renderer);
    const size_t bytes = size_t(double(megabytes) * 1048576.0);
    volatile char* table = new char[bytes];
    table[0] = 1;
    delete[] table;
  }

private:
  float megabytes = 1.0f;
};

ListLibDesc libDesc("TestAllocation", "A test plug-in that allocates at each frame's start");
PluginClassDesc<TestAllocation> allocationDesc(2026121951, "TestAllocation", {EXT_TESK_PLUGIN}, true);

}  // namespace

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &libDesc; }
