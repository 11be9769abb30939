#include "host/hair/ornatrix/TeskOrnatrix.h"

#include "host/framework/HostClassDesc.h"
#include "host/framework/HostLibrary.h"
#include "host/hair/ornatrix/OrnatrixImport.h"
#include "platform/host/sdk/HostResources.h"
#include "platform/host/sdk/ParamBlockDesc2.h"
#include "platform/host/sdk/RemapDir.h"
#include "platform/host/trender/ControlIdCounter.h"

namespace {

hostkit::ClassDescOf<TeskOrnatrixMod> modDesc(
    {"TeskOrnatrixMod", TeskOrnatrixMod::classID(), OSM_CLASS_ID, "", "TeskOrnatrixMod", true});
hostkit::ClassDescOf<TeskOrnatrixGeom> geomDesc(
    {"TeskOrnatrixGeom", TeskOrnatrixGeom::classID(), GEOMOBJECT_CLASS_ID, "", "TeskOrnatrixGeom", false});

// The rollout's controls are numbered from 100.
constexpr int firstControl = 100;
constinit ControlIdCounter controls(firstControl);
const int generateWCheck = controls.take(1);

ParamBlockDesc2 modParams(0, "TeskOrnatrix parameters", 0, &modDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0, 0, 0, 0, 0,
  nullptr,
  hairbridge::generateWParam, "generate_w_coord", TYPE_BOOL, 0, 0, p_default, FALSE,
    p_ui, TYPE_SINGLECHEKBOX, generateWCheck, p_end,
  p_end);

// The rollout's title.
void registerStrings() { hostRegisterStringResource(hostkit::moduleBase(), hairbridge::rolloutTitleString, "Parameters"); }
const bool stringsRegistered = (registerStrings(), true);

}  // namespace

TeskOrnatrixMod::TeskOrnatrixMod() { modDesc.MakeAutoParamBlocks(this); }
ClassDesc2* TeskOrnatrixMod::classDesc() { return &modDesc; }
Class_ID TeskOrnatrixMod::InputType() { return ornatrix::hairObjectClass(); }
Class_ID TeskOrnatrixMod::geometryClassID() { return TeskOrnatrixGeom::classID(); }
void TeskOrnatrixMod::beforeRender() { TUtils::bindCurveEvaluator(); }
void TeskOrnatrixMod::afterRender() { TUtils::forgetCurveEvaluator(); }

TeskOrnatrixGeom::TeskOrnatrixGeom() : HairBridgeGeom(TUtils::importOrnatrixHair, ornatrixImportError, "TeskOrnatrix") {}
ClassDesc2* TeskOrnatrixGeom::classDesc() { return &geomDesc; }
