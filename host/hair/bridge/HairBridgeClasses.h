// The classes of one bridge library, made once as a static object of the
// library: the public modifier class `Mod` (super class OSM), the render-only
// geometry class `Geom` (not public), the modifier's one block "<name>
// parameters" with `generate_w_coord` on a check box (controls numbered from
// 100, the block shown in the modifier's rollout), and the rollout's title
// "Parameters" as the library's string resource. Main thread.
#pragma once
#include "host/framework/HostClassDesc.h"
#include "host/framework/HostLibrary.h"
#include "host/hair/bridge/HairBridgeModifier.h"
#include "platform/host/sdk/HostResources.h"
#include "platform/host/sdk/ParamBlockDesc2.h"
#include "platform/host/trender/ControlIdCounter.h"

namespace hairbridge {

template <class Mod, class Geom>
class BridgeClasses {
public:
  static constexpr int firstControl = 100;

  BridgeClasses(const char* modName, const char* geomName, const char* blockName)
      : modDesc({modName, Mod::classID(), OSM_CLASS_ID, "", modName, true}),
        geomDesc({geomName, Geom::classID(), GEOMOBJECT_CLASS_ID, "", geomName, false}),
        controls(firstControl),
        generateWCheck(controls.take(1)),
        modParams(0, blockName, 0, &modDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0, 0, 0, 0, 0, nullptr,
                  generateWParam, "generate_w_coord", TYPE_BOOL, 0, 0, p_default, FALSE,
                    p_ui, TYPE_SINGLECHEKBOX, generateWCheck, p_end,
                  p_end) {
    hostRegisterStringResource(hostkit::moduleBase(), rolloutTitleString, "Parameters");
  }

  hostkit::ClassDescOf<Mod> modDesc;
  hostkit::ClassDescOf<Geom> geomDesc;

private:
  ControlIdCounter controls;
  const int generateWCheck;
  ParamBlockDesc2 modParams;
};

}  // namespace hairbridge
