// hosttest2011: the test host library, its classes and entry points.
#include "platform/host/testplugins/hosttest/TestChannelElement.h"
#include "platform/host/testplugins/hosttest/TestChecker.h"
#include "platform/host/testplugins/hosttest/TestDialogMtl.h"
#include "platform/host/testplugins/hosttest/TestMapMtl.h"
#include "platform/host/testplugins/hosttest/TestMtl.h"
#include "platform/host/testplugins/hosttest/TestSceneObjects.h"

namespace {

TestHostClassDesc<TestChecker> checkerDesc("TestChecker", TEXMAP_CLASS_ID, Class_ID(0x7e571001, 0x2a5c0001));
TestHostClassDesc<TestMtl> mtlDesc("TestMtl", MATERIAL_CLASS_ID, Class_ID(0x7e571002, 0x2a5c0002));

// The blocks take these defaults by address, so the constants stand before them and live as long
// as the library.
const Color white(1.0f, 1.0f, 1.0f);
const AColor clearBlack(0.0f, 0.0f, 0.0f, 1.0f);
const Point3 origin(0.0f, 0.0f, 0.0f);
const Color orange(1.0f, 0.5f, 0.0f);

// Table types take an extra count between type and flags: weights starts with 3 entries and so has
// three pairs of edit and spinner ids, while nodes starts with 0. nodes and checker_old_bitmap
// have no p_ui and get no control. The range of size starts at 0.01, which keeps it above zero.
ParamBlockDesc2 checkerParams(0, "TestChecker parameters", 0, &checkerDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0, 0, 0, 0, 0,
  nullptr,
  checker_size, "size", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 1.0, p_range, 0.01, 100.0,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 10000, 10001, SPIN_AUTOSCALE, p_end,
  checker_repeat, "repeat", TYPE_INT, 0, 0, p_default, 4, p_range, 1, 64,
    p_ui, TYPE_SPINNER, EDITTYPE_INT, 10002, 10003, SPIN_AUTOSCALE, p_end,
  checker_invert, "invert", TYPE_BOOL, 0, 0, p_default, 0, p_ui, TYPE_SINGLECHEKBOX, 10004, p_end,
  checker_color1, "color1", TYPE_RGBA, P_ANIMATABLE, 0, p_default, &white, p_ui, TYPE_COLORSWATCH, 10005, p_end,
  checker_color2, "color2", TYPE_FRGBA, 0, 0, p_default, &clearBlack, p_ui, TYPE_COLORSWATCH, 10006, p_end,
  checker_offset, "offset", TYPE_POINT3, 0, 0, p_default, &origin,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 10007, 10008, 10009, 10010, 10011, 10012, SPIN_AUTOSCALE, p_end,
  checker_label, "label", TYPE_STRING, 0, 0, p_default, "checker", p_ui, TYPE_EDITBOX, 10013, p_end,
  checker_image, "image", TYPE_FILENAME, 0, 0, p_default, "", p_ui, TYPE_FILEOPENBUTTON, 9001, p_file_types, 101, p_end,
  checker_weights, "weights", TYPE_FLOAT_TAB, 3, 0, 0, p_default, 0.5, p_range, 0.0, 1.0,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 10014, 10015, 10016, 10017, 10018, 10019, SPIN_AUTOSCALE, p_end,
  checker_map, "map", TYPE_TEXMAP, 0, 0, p_ui, TYPE_TEXMAPBUTTON, 10020, p_subtexno, 0, p_end,
  checker_nodes, "nodes", TYPE_INODE_TAB, 0, 0, 0, p_end,
  checker_old_bitmap, "", TYPE_BITMAP, 0, 0, p_end,
  p_end);

// p_subtexno makes diffuse_map sub-map 0 and bump_map sub-map 1, and p_submtlno makes base
// sub-material 0; sub-map numbers must stay distinct within the block. The two entries of maps
// have neither a sub-map number nor a control.
ParamBlockDesc2 mtlParams(0, "TestMtl parameters", 0, &mtlDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0, 0, 0, 0, 0, nullptr,
  mtl_diffuse, "diffuse", TYPE_RGBA, P_ANIMATABLE, 0, p_default, &white, p_ui, TYPE_COLORSWATCH, 10100, p_end,
  mtl_diffuse_map, "diffuse_map", TYPE_TEXMAP, 0, 0, p_ui, TYPE_TEXMAPBUTTON, 10101, p_subtexno, 0, p_end,
  mtl_maps, "maps", TYPE_TEXMAP_TAB, 2, 0, 0, p_end,
  mtl_base, "base", TYPE_MTL, 0, 0, p_ui, TYPE_MTLBUTTON, 10102, p_submtlno, 0, p_end,
  mtl_glossiness, "glossiness", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.25, p_range, 0.0, 1.0,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 10103, 10104, SPIN_AUTOSCALE, p_end,
  mtl_viewport, "viewport color", TYPE_RGBA, 0, 0, p_default, &orange, p_ui, TYPE_COLORSWATCH, 10105, p_end,
  mtl_bump_map, "bump_map", TYPE_TEXMAP, 0, 0, p_ui, TYPE_TEXMAPBUTTON, 10106, p_subtexno, 1, p_end,
  p_end);

}  // namespace

// The descriptors have internal linkage, so the shell's constructor and other source files reach
// them through these accessors.
ClassDesc2* TestChecker::classDesc() { return &checkerDesc; }
ParamBlockDesc2* TestChecker::mainDesc() { return &checkerParams; }
ClassDesc2* TestMtl::classDesc() { return &mtlDesc; }
ParamBlockDesc2* TestMtl::mainDesc() { return &mtlParams; }

HOST_PLUGIN_EXPORT const MCHAR* LibDescription() { return "Tesk host test library"; }
// Must equal the number of cases in LibClassDesc, as the host asks for indices 0 to 7; a class
// added there without raising this count would not be found.
HOST_PLUGIN_EXPORT int LibNumberClasses() { return 8; }
// The pointers lead to static objects that stay owned by the library; an index outside 0 to 7
// gives null.
HOST_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) {
  switch (i) {
    case 0: return &checkerDesc;
    case 1: return &mtlDesc;
    case 2: return TestDialogMtl::classDesc();
    case 3: return TestChannelElement::classDesc();
    case 4: return TestSphere::classDesc();
    case 5: return TestScaleModifier::classDesc();
    case 6: return TestRenderHook::classDesc();
    case 7: return TestMapMtl::classDesc();
    default: return nullptr;
  }
}
// The host compares this with its own SDK version before it accepts the library.
HOST_PLUGIN_EXPORT ULONG LibVersion() { return VERSION_3DSMAX; }
// Nonzero reports success; nothing needs setting up here, as the descriptors are static objects.
HOST_PLUGIN_EXPORT int LibInitialize() { return 1; }
HOST_PLUGIN_EXPORT int LibShutdown() { return 1; }
