// The light meter of tesklightmeter2011.so through the host's loader: its
// block and constraints, the grid mesh and boxes, creation by a drag, the
// drawing in a recording graphics window, the rollout's enabling rule, the
// CSV report under injected locales, and scripting; and the same roads
// through hostprobe.
#include "host/framework/tests/HostLibraryTest.h"
#include "host/lights/lightmeter/LightMeter.h"
#include "platform/host/HostCreateMode.h"
#include "platform/host/HostRenderers.h"
#include "platform/host/HostScene.h"
#include "platform/host/sdk/DaylightSystem.h"
#include "platform/host/sdk/GraphicsWindow.h"
#include "platform/host/sdk/HostDialogs.h"
#include "platform/host/sdk/HostResources.h"
#include "platform/host/sdk/Locale.h"
#include "platform/host/sdk/RemapDir.h"
#include "platform/host/sdk/ScriptListener.h"
#include "platform/host/sdk/ViewExp.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Every lookup goes through the loader's registry for this one library, so the tests meet the
// meter as a host does, through its class descriptors.
HostPluginManager& meterLibrary() { return hostLibrary("tesklightmeter2011.so"); }

// Gives null for a class the library does not register, which lets a caller assert on the lookup
// before using the descriptor.
ClassDesc* meterClass(const char* name) {
  const HostClass* c = meterLibrary().registry().find(name);
  return c ? c->desc : nullptr;
}

// A host scene holding one meter on a node named "Meter01" at `at`.
struct MeterScene {
  // Built over the library's registry, so that CreateInstance can find the meter's class by its
  // id. As a member initialiser it is ready before the constructor's body uses it.
  HostScene scene{&meterLibrary().registry()};
  LightMeter* meter = nullptr;
  HostSceneNode* node = nullptr;
  explicit MeterScene(Point3 at = {0, 0, 0}) {
    meter = static_cast<LightMeter*>(scene.CreateInstance(HELPER_CLASS_ID, Class_ID(0x77ec0e7b, 0x66981e11)));
    // A constructor cannot hold a fatal gtest assertion, so a failed creation leaves both pointers
    // null for the test to check.
    if (!meter) return;
    node = static_cast<HostSceneNode*>(scene.CreateObjectNode(meter));
    node->SetName("Meter01");
    node->SetNodeTM(0, TransMatrix(at));
  }
  IParamBlock2* pb() { return meter->pblock2; }
  // Tables of equal values: n entries of `v` (directions `d`).
  void fill(ParamID id, int n, float v) {
    // The count comes first, so that the indices 0 to n - 1 exist when the values are set. The
    // last argument of SetValue is the index in the table and the second the time: fill(lm_total,
    // 4, 50) makes the four entries 50.
    pb()->SetCount(id, n);
    for (int k = 0; k < n; k++) pb()->SetValue(id, 0, v, k);
  }
  // The same for tables of points, such as the direction tables, which take a Point3 an entry.
  void fillDirections(ParamID id, int n, Point3 d) {
    pb()->SetCount(id, n);
    for (int k = 0; k < n; k++) pb()->SetValue(id, 0, d, k);
  }
  // Goes through the published interface by function id, the road a script takes. The returned
  // value is dropped, since the tests look at the status and the side effects; a meter without the
  // interface reads as FPS_FAIL. The parameters are taken by value because Invoke wants a pointer
  // it may write through.
  FPStatus call(FunctionID id, FPParams params = {}) {
    FPValue result;
    auto* fpi = static_cast<FPInterface*>(meter->GetInterface(teskLightMeterInterfaceID()));
    return fpi ? fpi->Invoke(id, result, &params) : FPS_FAIL;
  }
  // Saves through SaveCSV and reads the file back whole. The call's status is not looked at: a
  // file that cannot be opened reads as an empty string, which fails the comparison in the test.
  std::string report(const std::string& path) {
    call(TeskLightMeterFPInterface::fn_SaveCSV, {FPValue::String(path)});
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

// The same name gives the same path in every test, so a test that must prove a file was written
// now removes the old one first. Creating a folder that exists already is no error.
std::string tempPath(const std::string& name) {
  const std::string dir = testing::TempDir() + "lightmeter";
  std::filesystem::create_directories(dir);
  return dir + "/" + name;
}

// Checks the components apart and without stopping the test, so one failure shows each component
// that is off.
void expectNear(const Point3& a, const Point3& b, float tolerance, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// The local point of a drawn world point of the meter's node.
Point3 local(const HostSceneNode* node, const Point3& world) {
  // Drawn records hold world points, while the expected grid points are in the meter's own space.
  // Points are row vectors here: world = local * TM, hence local = world * Inverse(TM). The cast
  // is there because the node arrives const and GetObjectTM is called on a non-const one.
  return world * Inverse(const_cast<HostSceneNode*>(node)->GetObjectTM(0));
}

// The second header line of every report. A separator is a comma followed by a tab, here and in
// the point lines.
const std::string kColumns = "Position,\tDirect,\tIndirect,\tTotal,\tDaylight factor,\tPosX,\tPosY,\tPosZ\n";

}  // namespace

TEST(LightMeterBlock, OrderDefaultsAndTheMinMaxConstraint) {
  MeterScene s;
  ASSERT_NE(s.meter, nullptr);
  ParamBlockDesc2* d = s.pb()->GetDesc();
  EXPECT_EQ(d->ID, 1);
  EXPECT_STREQ(d->int_name, "LightMeterPB");
  const char* names[] = {"active", "width",     "length",   "wsegs",    "lsegs",     "orient",     "colors",
                         "text",   "log",       "min",      "max",      "dispvalue", "total",      "direct",
                         "indirect", "daylight", "total_dir", "direct_dir", "indirect_dir", ""};
  // Parallel to the names above, in the descriptor's order, which is not the order of the ids:
  // dispvalue has 9 but stands after max with 13. The ids 40, 41 and 42 follow total, direct and
  // indirect, and the display test counts on that when it adds dispvalue to lm_total.
  const ParamID ids[] = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 9, 40, 41, 42, 43, 50, 51, 52, 14};
  ASSERT_EQ(d->Count(), 20);
  for (int i = 0; i < d->Count(); i++) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(d->paramDef(i).ID, ids[i]);
    EXPECT_STREQ(d->paramDef(i).int_name, names[i]);
    EXPECT_EQ(d->paramDef(i).flags & P_ANIMATABLE, 0) << "nothing is animatable";
  }
  EXPECT_EQ(s.pb()->GetInt(lm_wsegs), 3);
  EXPECT_EQ(s.pb()->GetInt(lm_lsegs), 3);
  EXPECT_EQ(s.pb()->GetFloat(lm_max), 10000.0f);
  EXPECT_EQ(s.pb()->Count(lm_total), 0);
  EXPECT_EQ(s.meter->GetInterface(teskLightMeterInterfaceID()) != nullptr, true);
  CStr name("");
  s.meter->GetClassName(name);
  EXPECT_STREQ(name.data(), "TeskLightMeter");
  EXPECT_EQ(s.meter->SuperClassID(), HELPER_CLASS_ID);

  // A clone is a new meter of the class with a copy of the block.
  s.pb()->SetValue(lm_width, 0, 4.0f);
  // The width was changed before cloning, and the two blocks must be different objects, so the
  // copy has to carry the value over without sharing the block.
  RemapDir remap;
  auto* copy = static_cast<LightMeter*>(s.meter->Clone(remap));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->ClassID(), s.meter->ClassID());
  ASSERT_NE(copy->pblock2, nullptr);
  EXPECT_NE(copy->pblock2, s.pb());
  EXPECT_EQ(copy->pblock2->GetFloat(lm_width), 4.0f);
  // The clone hangs on no node, so the test deletes it itself.
  copy->DeleteMe();

  // One walk of the constraint: a starting pair, then one more set of `last` that may cross the
  // other bound.
  struct Case {
    const char* label;
    float min, max;  // set in this order
    // Which bound is set last; that is the one expected to give way.
    ParamID last;
    float setLast;
    float wantMin, wantMax;
  } cases[] = {
      {"min above max becomes max", 0, 10000, lm_min, 20000, 10000, 10000},
      {"max below min becomes min", 10, 10000, lm_max, 5, 10, 10},
      {"within the pair nothing moves", 10, 100, lm_min, 50, 50, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Min goes to 0 before the new max is set. Otherwise a min left by the case before could lift
    // that max: the first case ends with min at 10000.
    s.pb()->SetValue(lm_min, 0, 0.0f);
    s.pb()->SetValue(lm_max, 0, c.max);
    s.pb()->SetValue(lm_min, 0, c.min);
    // The bound just set is the one clamped and the other stays. With 0 and 10000, setting min to
    // 20000 leaves both at 10000; with 10 and 10000, setting max to 5 leaves both at 10.
    s.pb()->SetValue(c.last, 0, c.setLast);
    EXPECT_EQ(s.pb()->GetFloat(lm_min), c.wantMin);
    EXPECT_EQ(s.pb()->GetFloat(lm_max), c.wantMax);
  }
}

TEST(LightMeterBlock, AttachKeepsTheHandleAndInitialisesNoControls) {
  ClassDesc* d = meterClass("TeskLightMeter");
  ASSERT_NE(d, nullptr);
  const HINSTANCE kept = d->HInstance();
  ASSERT_NE(kept, nullptr) << "kept on process attach";
  // RTLD_NOLOAD loads nothing and gives a handle just when the library is already in the process,
  // so DllMain below is that of the very copy whose class was looked up. The call still adds a
  // reference, which the dlclose at the end gives back.
  void* lib = dlopen((std::string(TESK_HOST_PLUGIN_DIR) + "/tesklightmeter2011.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(lib, nullptr);
  auto dllMain = reinterpret_cast<BOOL (*)(HINSTANCE, ULONG, void*)>(dlsym(lib, "DllMain"));
  ASSERT_NE(dllMain, nullptr);
  // Taken before the calls, so that the comparison at the end shows whether any of them
  // initialised controls.
  const HostResourceCounts before = hostResourceCounts();
  // A made-up handle that differs from the kept one: if another reason stored it, the descriptor's
  // handle would change.
  HINSTANCE other = reinterpret_cast<HINSTANCE>(uintptr_t(0x1000));
  for (ULONG reason : {DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_PROCESS_DETACH}) {
    SCOPED_TRACE(reason);
    EXPECT_EQ(dllMain(other, reason, nullptr), TRUE);
    EXPECT_EQ(d->HInstance(), kept) << "only a process attach keeps a handle";
  }
  // The drop-down list's strings and the legend are the library's resources.
  const char* texts[] = {"Total illuminance", "Direct illuminance", "Indirect illuminance", "Day light factor"};
  // The four strings have consecutive ids, 102 to 105. LoadStringA returns the length it copied,
  // so 0 means that the string is missing.
  for (int i = 0; i < 4; i++) {
    char text[64];
    EXPECT_GT(LoadStringA(kept, UINT(102 + i), text, sizeof text), 0) << 102 + i;
    EXPECT_STREQ(text, texts[i]);
  }
  // The bitmap may share the number 103 with a string, since resources are looked up by type and
  // id together. A loaded bitmap belongs to the caller, hence the DeleteObject.
  HBITMAP legend = LoadBitmapA(kept, MAKEINTRESOURCEA(103));
  EXPECT_NE(legend, nullptr);
  if (legend) DeleteObject(legend);
  EXPECT_EQ(hostResourceCounts().customControlInits, before.customControlInits);
  EXPECT_EQ(hostResourceCounts().commonControlInits, before.commonControlInits);
  // This program loads no other library: none has initialised the host's controls.
  EXPECT_EQ(before.customControlInits, 0);
  EXPECT_EQ(before.commonControlInits, 0);
  dlclose(lib);
}

TEST(LightMeterGrid, MeshTextureVerticesAndBoxes) {
  // A grid of n points along x and m along y over a rectangle W by L. Two of the cases have n, m,
  // W and L unequal where it matters, so that swapped axes would show.
  struct Case {
    int n, m;
    float W, L;
  } cases[] = {{2, 2, 4, 2}, {3, 3, 4, 2}, {4, 2, 3, 1}};
  // Away from the origin, so that the local and the world box cannot be mistaken for each other.
  MeterScene s({10, 20, 30});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " x " << c.m << " over " << c.W << " x " << c.L);
    s.pb()->SetValue(lm_wsegs, 0, c.n);
    s.pb()->SetValue(lm_lsegs, 0, c.m);
    s.pb()->SetValue(lm_width, 0, c.W);
    s.pb()->SetValue(lm_length, 0, c.L);
    // Setting parameters is followed by an explicit build, since the mesh is read directly below.
    s.meter->BuildMesh(0);
    const Mesh& mesh = s.meter->mesh;
    // The segment parameters count points, not cells: 4 x 2 gives 8 vertices and 3 x 1 cells, thus
    // 6 faces.
    ASSERT_EQ(mesh.getNumVerts(), c.n * c.m);
    ASSERT_EQ(mesh.getNumFaces(), 2 * (c.n - 1) * (c.m - 1));
    expectNear(mesh.verts.front(), {-c.W / 2, -c.L / 2, 0}, 1e-6f, "point 0 at the low corner");
    expectNear(mesh.verts.back(), {c.W / 2, c.L / 2, 0}, 1e-6f, "the last point at the high corner");
    // Point (i, j) has index j * n + i. With n = 4, vertex 3 ends the first row and vertex 4
    // begins the second.
    expectNear(mesh.verts[size_t(c.n - 1)], {c.W / 2, -c.L / 2, 0}, 1e-6f, "row 0 runs along x");
    // Cell 0: (0, 1, n + 1) showing edges 0 and 1, then (0, n + 1, n) showing edges 1 and 2.
    const Face& a = mesh.faces[0];
    const Face& b = mesh.faces[1];
    // With n = 3 the first cell has the corners 0, 1, 4 and 3, split into the faces (0, 1, 4) and
    // (0, 4, 3).
    EXPECT_EQ(std::vector<DWORD>(a.v, a.v + 3), (std::vector<DWORD>{0, 1, DWORD(c.n + 1)}));
    EXPECT_EQ(std::vector<DWORD>(b.v, b.v + 3), (std::vector<DWORD>{0, DWORD(c.n + 1), DWORD(c.n)}));
    // Edge i joins corner i to the next one. The hidden edges, 2 of the first face and 0 of the
    // second, are both the cell's diagonal, so a wireframe shows rectangles and no triangles.
    EXPECT_TRUE(a.getEdgeVis(0) && a.getEdgeVis(1) && !a.getEdgeVis(2));
    EXPECT_TRUE(!b.getEdgeVis(0) && b.getEdgeVis(1) && b.getEdgeVis(2));
    EXPECT_EQ(a.smGroup, 1u);
    ASSERT_GE(mesh.getNumMaps(), 3);
    ASSERT_TRUE(mesh.mapSupport(1));
    Mesh& writable = s.meter->mesh;
    // The texture runs from 0 to 1 across the whole grid, whatever its size, so the last point has
    // (1, 1).
    expectNear(writable.Map(1).tv.back(), {1, 1, 0}, 1e-6f, "texture corner");
    // The texture faces use the same indices as the mesh faces: the second face's middle corner is
    // n + 1 in both.
    EXPECT_EQ(writable.Map(1).tf[1].t[1], DWORD(c.n + 1));

    Box3 box;
    s.meter->GetLocalBoundBox(0, s.node, nullptr, box);
    expectNear(box.pmin, {-c.W / 2, -c.L / 2, 0}, 1e-6f, "local box");
    // The mesh is flat, so the height comes from the icon: 0.15 of the diagonal, for 4 by 2 about
    // 0.15 * 4.472 = 0.671.
    expectNear(box.pmax, {c.W / 2, c.L / 2, 0.15f * std::hypot(c.W, c.L)}, 1e-5f, "local box: the icon's top");
    Box3 world;
    s.meter->GetWorldBoundBox(0, s.node, nullptr, world);
    // The node is moved but not turned, so the world box's low corner is the local one shifted by
    // the node's position.
    expectNear(world.pmin, box.pmin + Point3(10, 20, 30), 1e-5f, "world box");
  }
  // The validity asked for at time 7 runs from 7 to 8, not over all time, so a result taken at one
  // time is not held good for another.
  EXPECT_EQ(s.meter->ObjectValidity(7).Start(), 7);
  EXPECT_EQ(s.meter->ObjectValidity(7).End(), 8);

  // The measuring plane builds once from its fields, and its box is a thin slab.
  ClassDesc* planeClass = meterClass("RendPlane");
  ASSERT_NE(planeClass, nullptr);
  auto* plane = static_cast<RendPlane*>(planeClass->Create(FALSE));
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(plane->NumParamBlocks(), 0);
  // The fields are filled before the first build, because a plane that has faces is not built
  // again.
  plane->wPoints = 3, plane->lPoints = 2, plane->width = 2, plane->length = 1;
  // Starts as TRUE, so the FALSE below must come from GetRenderMesh: the mesh stays the plane's
  // and the caller must not delete it.
  BOOL needDelete = TRUE;
  Mesh* render = plane->GetRenderMesh(0, nullptr, needDelete);
  ASSERT_NE(render, nullptr);
  EXPECT_FALSE(needDelete);
  EXPECT_EQ(render->getNumVerts(), 6);
  EXPECT_EQ(render->getNumFaces(), 4);
  // A rebuild with 5 x 2 points would have 10 vertices; the 6 of the first build must stay.
  plane->wPoints = 5;
  plane->BuildMesh(0);
  EXPECT_EQ(plane->mesh.getNumVerts(), 6) << "a plane with faces keeps its mesh";
  Box3 slab;
  // Neither node nor view is given, so this box comes from the plane's own data: half of width 2
  // and of length 1, and 0.1 either way in z.
  plane->GetLocalBoundBox(0, nullptr, nullptr, slab);
  expectNear(slab.pmin, {-1, -0.5f, -0.1f}, 1e-6f, "plane box");
  expectNear(slab.pmax, {1, 0.5f, 0.1f}, 1e-6f, "plane box");
  plane->DeleteMe();
}

TEST(LightMeterCreate, ADragMakesAGridCentredOnItsNode) {
  // A plan view 400 pixels wide that shows 40 units at the construction plane: 0.1 a pixel.
  HostScene scene{&meterLibrary().registry()};
  ViewExp* v = scene.addViewport("Plan", 400, 400);
  // The eye is 20 above the plane with a field of view of 90 degrees, so half the width shows 20 *
  // tan(45) = 20 units.
  v->setEye({0, 0, 20}, {0, 0, 0}, float(M_PI / 2));
  ClassDesc* c = meterClass("TeskLightMeter");
  ASSERT_NE(c, nullptr);
  HostCreateMode mode(scene, c);
  scene.PushCommandMode(&mode);
  const HWND w = v->GetHWnd();
  // Pixel y grows downwards from the top and the view's centre is pixel (200, 200): (230 - 200) *
  // 0.1 = 3 and (200 - 180) * 0.1 = 2. A result of 1 keeps the creation going, 0 ends it.
  EXPECT_EQ(mode.proc(w, MOUSE_POINT, 0, 0, {230, 180}), 1) << "the first corner at (3, 2)";
  EXPECT_EQ(mode.proc(w, MOUSE_MOVE, 1, 0, {250, 190}), 1);
  EXPECT_EQ(mode.proc(w, MOUSE_MOVE, 1, 0, {270, 200}), 1) << "the opposite corner at (7, 0)";
  EXPECT_EQ(mode.proc(w, MOUSE_POINT, 1, 0, {270, 200}), 0) << "the release ends the creation";
  // The scene was given the address of a local object, so the mode is taken out once it is done.
  scene.RemoveMode(&mode);
  ASSERT_EQ(scene.nodes().size(), 1u);
  HostSceneNode* node = scene.nodes()[0].get();
  auto* meter = static_cast<LightMeter*>(node->GetObjectRef());
  // From (3, 2) to (7, 0) the y runs downwards, yet the length is positive: width 7 - 3 = 4,
  // length 2 - 0 = 2, centre (5, 1).
  EXPECT_NEAR(meter->pblock2->GetFloat(lm_width), 4, 1e-4);
  EXPECT_NEAR(meter->pblock2->GetFloat(lm_length), 2, 1e-4);
  expectNear(node->GetNodeTM(0).GetTrans(), {5, 1, 0}, 1e-4f, "the node at the rectangle's centre");
  meter->BuildMesh(0);
  ASSERT_EQ(meter->mesh.getNumVerts(), 9) << "the defaults: 3 x 3 points";
  expectNear(meter->mesh.verts[4], {0, 0, 0}, 1e-5f, "the middle point at the node's origin");
  // The last point is (2, 1) in the node's space and the node stands at (5, 1), which gives (7,
  // 2).
  expectNear(meter->mesh.verts[8] * node->GetObjectTM(0), {7, 2, 0}, 1e-4f, "the far corner");

  // An abort during the drag removes the node again.
  HostCreateMode again(scene, c);
  scene.PushCommandMode(&again);
  EXPECT_EQ(again.proc(w, MOUSE_POINT, 0, 0, {100, 100}), 1);
  // The node exists from the first press on, before anything is dragged; this is why an abort has
  // something to remove.
  EXPECT_EQ(scene.nodes().size(), 2u);
  EXPECT_EQ(again.proc(w, MOUSE_ABORT, 1, 0, {}), 0);
  EXPECT_EQ(scene.nodes().size(), 1u);
  scene.RemoveMode(&again);

  // hostprobe's scripted drag in its Perspective view and the new meter's drawing: grid lines, no values yet.
  const std::string script = tempPath("drag.txt");
  // The unnamed stream closes at the end of the statement, so the script is complete on disk
  // before hostprobe opens it.
  std::ofstream(script) << "press 150 110\nmove 170 130\nrelease 170 130\n";
  int status = 0;
  const std::string out = hostprobe("TeskLightMeter -create -script " + script + " -draw TeskLightMeter1", status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("\"TeskLightMeter1\" TeskLightMeter at ("), std::string::npos) << out;
  EXPECT_NE(out.find("  \"Create TeskLightMeter\"\n"), std::string::npos) << out;
  size_t polylines = 0, triangles = 0;
  // The line break and the indent in the search text keep the count to the lines of drawn records
  // and off other mentions of the word.
  for (size_t at = out.find("\n  polyline "); at != std::string::npos; at = out.find("\n  polyline ", at + 1)) polylines++;
  for (size_t at = out.find("\n  triangle "); at != std::string::npos; at = out.find("\n  triangle ", at + 1)) triangles++;
  EXPECT_EQ(polylines, 3u + 3u + 3u) << "three columns, three rows, the icon's line and arrow heads\n" << out;
  EXPECT_EQ(triangles, 0u) << out;
  EXPECT_NE(out.find("world box ("), std::string::npos) << out;
}

TEST(LightMeterDisplay, PseudoColoursValuesAndDirections) {
  // A 2 x 2 meter: face 0 is points (0, 1, 3), face 1 (0, 3, 2).
  struct Case {
    const char* label;
    bool log;
    float min, max;
    // 0 total, 1 direct, 2 indirect, 3 daylight factor.
    int dispvalue;
    float value;  // every point's value of the displayed quantity
    const char* colour;  // of every triangle corner
  } cases[] = {
      {"log from max/10000: 100 is half way", true, 0, 10000, 0, 100, "(0,1,0)"},
      {"daylight factor 50 percent: green whatever min and max", true, 5000, 6000, 3, 50, "(0,1,0)"},
      {"daylight factor 100 percent: red", false, 5000, 6000, 3, 100, "(1,0,0)"},
      {"exactly min: blue", false, 100, 200, 0, 100, "(0,0,1)"},
      {"the top of the scale: red", false, 100, 200, 1, 200, "(1,0,0)"},
      {"half a width above max: white", false, 0, 100, 2, 150, "(1,1,1)"},
      {"far above max: white", false, 0, 100, 0, 1e30f, "(1,1,1)"},
      {"a quarter: half blue, half green", false, 0, 100, 0, 25, "(0,0.5,0.5)"},
      {"half a width below min: black", false, 100, 200, 0, 50, "(0,0,0)"},
      {"equal bounds: the middle colour", false, 500, 500, 0, 3, "(0,1,0)"},
      {"log with equal bounds: the middle colour", true, 500, 500, 0, 3, "(0,1,0)"},
      {"log with both bounds 0: the middle colour", true, 0, 0, 0, 7, "(0,1,0)"},
      {"log of 0: the scale's low end", true, 0, 10000, 0, 0, "(0,0,1)"},
      {"a value that is no number: black", false, 0, 100, 0, std::nanf(""), "(0,0,0)"},
      {"an infinite value: white", false, 0, 100, 0, INFINITY, "(1,1,1)"},
  };
  MeterScene s;
  // Four points make two faces, and with one value at all of them every corner of both has the
  // same colour.
  s.pb()->SetValue(lm_wsegs, 0, 2);
  s.pb()->SetValue(lm_lsegs, 0, 2);
  s.pb()->SetValue(lm_width, 0, 2.0f);
  s.pb()->SetValue(lm_length, 0, 2.0f);
  // Directions and texts are switched off here, so the cases look at the coloured faces alone; the
  // part after the loop switches them on.
  s.pb()->SetValue(lm_orient, 0, 0);
  s.pb()->SetValue(lm_text, 0, 0);
  // The view is made directly and belongs to no scene. Its window records what is drawn, which
  // makes the drawing checkable without a screen.
  ViewExp view("Perspective", 320, 240);
  view.setEye({0, -20, 15}, {0, 0, 0}, 0.785398f);
  GraphicsWindow* gw = view.getGW();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    s.pb()->SetValue(lm_log, 0, c.log ? 1 : 0);
    // The order matters because of the constraint between the bounds: with min still 5000 from the
    // case before, a max of 200 would be lifted to 5000.
    s.pb()->SetValue(lm_min, 0, 0.0f);
    s.pb()->SetValue(lm_max, 0, c.max);
    s.pb()->SetValue(lm_min, 0, c.min);
    s.pb()->SetValue(lm_dispvalue, 0, c.dispvalue);
    // All four tables go back to zeros with an entry a point, so a drawing that reads the wrong
    // table shows the colour of 0 and not a value left by an earlier case.
    for (ParamID id : {lm_total, lm_direct, lm_indirect, lm_daylight}) s.fill(id, 4, 0);
    // The displayed quantity's table alone gets the value: dispvalue 2 picks lm_total + 2, the
    // indirect table.
    s.fill(c.dispvalue == 3 ? ParamID(lm_daylight) : ParamID(lm_total + c.dispvalue), 4, c.value);
    // The window gathers records over calls, so the earlier drawing's are dropped first.
    gw->clearRecords();
    s.meter->Display(0, s.node, &view, 0);
    const std::string corners = std::string("vertex colors ") + c.colour + " " + c.colour + " " + c.colour;
    int triangles = 0;
    for (const GWRecord& r : gw->records()) {
      if (r.kind != GWRecord::Triangle) continue;
      triangles++;
      EXPECT_EQ(r.text, corners);
      // The faces need vertex colours on and wireframe off, or they would come out as lines
      // without the scale's colours.
      EXPECT_NE(r.limits & GW_COLOR_VERTS, 0u);
      EXPECT_EQ(r.limits & GW_WIREFRAME, 0u);
    }
    EXPECT_EQ(triangles, 2);
    // The window is shared with whatever draws next, so Display has to put back the limits it
    // changed.
    EXPECT_EQ(gw->getRndLimits(), DWORD(GW_WIREFRAME)) << "the limits restored";
  }

  // Tables a script resized apart: each is read only where it has an entry.
  s.pb()->SetValue(lm_log, 0, 0);
  s.pb()->SetValue(lm_min, 0, 0.0f);
  s.pb()->SetValue(lm_max, 0, 100.0f);
  s.pb()->SetValue(lm_dispvalue, 0, 1);
  s.fill(lm_total, 4, 50);
  // The displayed table has one entry and the grid four points, yet faces are still expected: a
  // short table here is read as 0 past its end and does not turn the colours off.
  s.fill(lm_direct, 1, 100);  // point 0 red, the others 0: blue
  s.pb()->SetValue(lm_orient, 0, 1);
  s.pb()->SetValue(lm_text, 0, 1);
  // Two entries for four points: the points 0 and 1 get a direction, 2 and 3 lie past the table's
  // end.
  s.fillDirections(lm_direct_dir, 2, {0, 0, 1});
  s.node->SetWireColor(0x00FF8000);  // red 0, green 0x80, blue 0xFF
  gw->clearRecords();
  s.meter->Display(0, s.node, &view, 0);
  // Pointers into the window's records, so they are used up before the next clearRecords.
  std::vector<const GWRecord*> triangles, texts, lines;
  for (const GWRecord& r : gw->records()) {
    if (r.kind == GWRecord::Triangle) triangles.push_back(&r);
    if (r.kind == GWRecord::Text) texts.push_back(&r);
    // Two points tell straight lines from the icon's arrow heads, which have another number of
    // points.
    if (r.kind == GWRecord::Polyline && r.world.size() == 2) lines.push_back(&r);
  }
  ASSERT_EQ(triangles.size(), 2u);
  // Face 0 has the corners 0, 1 and 3. On the scale 0 to 100, point 0 has 100 and is red; points 1
  // and 3 read as 0 and are blue.
  EXPECT_EQ(triangles[0]->text, "vertex colors (1,0,0) (0,0,1) (0,0,1)");
  ASSERT_EQ(texts.size(), 4u);
  const char* shown[] = {"100.0", "0.0", "0.0", "0.0"};
  const Point3 points[] = {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}};
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(texts[size_t(k)]->text, shown[k]) << k;
    expectNear(local(s.node, texts[size_t(k)]->world[0]), points[k], 1e-5f, "the text at its point");
    // The colour 0x00FF8000 holds blue in its high byte: red 0, green 0x80 = 128, blue 255.
    expectNear(texts[size_t(k)]->color, {0, 128 / 255.0f, 1}, 1e-6f, "the text in the wire colour");
  }
  // The icon's line, then one direction line a point: a tenth of the diagonal along the stored direction.
  ASSERT_EQ(lines.size(), 1u + 4u);
  // The grid is 2 by 2, so its diagonal is the root of 8 and a direction line is about 0.283 long.
  const float d = 0.1f * std::sqrt(8.0f);
  for (int k = 0; k < 4; k++) {
    // Index 0 is the icon's line, which is drawn before the directions.
    const GWRecord* r = lines[size_t(1 + k)];
    expectNear(local(s.node, r->world[0]), points[k], 1e-5f, "a direction from its point");
    // A missing direction reads as zero: the line is still recorded but ends where it starts, so
    // there are four lines for four points.
    expectNear(local(s.node, r->world[1]), points[k] + Point3(0, 0, k < 2 ? d : 0), 1e-5f,
               "along the direction, none where the table ends");
  }

  // The daylight factor has no directions; a table of the wrong size shows the grid's lines.
  s.pb()->SetValue(lm_dispvalue, 0, 3);
  gw->clearRecords();
  s.meter->Display(0, s.node, &view, 0);
  int directionLines = 0;
  for (const GWRecord& r : gw->records()) directionLines += r.kind == GWRecord::Polyline && r.world.size() == 2;
  EXPECT_EQ(directionLines, 1) << "the icon's line only";
  // The grid now has 3 x 2 = 6 points while the tables keep 4 entries, so the results no longer
  // belong to it.
  s.pb()->SetValue(lm_wsegs, 0, 3);
  gw->clearRecords();
  s.node->selected = TRUE;
  s.meter->Display(0, s.node, &view, 0);
  int gridLines = 0, shownTriangles = 0, shownTexts = 0;
  for (const GWRecord& r : gw->records()) {
    gridLines += r.kind == GWRecord::Polyline && r.world.size() == 2;
    shownTriangles += r.kind == GWRecord::Triangle;
    shownTexts += r.kind == GWRecord::Text;
    if (r.kind == GWRecord::Polyline) {
      // Selection wins over the wire colour set above, and it does so for the grid and the icon
      // alike.
      EXPECT_EQ(r.color, Point3(1, 1, 1)) << "selected: white";
    }
  }
  // The rows count here as well, so a row of three points is drawn as one line between its ends.
  EXPECT_EQ(gridLines, 3 + 2 + 1) << "three columns, two rows, the icon's line";
  EXPECT_EQ(shownTriangles, 0);
  EXPECT_EQ(shownTexts, 0);
}

TEST(LightMeterDisplay, ThroughHostprobeWithResultsSetOnTheNode) {
  // Results set on a scene node's meter: log scale, 100 of 10000 lit green with its text.
  const std::string scene = tempPath("meter-scene.json");
  // The four totals match 2 x 2 points; with another count the meter would draw grid lines instead
  // of colours. `total[*]` sets the whole table at once.
  std::ofstream(scene) << R"({"host_nodes": [{"name": "m", "object": {"library": "tesklightmeter2011.so",
    "class": "TeskLightMeter", "set": ["wsegs=2", "lsegs=2", "width=4", "length=2", "log=true", "orient=false",
    "total[*]=100,100,100,100"]}, "transform": {"matrix": [[1,0,0],[0,1,0],[0,0,1]], "offset": [1, 2, 0]}}]})";
  int status = 0;
  const std::string out = hostprobe("-scene " + scene + " -draw m", status);
  ASSERT_EQ(status, 0) << out;
  size_t green = 0;
  for (size_t at = out.find("vertex colors (0,1,0) (0,1,0) (0,1,0)"); at != std::string::npos;
       at = out.find("vertex colors (0,1,0) (0,1,0) (0,1,0)", at + 1))
    green++;
  EXPECT_EQ(green, 2u) << out;
  EXPECT_NE(out.find("limits 0x400 \"100.0\""), std::string::npos) << "the value as text\n" << out;
  // A width of 4 and a length of 2 around the offset (1, 2) span x from -1 to 3 and y from 1 to 3.
  // The top in z is left open, as it is the icon's.
  EXPECT_NE(out.find("world box (-1,1,0)-(3,3,"), std::string::npos) << out;
}

TEST(LightMeterRollout, TheEnablingRuleAndTheSaveButton) {
  const std::string report = tempPath("dialog-report.csv");
  // A report from an earlier run would hide a save that did nothing.
  std::filesystem::remove(report);
  const std::string script = tempPath("rollout.txt");
  // The script takes the settings through one state for each "show", then presses 1015 three
  // times: with the dialog cancelled, with a folder that does not exist, and with a good path. The
  // last press, of 1014, must open no save dialog.
  std::ofstream(script) << "set dispvalue=0\nset colors=false\nshow\nset colors=true\nset dispvalue=3\nshow\n"
                           "set dispvalue=1\nshow\n"
                           "save cancel\npress 1015\nsave /nonexistent-folder/r.csv\npress 1015\nsave "
                        << report << "\npress 1015\npress 1014\n";
  int status = 0;
  // The daylight factor shown when the rollout opens: its first drawing applies the rule.
  const std::string out = hostprobe("TeskLightMeter -set dispvalue=3 -dialog -script " + script, status);
  ASSERT_EQ(status, 0) << out;
  // Each "show" prints the rollout again; cut the output at its headers.
  std::vector<std::string> shows;
  for (size_t at = out.find("rollout 0 "); at != std::string::npos;) {
    const size_t next = out.find("rollout 0 ", at + 1);
    // The last piece has no header after it and runs to the end of the output.
    shows.push_back(out.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  // One printing when the rollout opens and three for the script's "show" lines.
  ASSERT_EQ(shows.size(), 4u) << out;
  const struct {
    const char* control;
    bool dependent;  // follows the rule
  } controls[] = {{"1019 Button", true}, {"1012 CustEdit", true}, {"1016 CustEdit", true}, {"1020 Static", true},
                  {"1021 Static", true}, {"1013 ComboBox", false}, {"1010 Button", false}};
  // The dependent controls need colours on and a quantity other than the daylight factor. The
  // states are: factor shown at the start; total with colours off; factor with colours on; direct
  // with colours on, the one that enables them.
  const bool enabled[] = {false, false, false, true};
  for (size_t i = 0; i < shows.size(); i++)
    for (const auto& c : controls) {
      SCOPED_TRACE(testing::Message() << "show " << i << " " << c.control);
      const size_t at = shows[i].find("  " + std::string(c.control));
      ASSERT_NE(at, std::string::npos) << shows[i];
      const std::string line = shows[i].substr(at, shows[i].find('\n', at) - at);
      // A control outside the rule must be enabled in every state; a dependent one follows the
      // table above.
      EXPECT_EQ(line.find(" disabled") == std::string::npos, !c.dependent || enabled[i]) << line;
    }
  size_t dialogs = 0;
  for (size_t at = out.find("recorded: save dialog"); at != std::string::npos; at = out.find("recorded: save dialog", at + 1))
    dialogs++;
  EXPECT_EQ(dialogs, 3u) << "one dialog a press\n" << out;
  EXPECT_NE(out.find("save dialog filter \"*.csv|*.csv\" extension \"csv\" options 0x0 buffer 255 -> cancel"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("message box \"TeskLightMeter\" (0x0): \"Can't open the file for writing\""), std::string::npos)
      << out;
  std::ifstream in(report);
  std::stringstream text;
  text << in.rdbuf();
  // The third press wrote the report. The meter has no results yet, so it is the two header lines,
  // and the name is empty.
  EXPECT_EQ(text.str(), "Name: , Frame: 0, Location: -, Time: -, Date: - \n" + kColumns) << out;
}

TEST(LightMeterReport, GoldenTextUnderInjectedLocales) {
  const HostLocale usEnglish;
  HostLocale french;
  // A date order of "1" is day, month, year and a time format of "1" is the 24-hour clock; below,
  // "2" puts the year first and "3" is no known order.
  french.shortDateOrder = "1", french.timeFormat = "1";
  // The month names count from 0, so June is at index 5.
  french.monthNames[5] = "juin";
  HostLocale iso = usEnglish;
  iso.shortDateOrder = "2";
  HostLocale odd = usEnglish;
  odd.shortDateOrder = "3";
  // One daylight system under one locale, with the rest of the header line that it should give.
  struct Case {
    const char* label;
    const HostLocale* locale;
    bool daylight;  // a daylight system in the scene
    bool answers;   // it answers the daylight interface
    const char* location;
    // Time is hour, minute, second and date is month, day, year, held as floats, which is why they
    // need rounding: 9.5 becomes 10, 5.5 becomes 6 and 20.6 becomes 21. 4.5 must become 5;
    // rounding halves to even would give 4.
    Point3 time, date;
    // What follows the frame number. A comma or a line break in the location becomes a space, so
    // "Paris, France" has two spaces, and a part that cannot be told is a dash.
    const char* header;
  } cases[] = {
      {"no daylight system", &usEnglish, false, true, "", {}, {}, "Location: -, Time: -, Date: - \n"},
      {"a daylight system without the interface", &usEnglish, true, false, "Paris, France", {13, 5, 0}, {6, 21, 2010},
       "Location: -, Time: -, Date: - \n"},
      {"12-hour afternoon, month-day-year", &usEnglish, true, true, "Paris, France", {13, 5, 0}, {6, 21, 2010},
       "Location: Paris  France, Time: 01:05 PM, Date: June 21 2010 \n"},
      {"12-hour half past midnight", &usEnglish, true, true, "Here", {0, 30, 0}, {6, 21, 2010},
       "Location: Here, Time: 12:30 AM, Date: June 21 2010 \n"},
      {"12-hour noon", &usEnglish, true, true, "Here", {12, 0, 0}, {6, 21, 2010},
       "Location: Here, Time: 12:00 PM, Date: June 21 2010 \n"},
      {"24-hour, day-month-year with the locale's month", &french, true, true, "Here", {13, 5, 0}, {6, 21, 2010},
       "Location: Here, Time: 13:05, Date: 21 juin 2010 \n"},
      {"rounded half away from zero, year-month-day", &iso, true, true, "Here", {9.5f, 4.5f, 0}, {5.5f, 20.6f, 2010},
       "Location: Here, Time: 10:05 AM, Date: 2010 June 21 \n"},
      {"an unknown date order", &odd, true, true, "Here", {13, 5, 0}, {6, 21, 2010},
       "Location: Here, Time: 01:05 PM, Date: - \n"},
      {"a month the calendar lacks", &usEnglish, true, true, "Here", {13, 5, 0}, {13, 21, 2010},
       "Location: Here, Time: 01:05 PM, Date: - \n"},
      {"a location with a line break", &usEnglish, true, true, "Top\nFloor", {13, 5, 0}, {6, 21, 2010},
       "Location: Top Floor, Time: 01:05 PM, Date: June 21 2010 \n"},
  };
  // The locale is shared by the whole process, so it is copied here and put back after the cases.
  const HostLocale saved = hostLocale();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    hostLocale() = *c.locale;
    // A new scene for each case, so that no daylight system stays from the one before.
    MeterScene s;
    s.pb()->SetValue(lm_node_name, 0, "Box01");
    if (c.daylight) {
      auto* sun = new DaylightSystemObject;
      sun->location = c.location, sun->timeOfDay = c.time, sun->date = c.date, sun->answersInterface = c.answers;
      // Beneath another node, so that the search goes depth first.
      HostSceneNode* group = s.scene.newNode("group");
      auto* n = static_cast<HostSceneNode*>(s.scene.CreateObjectNode(sun));
      s.scene.setParent(n, group);
    }
    EXPECT_EQ(s.report(tempPath("golden.csv")), "Name: Box01, Frame: 0, " + std::string(c.header) + kColumns)
        << "a meter never calculated writes the two header lines";
  }
  hostLocale() = saved;

  // A 3 x 3 meter's results: one line a point, one decimal for the values, six for the direction.
  MeterScene s;
  s.pb()->SetValue(lm_node_name, 0, "Box, \"big\"");
  s.fill(lm_total, 9, 5);
  s.fill(lm_direct, 9, 2);
  s.fill(lm_indirect, 9, 3);
  // 1.25 is exact in binary, so with one decimal it is a tie that goes to the even digit: the
  // report shows 1.2.
  s.fill(lm_daylight, 9, 1.25f);
  s.fillDirections(lm_total_dir, 9, {0.6f, 0, 0.8f});
  // One entry differs, at index 4, which shows that a line takes its own point's value: 1234.56 is
  // printed as 1234.6.
  s.pb()->SetValue(lm_direct, 0, 1234.56f, 4);
  const std::string text = s.report(tempPath("points.csv"));
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 2u + 9u) << text;
  EXPECT_EQ(lines[0], "Name: \"Box, \"\"big\"\"\", Frame: 0, Location: -, Time: -, Date: - ")
      << "a name with a comma is quoted, its quotes doubled";
  // The columns are direct, indirect, total and daylight factor, so the values come as 2, 3, 5 and
  // 1.2 although total was filled first.
  for (int k = 0; k < 9; k++)
    EXPECT_EQ(lines[size_t(2 + k)], std::to_string(k) + ",\t" + (k == 4 ? "1234.6" : "2.0") +
                                        ",\t3.0,\t5.0,\t1.2,\t0.600000,\t0.000000,\t0.800000");

  MeterScene broken;
  broken.pb()->SetValue(lm_node_name, 0, "lid\nA");
  // Searching backwards from position 0 can match just there, so this tests how the text begins.
  // The name itself has a line break, which rules out splitting into lines.
  EXPECT_EQ(broken.report(tempPath("broken.csv")).rfind("Name: \"lid\nA\", Frame: 0,", 0), 0u)
      << "a name with a line break is quoted";

  // Tables resized apart: the report follows `total` and reads 0 where another table ends.
  s.fill(lm_total, 3, 7);
  // Three totals with one direct value, while indirect and daylight keep their nine: the lines for
  // the points 0 and 2 differ in the direct column alone.
  s.fill(lm_direct, 1, 1);
  s.pb()->SetCount(lm_total_dir, 0);
  const std::string apart = s.report(tempPath("apart.csv"));
  EXPECT_NE(apart.find("\n0,\t1.0,\t3.0,\t7.0,\t1.2,\t0.000000,\t0.000000,\t0.000000\n"), std::string::npos) << apart;
  EXPECT_NE(apart.find("\n2,\t0.0,\t3.0,\t7.0,\t1.2,\t0.000000,\t0.000000,\t0.000000\n"), std::string::npos) << apart;
  // Total has the entries 0 to 2, so no line starts with 3, although the grid has nine points.
  EXPECT_EQ(apart.find("\n3,"), std::string::npos) << apart;
}

TEST(LightMeterScripting, TheMixinInProcess) {
  MeterScene s;
  EXPECT_EQ(s.call(7), FPS_NO_SUCH_FUNCTION) << "an unknown id";
  EXPECT_EQ(s.call(-1), FPS_NO_SUCH_FUNCTION);
  // The runtime error and the listener's text outlive a test, so both are emptied before anything
  // is expected of them.
  takeScriptRuntimeError();
  listenerText(true);

  // SaveCSV: an empty name does nothing; a file that cannot be opened raises the runtime error and writes nothing.
  EXPECT_EQ(s.call(TeskLightMeterFPInterface::fn_SaveCSV, {FPValue::String("")}), FPS_OK);
  EXPECT_EQ(takeScriptRuntimeError(), "");
  const std::string folder = tempPath("no-such-folder");
  std::filesystem::remove_all(folder);
  // The status says that the function was found and run; the failure to open the file travels as
  // the runtime error instead.
  EXPECT_EQ(s.call(TeskLightMeterFPInterface::fn_SaveCSV, {FPValue::String(folder + "/r.csv")}), FPS_OK);
  EXPECT_EQ(takeScriptRuntimeError(), "Can't open the file for writing");
  // Saving must not create the missing folder.
  EXPECT_FALSE(std::filesystem::exists(folder));

  // Calculate: the node found through the meter's dependents; a warning when the object is instanced.
  hostUiRecorder().clear();
  EXPECT_EQ(s.call(TeskLightMeterFPInterface::fn_Calculate), FPS_OK);
  EXPECT_EQ(listenerText(true), "") << "one node: no warning";
  EXPECT_TRUE(hostUiRecorder().log.empty()) << "Tesk is the current renderer";
  // A second node on the same object makes the meter an instance, so Calculate can no longer tell
  // which node is meant.
  s.scene.CreateObjectNode(s.meter);
  EXPECT_EQ(s.call(TeskLightMeterFPInterface::fn_Calculate), FPS_OK);
  EXPECT_EQ(listenerText(true),
            "More than one nodes are attached to the LightMeter instance, please invoke through the user interface.\n");
  // Another renderer: the message box, and nothing else changes.
  for (ClassDesc* r : hostRenderers())
    if (r->ClassID() != Class_ID(0x73bab286, 0x77f8fd0c)) s.scene.setCurrentRenderer(newHostRenderer(r->ClassID()));
  EXPECT_EQ(s.call(TeskLightMeterFPInterface::fn_Calculate), FPS_OK);
  ASSERT_EQ(hostUiRecorder().log.size(), 1u);
  EXPECT_EQ(hostUiRecorder().log[0], "message box \"TeskLightMeter\" (0x0): \"No Tesk renderer found\" -> 1");
  // A meter on no node: nothing happens.
  auto* loose = static_cast<LightMeter*>(meterClass("TeskLightMeter")->Create(FALSE));
  FPValue result;
  // The current renderer is still not Tesk's, yet no second message box may appear: without a node
  // the call ends before the renderer matters.
  EXPECT_EQ(static_cast<FPInterface*>(loose->GetInterface(teskLightMeterInterfaceID()))->Invoke(0, result), FPS_OK);
  EXPECT_EQ(hostUiRecorder().log.size(), 1u);
  // No node holds this meter, so it is deleted by hand.
  loose->DeleteMe();
  listenerText(true);
}

TEST(LightMeterScripting, ThroughHostprobe) {
  const std::string good = tempPath("probe.csv");
  // The file is read at the end of the test, so it must come from this run.
  std::filesystem::remove(good);
  // Scenes of one meter, of one meter on two nodes, and of a node that shares a node the file lacks.
  const std::string meter = R"({"name": "a", "object": {"library": "tesklightmeter2011.so", "class": "TeskLightMeter"}})";
  const std::string one = tempPath("one.json"), two = tempPath("two.json"), broken = tempPath("broken.json");
  std::ofstream(one) << "{\"host_nodes\": [" << meter << "]}";
  std::ofstream(two) << "{\"host_nodes\": [" << meter << R"(, {"name": "b", "instance_of": "a"}]})";
  std::ofstream(broken) << "{\"host_nodes\": [" << meter << R"(, {"name": "b", "instance_of": "c"}]})";
  // The call's own result is printed first and the listener's text after it, and both are expected
  // as one piece.
  const std::string warning =
      "Calculate = undefined\nlistener: More than one nodes are attached to the LightMeter instance, please invoke "
      "through the user interface.\n";
  struct Case {
    const char* label;
    // Arguments that begin with -scene pick their meter with -on; the others run on a meter made
    // from the class, so the loop puts the class name in front of them.
    std::string args;
    int status;
    std::string expected;  // in the output
  } cases[] = {
      {"an unwritable folder", "-call SaveCSV /nonexistent-folder/r.csv", 1,
       "hostprobe: -call SaveCSV: runtime error: Can't open the file for writing\n"},
      {"an empty name", "-call SaveCSV \"\"", 0, "SaveCSV = undefined\n"},
      {"a file", "-set \"total[*]=1,2\" -call SaveCSV " + good, 0, "SaveCSV = undefined\n"},
      {"a meter on no node", "-call Calculate", 0, "Calculate = undefined\n"},
      {"a meter on two nodes", "-scene " + two + " -on a -call Calculate", 0, warning},
      {"a node that shares a missing node", "-scene " + broken + " -on a -call Calculate", 1,
       "host node \"b\": its instance_of \"c\" is no earlier host node with an object"},
      {"a whole list for a number", "-set \"width[*]=1\"", 1, "\"width\" is no table of numbers or points"},
      {"a list with a word", "-set \"total[*]=1,x\"", 1, "\"x\" (element 1) is not a float value of \"total\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    int status = 0;
    const std::string out = hostprobe((c.args.rfind("-scene", 0) == 0 ? "" : "TeskLightMeter ") + c.args, status);
    // A runtime error or a setting that cannot be read must end hostprobe with 1; a warning in the
    // listener leaves the status at 0.
    EXPECT_EQ(status, c.status) << out;
    EXPECT_NE(out.find(c.expected), std::string::npos) << out;
  }
  int status = 0;
  // Apart from the table because it asks for a text to be absent, where the cases ask for one to
  // be there.
  const std::string single = hostprobe("-scene " + one + " -on a -call Calculate", status);
  EXPECT_EQ(status, 0) << single;
  EXPECT_EQ(single.find("listener:"), std::string::npos) << "one node: no warning\n" << single;
  // The report written by the case "a file".
  std::ifstream in(good);
  std::stringstream text;
  text << in.rdbuf();
  // Two totals were set on a meter of 3 x 3 points, so there are two lines: the count follows the
  // table, not the grid. The other tables are empty and read as 0.
  EXPECT_EQ(text.str(), "Name: , Frame: 0, Location: -, Time: -, Date: - \n" + kColumns +
                            "0,\t0.0,\t0.0,\t1.0,\t0.0,\t0.000000,\t0.000000,\t0.000000\n"
                            "1,\t0.0,\t0.0,\t2.0,\t0.0,\t0.000000,\t0.000000,\t0.000000\n");
}
