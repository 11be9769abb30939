// Generates a rollout's dialog template from a parameter block: one row per
// parameter with a control (its p_ui entry), in parameter order, a label
// with the parameter's name on the left and the controls the entry names,
// with those ids, right-aligned; the extra controls follow below. Spinners
// are a "CustEdit" and "SpinnerControl" pair per element; check boxes are
// buttons; colour swatches "ColorSwatch"; edit boxes "CustEdit"; map,
// material, node and file buttons "CustButton"; integer lists "ComboBox";
// radio buttons share one row. A multi-map block gets a template per map. The template is the caller's until
// ReleaseDlgTemplate. UI thread only.
#pragma once
#include "platform/host/trender/Pb2ButtonControl.h"

class IParamBlock2;

class TRENDER_API Pb2TemplateGenerator {
public:
  // Null for a null block.
  static DLGTEMPLATE* GenerateTemplate(IParamBlock2* block, const MCHAR* title, int width);
  // The rollout of one map of a multi-map block: the parameters whose p_ui
  // names that map id.
  static DLGTEMPLATE* GenerateTemplate(IParamBlock2* block, const MCHAR* title, int width, int mapID);
  static DLGTEMPLATE* GenerateTemplateEx(IParamBlock2* block, const MCHAR* title, int width, Pb2ExtraControl** extras,
                                         int extraCount);
  // One map's rollout with extra controls below its rows.
  static DLGTEMPLATE* GenerateTemplateEx(IParamBlock2* block, const MCHAR* title, int width, int mapID,
                                         Pb2ExtraControl** extras, int extraCount);
  static void ReleaseDlgTemplate(DLGTEMPLATE* tmpl);
};
