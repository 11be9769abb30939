// A test library whose classes clash: one with the identifier of TestAllTypes,
// and two that share an identifier with each other.
#include "framework/PluginDescList.h"

using namespace TUtils;

namespace {

class Empty : public TeskPlugin {
public:
  explicit Empty(TeskPluginDesc* desc) : TeskPlugin(desc) {}
};

ListLibDesc libDesc("TestDuplicateIds", "Test plug-ins with clashing identifiers");
PluginClassDesc<Empty> sameAsAllTypes(2026121601, "TestDuplicate", nullptr, {EXT_TESK_PLUGIN}, true);
PluginClassDesc<Empty> twinA(2026121699, "TestTwinA", nullptr, {EXT_TESK_PLUGIN}, true);
PluginClassDesc<Empty> twinB(2026121699, "TestTwinB", nullptr, {EXT_TESK_PLUGIN}, true);

}  // namespace

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &libDesc; }
