/*
 * Ties the shared hair bridge to Ornatrix: the modifier's overrides pick the input and geometry
 * classes and bracket a render with the curve evaluator, while both classes take their descriptors
 * from one static object.
 */
#include "host/hair/ornatrix/TeskOrnatrix.h"

#include "host/hair/bridge/HairBridgeClasses.h"
#include "host/hair/ornatrix/OrnatrixImport.h"
#include "platform/host/sdk/RemapDir.h"

namespace {

// Must exist before the first modifier, whose constructor makes its parameter blocks through
// modDesc.
hairbridge::BridgeClasses<TeskOrnatrixMod, TeskOrnatrixGeom> classes("TeskOrnatrixMod", "TeskOrnatrixGeom", "TeskOrnatrix parameters");

}  // namespace

TeskOrnatrixMod::TeskOrnatrixMod() { classes.modDesc.MakeAutoParamBlocks(this); }
ClassDesc2* TeskOrnatrixMod::classDesc() { return &classes.modDesc; }
Class_ID TeskOrnatrixMod::InputType() { return ornatrix::hairObjectClass(); }
Class_ID TeskOrnatrixMod::geometryClassID() { return TeskOrnatrixGeom::classID(); }
void TeskOrnatrixMod::beforeRender() { TUtils::bindCurveEvaluator(); }
void TeskOrnatrixMod::afterRender() { TUtils::forgetCurveEvaluator(); }

// The base receives the import as a function pointer, so Ornatrix-specific reading stays out of
// it.
TeskOrnatrixGeom::TeskOrnatrixGeom() : HairBridgeGeom(TUtils::importOrnatrixHair, ornatrixImportError, "TeskOrnatrix") {}
ClassDesc2* TeskOrnatrixGeom::classDesc() { return &classes.geomDesc; }
