// The static descriptors of teskglsl2011, in their construction order: the
// default viewport colour, the two class descriptors, the two main block
// descriptors (whose controls take their ids from nextControlId), then the
// four tweak block descriptors.
#include "glsl/host/TeskGLSLClasses.h"

namespace {

// Default of the tweak colour parameters. It is passed by address, so it has to outlive the
// descriptors, and being defined above them it is constructed first.
const Color black(0.0f, 0.0f, 0.0f);

}  // namespace

// Passed by address to the material's main block descriptor, so it too must stay defined ahead of
// that descriptor.
const Color defaultViewportColor(1.0f, 0.5f, 0.0f);

namespace {

// Saved scenes find their class by superclass and Class_ID, so changing either number pair here or
// below would orphan objects in existing files.
SkeletonTexmapClassDesc texDesc("TeskGLSLTex", TEXMAP_CLASS_ID, Class_ID(0x255b6d8c, 0x327d6190));
SkeletonMtlClassDesc mtlDesc("TeskGLSLMtl", MATERIAL_CLASS_ID, Class_ID(0x3eaa4843, 0x75570b30));

// Control ids of the main rollouts: each block takes the next run of ids.
int nextControlId = 10000;
// Returns the first of n consecutive ids. The texture map's call takes 12 and gets 10000, leaving
// 10012; the material's takes 13 and gets 10012, leaving 10025.
int takeControlIds(int n) {
  const int first = nextControlId;
  nextControlId += n;
  return first;
}
// Must cover the highest offset each block uses: the shared parameters reach C + 11, so 12 ids,
// and the material's colour swatch at mtlC + 12 needs a 13th. Too small a count would make the two
// runs overlap.
constexpr int kTexControls = 12, kMtlControls = 13;
// Top of the time limit's range, which starts at 0. That parameter has no p_ui entry and so takes
// no control id.
constexpr int kMaxTimeLimitMs = 3600000;  // an hour a shading point
// Fixed ids, the same in both main blocks, unlike those drawn from takeControlIds.
constexpr int kShaderFileButton = 9001, kMaterialButton = 9002, kShaderNodeList = kShaderNodeListControl;
constexpr int kFileTypesString = 101;
// These two calls run in order of definition and before the descriptors that use their results.
// Swapping them would exchange the id runs.
const int texC = takeControlIds(kTexControls);
const int mtlC = takeControlIds(kMtlControls);

// The parameters both main blocks share; C is the block's first control id.
#define GLSL_MAIN_PARAMS(C)                                                                                          \
  glsl_shader_file, "shader_file", TYPE_FILENAME, 0, 0, p_default, "", p_ui, TYPE_FILEOPENBUTTON, kShaderFileButton, \
      p_file_types, kFileTypesString, p_end,                                                                         \
  glsl_material, "material", TYPE_MTL, 0, 0, p_ui, TYPE_MTLBUTTON, kMaterialButton, p_end,                         \
  glsl_shader_node, "shader_node", TYPE_INT, 0, 0, p_ui, TYPE_INTLISTBOX, kShaderNodeList, 0, p_end,              \
  glsl_refraction_ior, "refraction ior", TYPE_FLOAT, 0, 0, p_default, double(1.44f), p_range, 1.0, 4.0,          \
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, (C), (C) + 1, SPIN_AUTOSCALE, p_end,                                     \
  glsl_incident_ior, "incident ior", TYPE_FLOAT, 0, 0, p_default, 1.0, p_range, 1.0, 4.0,                         \
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, (C) + 2, (C) + 3, SPIN_AUTOSCALE, p_end,                                 \
  glsl_max_ray_depth, "max ray depth", TYPE_INT, 0, 0, p_default, 5, p_range, 0, 150,                             \
      p_ui, TYPE_SPINNER, EDITTYPE_INT, (C) + 4, (C) + 5, SPIN_AUTOSCALE, p_end,                                   \
  glsl_animation_time, "animation time", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.0,                             \
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, (C) + 6, (C) + 7, SPIN_AUTOSCALE, p_end,                                 \
  glsl_show_preview, "show preview", TYPE_BOOL, 0, 0, p_default, 1, p_ui, TYPE_SINGLECHEKBOX, (C) + 8, p_end,     \
  glsl_clamp_result, "clamp shader result", TYPE_BOOL, 0, 0, p_default, 0, p_ui, TYPE_SINGLECHEKBOX, (C) + 9, p_end, \
  glsl_clamping_limit, "clamping limit", TYPE_FLOAT, 0, 0, p_default, 1.0, p_range, 0.0, 1000.0,                 \
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, (C) + 10, (C) + 11, SPIN_AUTOSCALE, p_end,                               \
  glsl_time_limit, "time limit", TYPE_INT, 0, 0, p_default, int(TUtils::MtlGLSL::kDefaultTimeLimitMs),           \
      p_range, 0, kMaxTimeLimitMs, p_end

// P_AUTO_CONSTRUCT lets MakeAutoParamBlocks create this block in the shell's constructor. The
// first 0 after the flags is its reference number, which SetReference stores as mainBlock.
ParamBlockDesc2 glslTexParamsDesc(0, "TeskGLSLTex parameters", 0, &texDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0, 0, 0, 0, 0,
  nullptr, GLSL_MAIN_PARAMS(texC), p_end);
// The viewport colour exists for the material alone. Its control id is 10012 + 12 = 10024, just
// after the shared run 10012 to 10023.
ParamBlockDesc2 glslMtlParamsDesc(0, "TeskGLSLMtl parameters", 0, &mtlDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0, 0, 0, 0, 0,
  nullptr, GLSL_MAIN_PARAMS(mtlC),
  glsl_viewport_color, "viewport color", TYPE_RGBA, 0, 0, p_default, &defaultViewportColor,
    p_ui, TYPE_COLORSWATCH, mtlC + 12, p_end,
  p_end);

// The seven parameters of tweak slot N.
#define TWEAK_SPINNER_PAIRS(B, first) (B) + (first), (B) + (first) + 4, (B) + (first) + 1, (B) + (first) + 5, \
  (B) + (first) + 2, (B) + (first) + 6, (B) + (first) + 3, (B) + (first) + 7
// Control offsets from tweakControlBase(N): 0 the check box, 1 to 8 bvec, 9 to 16 ivec, 17 to 24
// fvec, 25 the swatch, 27 the texmap button, which SkelTexParamDlg looks up by that same offset.
// Each vector has four edit fields followed by four spinners, listed in pairs: first = 1 gives 1
// and 5, 2 and 6, 3 and 7, 4 and 8. p_subtexno N makes the button's sub-texmap index equal the
// slot.
#define TWEAK_SLOT(N)                                                                                             \
  tweakParamId(N, kSlotBool), "tweak_bool_" #N, TYPE_BOOL, 0, 0, p_default, 0,                                    \
      p_ui, TYPE_SINGLECHEKBOX, tweakControlBase(N), p_end,                                                       \
  tweakParamId(N, kSlotBVec), "tweak_bvec_" #N, TYPE_INT_TAB, 4, 0, 0, p_default, 0, p_range, 0, 1,              \
      p_ui, TYPE_SPINNER, EDITTYPE_INT, TWEAK_SPINNER_PAIRS(tweakControlBase(N), 1), SPIN_AUTOSCALE, p_end,        \
  tweakParamId(N, kSlotIVec), "tweak_ivec_" #N, TYPE_INT_TAB, 4, 0, 0, p_default, 0,                             \
      p_range, -1000000000, 1000000000,                                                                           \
      p_ui, TYPE_SPINNER, EDITTYPE_INT, TWEAK_SPINNER_PAIRS(tweakControlBase(N), 9), SPIN_AUTOSCALE, p_end,        \
  tweakParamId(N, kSlotFVec), "tweak_fvec_" #N, TYPE_FLOAT_TAB, 4, 0, 0, p_default, 0.0, p_range, -1e9, 1e9,     \
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, TWEAK_SPINNER_PAIRS(tweakControlBase(N), 17), SPIN_AUTOSCALE, p_end,     \
  tweakParamId(N, kSlotColor), "tweak_color_" #N, TYPE_RGBA, 0, 0, p_default, &black,                            \
      p_ui, TYPE_COLORSWATCH, tweakControlBase(N) + 25, p_end,                                                    \
  tweakParamId(N, kSlotOldBitmap), "", TYPE_BITMAP, 0, 0, p_end,                                                  \
  tweakParamId(N, kSlotTexmap), "tweak_texmap_" #N, TYPE_TEXMAP, 0, 0,                                            \
      p_ui, TYPE_TEXMAPBUTTON, tweakControlBase(N) + 27, p_subtexno, N, p_end
#define TWEAK_SLOTS_12                                                                                          \
  TWEAK_SLOT(0), TWEAK_SLOT(1), TWEAK_SLOT(2), TWEAK_SLOT(3), TWEAK_SLOT(4), TWEAK_SLOT(5), TWEAK_SLOT(6),      \
  TWEAK_SLOT(7), TWEAK_SLOT(8), TWEAK_SLOT(9), TWEAK_SLOT(10), TWEAK_SLOT(11)
// Extends the shorter list, so slots 0 to 11 have the same parameter and control ids in both
// layouts.
#define TWEAK_SLOTS_24                                                                                          \
  TWEAK_SLOTS_12, TWEAK_SLOT(12), TWEAK_SLOT(13), TWEAK_SLOT(14), TWEAK_SLOT(15), TWEAK_SLOT(16),               \
  TWEAK_SLOT(17), TWEAK_SLOT(18), TWEAK_SLOT(19), TWEAK_SLOT(20), TWEAK_SLOT(21), TWEAK_SLOT(22), TWEAK_SLOT(23)

// Flags 0: these blocks are not built automatically, since their number follows the shader's
// groups. cloneShader, for one, creates them with CreateParameterBlock2 and attaches block i as
// reference i + 1.
ParamBlockDesc2 glslTexMetaSLTweaksDesc(1, "TeskGLSLTex MetaSL tweaks", 0, &texDesc, 0, TWEAK_SLOTS_12, p_end);
ParamBlockDesc2 glslMtlMetaSLTweaksDesc(1, "TeskGLSLMtl MetaSL tweaks", 0, &mtlDesc, 0, TWEAK_SLOTS_12, p_end);
// Block id 2 with 24 slots keeps the GLSL layout apart from the MetaSL one, id 1 with 12 slots,
// under the same class descriptor.
ParamBlockDesc2 glslTexGLSLTweaksDesc(2, "TeskGLSLTex GLSL tweaks", 0, &texDesc, 0, TWEAK_SLOTS_24, p_end);
ParamBlockDesc2 glslMtlGLSLTweaksDesc(2, "TeskGLSLMtl GLSL tweaks", 0, &mtlDesc, 0, TWEAK_SLOTS_24, p_end);

}  // namespace

ClassDesc2* TeskGLSLTex::classDesc() { return &texDesc; }
ParamBlockDesc2* TeskGLSLTex::mainDesc() { return &glslTexParamsDesc; }
// An object's tweak blocks follow one layout, picked by the kind of shader: true gives 24 slots,
// false 12.
ParamBlockDesc2* TeskGLSLTex::tweakDescOf(bool glsl) { return glsl ? &glslTexGLSLTweaksDesc : &glslTexMetaSLTweaksDesc; }
ClassDesc2* TeskGLSLMtl::classDesc() { return &mtlDesc; }
ParamBlockDesc2* TeskGLSLMtl::mainDesc() { return &glslMtlParamsDesc; }
ParamBlockDesc2* TeskGLSLMtl::tweakDescOf(bool glsl) { return glsl ? &glslMtlGLSLTweaksDesc : &glslMtlMetaSLTweaksDesc; }

namespace {
// Null until setGlslModuleInstance is called, which must precede any dialog: the rollouts and the
// message resource are created with this handle.
HINSTANCE moduleInstance = nullptr;
}  // namespace

HINSTANCE glslModuleInstance() { return moduleInstance; }
void setGlslModuleInstance(HINSTANCE h) { moduleInstance = h; }

// Index 0 is the texture map and 1 the material; any other index, negative ones included, gives
// null.
ClassDesc2* glslClassDesc(int i) {
  switch (i) {
    case 0: return &texDesc;
    case 1: return &mtlDesc;
    default: return nullptr;
  }
}
