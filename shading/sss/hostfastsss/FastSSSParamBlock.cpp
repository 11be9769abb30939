/*
 * Fills the material's parameter block at construction, one AddParam call per parameter, through
 * small lambdas that each fix a parameter's type and the kind of control it gets. The lambdas with
 * a control draw identifiers from the shared counter as they run, so the order of the calls below
 * settles which control gets which number. From 100, the two integer spinners take 100 to 103 and
 * the back slot ends at 128. Moving, adding or dropping a call with a control renumbers those
 * after it.
 */
#include "shading/sss/hostfastsss/FastSSSParamBlock.h"

#include "platform/host/sdk/AColor.h"

FastSSSParamBlockDesc::FastSSSParamBlockDesc(ClassDesc2* cd, ControlIdCounter& ids)
    : ParamBlockDesc2(0, "SkeletonTexmap parameters", 0, cd, P_AUTO_CONSTRUCT | P_AUTO_UI, 0,
                      0, 0, 0, 0, nullptr, p_end) {
  // Built here, not at namespace scope: a library's block is built by a
  // static initialiser, which may run before this file's own.
  const Color kShallow(0.616f, 0.584f, 0.357f), kDeep(0.8f, 0.0f, 0.0f), kBack(1.0f, 0.0f, 0.0f);
  auto floatSpin = [&](ParamID id, const char* name, int type, double def, double lo, double hi, bool anim,
                       float scale) {
    // A spinner needs two identifiers, c for its edit field and c + 1 for its arrows, so both are
    // taken in one step.
    const int c = ids.take(2);
    AddParam(id, name, type, anim ? P_ANIMATABLE : 0, 0, p_default, def, p_range, lo, hi, p_ui, TYPE_SPINNER,
             type == TYPE_WORLD ? EDITTYPE_UNIVERSE : EDITTYPE_FLOAT, c, c + 1, scale, p_end);
  };
  auto intSpin = [&](ParamID id, const char* name, int def, int lo, int hi) {
    const int c = ids.take(2);
    AddParam(id, name, TYPE_INT, 0, 0, p_default, def, p_range, lo, hi, p_ui, TYPE_SPINNER, EDITTYPE_INT, c, c + 1,
             1.0f, p_end);
  };
  auto colour = [&](ParamID id, const char* name, const Color& def) {
    AddParam(id, name, TYPE_RGBA, 0, 0, p_default, &def, p_ui, TYPE_COLORSWATCH, ids.take(1), p_end);
  };
  // Takes nothing from the counter, so these parameters can move without renumbering the rollout.
  // The bounds are doubles, which is why the integer subdivs is added by hand below: a variadic
  // call does not convert them.
  auto noControl = [&](ParamID id, const char* name, int type, double def, double lo, double hi, bool anim) {
    AddParam(id, name, type, anim ? P_ANIMATABLE : 0, 0, p_default, def, p_range, lo, hi, p_end);
  };
  // Uses four identifiers: button, switch and two for the spinner. A slot that is neither shallow
  // nor deep gets the "back" names, so the bump slot must not be passed here.
  auto slot = [&](const FastSSSSlotDef& s, int number) {
    AddParam(s.texmap, s.texmap == fsss_shallow_texmap ? "shallow_texmap"
                       : s.texmap == fsss_deep_texmap  ? "deep_texmap"
                                                       : "back_texmap",
             TYPE_TEXMAP, 0, 0, p_ui, TYPE_TEXMAPBUTTON, ids.take(1), p_subtexno, number, p_end);
    AddParam(s.on, s.on == fsss_shallow_texmap_on ? "shallow_texmap_on"
                   : s.on == fsss_deep_texmap_on  ? "deep_texmap_on"
                                                  : "back_texmap_on",
             TYPE_BOOL, 0, 0, p_default, 1, p_ui, TYPE_SINGLECHEKBOX, ids.take(1), p_end);
    // A percentage: readMap scales it by 0.01, so the default 100 gives an amount of 1.
    floatSpin(s.multiplier,
              s.multiplier == fsss_shallow_texmap_multiplier ? "shallow_texmap_multiplier"
              : s.multiplier == fsss_deep_texmap_multiplier  ? "deep_texmap_multiplier"
                                                             : "back_texmap_multiplier",
              TYPE_FLOAT, 100.0, 0.0, 100.0, true, 1.0f);
  };

  intSpin(fsss_prepass_rate, "prepass_rate", -1, -100, 100);
  intSpin(fsss_interpolation_samples, "interpolation_samples", 128, 1, 1000);
  floatSpin(fsss_diffuse_roughness, "diffuse_roughness", TYPE_FLOAT, 0.25, 0.0, 0.999, false, 0.1f);
  floatSpin(fsss_shallow_radius, "shallow_radius", TYPE_WORLD, 5.0, 0.0, 1e9, true, 0.1f);
  colour(fsss_shallow_color, "shallow_color", kShallow);
  floatSpin(fsss_deep_radius, "deep_radius", TYPE_WORLD, 10.0, 0.0, 1e9, true, 0.1f);
  colour(fsss_deep_color, "deep_color", kDeep);
  floatSpin(fsss_backscatter_depth, "backscatter_depth", TYPE_WORLD, 0.0, 0.0, 1e6, false, 1.0f);
  floatSpin(fsss_back_radius, "back_radius", TYPE_WORLD, 10.0, 0.0, 1e9, true, 0.1f);
  colour(fsss_back_color, "back_color", kBack);
  // Read as the exponent of the layer colours, hence a lower bound above 0 and a neutral default
  // of 1.
  noControl(fsss_color_multiplier, "color_multiplier", TYPE_FLOAT, 1.0, 1e-6, 1e6, false);
  noControl(fsss_deep_filter_multiplier, "deep_filter_multiplier", TYPE_FLOAT, 1.0, 1e-6, 1e6, false);
  // The top of the range squares to 1e12 samples a point, past 32 bits; the Naive sample count is
  // bounded where it is computed, not here.
  AddParam(fsss_subdivs, "subdivs", TYPE_INT, P_ANIMATABLE, 0, p_default, 8, p_range, 1, 1000000, p_end);
  noControl(fsss_bias, "bias", TYPE_FLOAT, 0.0, -1e9, 1e9, true);
  noControl(fsss_trace_depth, "trace_depth", TYPE_FLOAT, 1.0, 0.0, 1e9, true);
  slot(kFastSSSSlotDefs[fsssSlotShallow], fsssSlotShallow);
  slot(kFastSSSSlotDefs[fsssSlotDeep], fsssSlotDeep);
  slot(kFastSSSSlotDefs[fsssSlotBack], fsssSlotBack);
  AddParam(fsss_bump, "bump", TYPE_TEXMAP, 0, 0, p_subtexno, int(fsssSlotBump), p_end);
  AddParam(fsss_bump_on, "bump_on", TYPE_BOOL, 0, 0, p_default, 1, p_end);
  noControl(fsss_bump_multiplier, "bump_multiplier", TYPE_FLOAT, 30.0, 0.0, 100.0, true);
  AddParam(fsss_algorithm, "algorithm", TYPE_INT, 0, 0, p_default, int(fsssFast), p_range, 0, 1, p_end);
}
