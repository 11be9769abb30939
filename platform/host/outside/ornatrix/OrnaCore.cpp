// OrnaCore.so: the fake Ornatrix core library, exporting only the curve
// evaluator under its exported name (OrnaCurveDiagramData::Eval), which
// reads the fake's curve data. Its name keeps each "@" as "$", as the
// host's GetProcAddress looks decorated names up on this platform; the
// assembler takes such a name only quoted, so the export is an alias.
#include "platform/host/outside/ornatrix/FakeCurveData.h"

extern "C" float ornaCurveEval(const void* curve, float x) {
  const auto* c = static_cast<const fakeox::CurveData*>(curve);
  return c ? c->root + (c->tip - c->root) * x : 1.0f;
}

asm(".globl \"?Eval$OrnaCurveDiagramData$$QEAAMM$Z\"\n"
    ".type \"?Eval$OrnaCurveDiagramData$$QEAAMM$Z\", @function\n"
    ".set \"?Eval$OrnaCurveDiagramData$$QEAAMM$Z\", ornaCurveEval\n");
