// How the host libraries enter the host: the class table of every library
// (rows of libraries not yet built are skipped by name), the entry points
// outside the table, the compatibility answers against the host's two
// renderers, the browser icons and the one-time control set-up.
#include "host/framework/HostClassDesc.h"
#include "platform/host/HostPluginManager.h"
#include "platform/host/HostRenderers.h"
#include "platform/host/HostScene.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/INaturalLightClass.h"
#include "platform/host/sdk/ReferenceTarget.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <sstream>

namespace {

const std::string kitLibrary = std::string(TESK_HOSTKIT_TEST_PLUGIN_DIR) + "/hostkittest2011.so";

struct ClassRowCase {
  const char* library;  // file name under the build's host plug-in folder
  int index;
  const char* className;
  Class_ID id;
  SClass_ID superClass;
  const char* category;
  const char* internalName;
  bool isPublic;
  const char* description;  // null: LibDescription answers null
  int classCount;
};

// The classes of the host libraries, in the order LibClassDesc hands them out.
const ClassRowCase classTable[] = {
    {"tesksoftbox2011.so", 0, "TeskSoftbox", {0x38136e3a, 0x1a0e31a9}, 0xC10, "", "SoftBox", true, "TeskSoftbox plugin", 1},
    {"teskieslight2011.so", 0, "TeskIES", {0x2eaf2f07, 0x7ec44f31}, 0x30, "Tesk", "TeskIES", true, "Tesk IES light", 1},
    {"teskdistancetex2011.so", 0, "TeskDistanceTex", {0x0b9e201e, 0x16a87d9b}, 0xC10, "", "SkeletonTexmap", true,
     "TeskDistanceTex plugin", 1},
    {"tesksky2011.so", 0, "TeskSun", {0x732c0383, 0x7d993776}, 0x30, "Tesk", "TeskSun", true, "Tesk physical sky", 2},
    {"tesksky2011.so", 1, "TeskSky", {0x48480b4e, 0x62ff5a90}, 0xC10, "", "TeskSky", true, "Tesk physical sky", 2},
    {"teskmultimap2011.so", 0, "TeskMultiSubTex", {0x6caa340d, 0x6e0214f5}, 0xC10, "", "TeskMultiSubTex", true,
     "TeskMultiSubTex plugin", 1},
    {"mattechannels2011.so", 0, "MultiMatteElement", {0x963a9436, 0x30d57a4a}, 0x1150, "", "MatteChannels", true,
     "MatteChannels", 2},
    {"mattechannels2011.so", 1, "TeskObjectSelect", {0x674e38df, 0x797b7c2d}, 0x1150, "", "TeskObjectSelect", true,
     "MatteChannels", 2},
    {"teskvectordispl2011.so", 0, "TeskVectorDisplBake", {0x637e4a5a, 0x50613d28}, 0xC00, "", "TeskVectorDisplBake", true,
     "TeskVectorDisplBake and TeskNormalMap plugins", 2},
    {"teskvectordispl2011.so", 1, "TeskNormalMap", {0x71fa6e51, 0x72057c2f}, 0xC10, "", "TeskNormalMap", true,
     "TeskVectorDisplBake and TeskNormalMap plugins", 2},
    {"teskdirt2011.so", 0, "TeskDirt", {0x2f567899, 0x090d5ea4}, 0xC10, "", "SkeletonTexmap", true, "TeskDirt plugin", 1},
    {"teskptex2011.so", 0, "TeskPtex", {0x51ba05bf, 0x37e23597}, 0xC10, "", "SkeletonTexmap", true, "TeskPtex plugin", 1},
    {"tesklightmeter2011.so", 0, "TeskLightMeter", {0x77ec0e7b, 0x66981e11}, 0x50, "Tesk", "TeskLightMeter", true,
     "Tesk Light Meter", 2},
    {"tesklightmeter2011.so", 1, "RendPlane", {0x70de25da, 0x359f1e50}, 0x10, "Tesk", "rendplane", false,
     "Tesk Light Meter", 2},
    {"tesksamplerinfo2011.so", 0, "TeskSamplerInfoTex", {0x61881068, 0x398f5bf8}, 0xC10, "", "TeskSamplerInfoTex", true,
     "TeskSamplerInfoTex plugin", 2},
    {"tesksamplerinfo2011.so", 1, "TeskSamplerInfo", {0x05762738, 0x23b06ec0}, 0x1150, "", "TeskSamplerInfo", true,
     "TeskSamplerInfoTex plugin", 2},
    {"teskfur2011.so", 0, "TeskFur", {0x527763c6, 0x26b35193}, 0x10, "Tesk", "TeskFur", true, "Fur plug-in for Tesk", 1},
    {"teskfastsss22011.so", 0, "TeskFastSSS2", {0x3F2C5FAA, 0x750008BC}, 0xC00, "", "TeskFastSSS2", true,
     "TeskFastSSS2 plugin", 2},
    {"teskfastsss22011.so", 1, "TeskSSS2", {0x627E5AE7, 0x6CC059E7}, 0x1150, "", "TeskSSS2", true, "TeskFastSSS2 plugin",
     2},
    {"teskfastsss2011.so", 0, "TeskFastSSS", {0x5C007C6F, 0x10CD7B63}, 0xC00, "", "SkeletonTexmap", true,
     "TeskFastSSS plugin", 1},
    // The kit's own test library, which enters the host the same way.
    {nullptr, 0, "KitAnyMap", {0x6b175e02, 0x3c2d0002}, 0xC10, "", "KitAnyMapInternal", true, "KitTest", 5},
    {nullptr, 1, "KitTeskMap", {0x6b175e03, 0x3c2d0003}, 0xC10, "", "SkeletonTexmap", false, "KitTest", 5},
};

// A library opened as the host's loader opens it (DllMain first).
struct OpenedLibrary {
  explicit OpenedLibrary(const std::string& path) : handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!handle) return;
    auto classDesc = sym<ClassDesc* (*)(int)>("LibClassDesc");
    Dl_info info{};
    if (auto main = sym<BOOL (*)(HINSTANCE, ULONG, void*)>("DllMain"); main && dladdr((void*)classDesc, &info))
      main(info.dli_fbase, DLL_PROCESS_ATTACH, nullptr);
  }
  ~OpenedLibrary() {
    if (handle) dlclose(handle);
  }
  template <class Fn>
  Fn sym(const char* name) const {
    return reinterpret_cast<Fn>(dlsym(handle, name));
  }
  void* handle;
};

std::string text(const char* s) { return s ? s : "(null)"; }

TEST(HostEntry, ClassTableOfEveryLibrary) {
  int checked = 0;
  for (const ClassRowCase& row : classTable) {
    SCOPED_TRACE(std::string(row.library ? row.library : "hostkittest2011.so") + " " + row.className);
    const std::string path = row.library ? std::string(TESK_HOST_PLUGIN_DIR) + "/" + row.library : kitLibrary;
    if (!std::filesystem::exists(path)) continue;  // that library's issue turns its rows on
    OpenedLibrary lib(path);
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    auto classDesc = lib.sym<ClassDesc* (*)(int)>("LibClassDesc");
    ASSERT_NE(classDesc, nullptr);
    EXPECT_EQ(lib.sym<int (*)()>("LibNumberClasses")(), row.classCount);
    EXPECT_EQ(text(lib.sym<const MCHAR* (*)()>("LibDescription")()), text(row.description));
    EXPECT_EQ(lib.sym<ULONG (*)()>("LibVersion")(), 0x32642200u);
    ClassDesc* d = classDesc(row.index);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->ClassName(), row.className);
    EXPECT_EQ(d->ClassID(), row.id);
    EXPECT_EQ(d->SuperClassID(), row.superClass);
    EXPECT_STREQ(d->Category(), row.category);
    EXPECT_STREQ(d->InternalName(), row.internalName);
    EXPECT_EQ(d->IsPublic(), row.isPublic ? 1 : 0);
    EXPECT_EQ(d->OkToCreate(), TRUE);
    EXPECT_EQ(d->InitialRollupPageState(), 0x7fffffffu);
    EXPECT_NE(d->HInstance(), nullptr);
    for (int outside : {-1, 1, 2, row.classCount})
      EXPECT_EQ(classDesc(outside) == nullptr, outside < 0 || outside >= row.classCount) << outside;
    checked++;
  }
  EXPECT_GE(checked, 2);
}

TEST(HostEntry, CompatibilityAgainstTheHostsRenderers) {
  HostPluginManager m;
  std::ostringstream log;
  ASSERT_TRUE(m.loadLibrary(kitLibrary, log)) << log.str();
  struct Case {
    const char* map;
    const char* renderer;
    bool compatible;
  } cases[] = {{"KitAnyMap", "Default Scanline Renderer", true},
               {"KitAnyMap", "Tesk", true},
               {"KitTeskMap", "Default Scanline Renderer", false},
               {"KitTeskMap", "Tesk", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.map) + " under " + c.renderer);
    ClassDesc* renderer = nullptr;
    for (ClassDesc* r : hostRenderers())
      if (std::string(r->ClassName()) == c.renderer) renderer = r;
    ASSERT_NE(renderer, nullptr);
    ClassDesc* map = m.registry().find(c.map)->desc;
    EXPECT_EQ(IMtlRender_Compatibility_MtlBase::IsCompatible(*map, *renderer), c.compatible);
    FPInterface* published = map->GetInterface("IMtlRender_Compability_MtlBase");
    ASSERT_NE(published, nullptr);
    EXPECT_EQ(published->GetID(), mtlRenderCompatibilityInterfaceID());
  }
}

TEST(HostEntry, BrowserIconsLoadOnceAndAMissingMaskKeepsTheHostsIcons) {
  HostPluginManager m;
  std::ostringstream log;
  ASSERT_TRUE(m.loadLibrary(kitLibrary, log)) << log.str();
  auto icons = [&](const char* cls, HIMAGELIST& list, int (&index)[3]) {
    auto* mixin = static_cast<IMtlRender_Compatibility_MtlBase*>(
        m.registry().find(cls)->desc->GetInterface(mtlRenderCompatibilityInterfaceID()));
    return mixin->GetCustomMtlBrowserIcon(list, index[0], index[1], index[2]);
  };
  HIMAGELIST first = nullptr, second = nullptr;
  int index[3] = {-1, -1, -1};
  const int loadsBefore = hostResourceCounts().bitmapLoads;
  ASSERT_TRUE(icons("KitAnyMap", first, index));
  EXPECT_EQ(hostResourceCounts().bitmapLoads, loadsBefore + 2);
  EXPECT_EQ(ImageList_GetImageCount(first), 3);
  EXPECT_EQ(index[0], 0);
  EXPECT_EQ(index[1], 1);
  EXPECT_EQ(index[2], 2);
  ASSERT_TRUE(icons("KitAnyMap", second, index));
  EXPECT_EQ(second, first);
  EXPECT_EQ(hostResourceCounts().bitmapLoads, loadsBefore + 2);  // the second request loads nothing

  HIMAGELIST none = nullptr;
  const int listsBefore = hostResourceCounts().imageListsAlive;
  EXPECT_FALSE(icons("KitTeskMap", none, index));  // its mask is missing
  EXPECT_FALSE(icons("KitTeskMap", none, index));
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(hostResourceCounts().imageListsAlive, listsBefore);
}

TEST(HostEntry, ControlsAreInitialisedOnceOverThreeLoads) {
  const HostResourceCounts before = hostResourceCounts();
  {
    HostPluginManager a, b, c;
    std::ostringstream log;
    // The library may be open already (another test's manager): then it
    // initialised its controls before, and none of these loads does again.
    void* already = dlopen(kitLibrary.c_str(), RTLD_NOW | RTLD_NOLOAD);
    for (HostPluginManager* m : {&a, &b, &c}) ASSERT_TRUE(m->loadLibrary(kitLibrary, log)) << log.str();
    const HostResourceCounts after = hostResourceCounts();
    const int expected = already ? 0 : 1;
    EXPECT_EQ(after.customControlInits - before.customControlInits, expected);
    EXPECT_EQ(after.commonControlInits - before.commonControlInits, expected);
    if (already) dlclose(already);
  }
}

// A library with a string table describes itself only once DllMain gave it
// its module handle.
TEST(HostEntry, DescriptionWaitsForTheModuleHandle) {
  if (void* open = dlopen(kitLibrary.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
    dlclose(open);
    GTEST_SKIP() << "the library is open already";
  }
  void* handle = dlopen(kitLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  auto description = reinterpret_cast<const MCHAR* (*)()>(dlsym(handle, "LibDescription"));
  EXPECT_EQ(description(), nullptr);
  auto main = reinterpret_cast<BOOL (*)(HINSTANCE, ULONG, void*)>(dlsym(handle, "DllMain"));
  Dl_info info{};
  ASSERT_TRUE(dladdr(reinterpret_cast<void*>(description), &info));
  EXPECT_EQ(main(info.dli_fbase, DLL_PROCESS_ATTACH, nullptr), TRUE);
  EXPECT_STREQ(description(), "KitTest");
  dlclose(handle);
}

// The core interface makes objects of the registry's classes and answers the
// system unit; without a host it answers a metre per unit.
TEST(HostEntry, TheCoreInterfaceCreatesByClassAndAnswersTheUnit) {
  EXPECT_EQ(GetCOREInterface(), nullptr);
  EXPECT_EQ(GetMasterScale(UNITS_METERS), 1.0);
  HostPluginManager m;
  std::ostringstream log;
  ASSERT_TRUE(m.loadLibrary(kitLibrary, log)) << log.str();
  HostScene scene(&m.registry());
  ASSERT_EQ(GetCOREInterface(), &scene);
  Animatable* made = GetCOREInterface()->CreateInstance(TEXMAP_CLASS_ID, Class_ID(0x6b175e03, 0x3c2d0003));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->ClassID(), Class_ID(0x6b175e03, 0x3c2d0003));
  static_cast<ReferenceTarget*>(made)->DeleteMe();
  EXPECT_EQ(GetCOREInterface()->CreateInstance(MATERIAL_CLASS_ID, Class_ID(0x6b175e03, 0x3c2d0003)), nullptr);
  EXPECT_EQ(GetCOREInterface()->GetTicksPerFrame(), 160);
  EXPECT_EQ(GetMasterScale(UNITS_CENTIMETERS), 100.0);
  EXPECT_NEAR(GetMasterScale(UNITS_INCHES), 39.37007874, 1e-8);
}

// A light class's natural-light interface, published with its descriptor.
TEST(HostEntry, NaturalLightInterfaceAnswersSunAndNotSky) {
  struct SunDesc : hostkit::HostClassDesc {
    using HostClassDesc::HostClassDesc;
    Animatable* Create(BOOL) override { return nullptr; }
  } sun({"Sun", Class_ID(0x5e000001, 1), LIGHT_CLASS_ID, "Tesk", "Sun"});
  NaturalLightClassBaseImp natural(&sun, TRUE, FALSE);
  FPInterface* fpi = sun.GetInterface(naturalLightClassInterfaceID());
  ASSERT_EQ(fpi, &natural);
  EXPECT_EQ(fpi->GetDesc()->internal_name, "NaturalLightClass");
  struct Case {
    const char* function;
    bool answer;
  } cases[] = {{"isSun", true}, {"isSky", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    FPValue v;
    ASSERT_EQ(fpi->Invoke(fpi->FindFn(c.function), v), FPS_OK);
    EXPECT_EQ(v.type, TYPE_BOOL);
    EXPECT_EQ(v.i != 0, c.answer);
  }
  FPValue v;
  EXPECT_EQ(fpi->Invoke(99, v), FPS_NO_SUCH_FUNCTION);
}

TEST(HostEntry, AMixinAnswersMinusOneForAnUnknownFunction) {
  HostPluginManager m;
  std::ostringstream log;
  ASSERT_TRUE(m.loadLibrary(kitLibrary, log)) << log.str();
  ClassDesc* d = m.registry().find("KitAnyMap")->desc;
  auto* map = static_cast<ReferenceTarget*>(d->Create(FALSE));
  ASSERT_NE(map, nullptr);
  BaseInterface* mixin = map->GetInterface(Interface_ID(0x6b175e01, 0x3c2d0001));
  ASSERT_NE(mixin, nullptr);
  auto* fpi = static_cast<FPInterface*>(mixin);
  FPValue v;
  EXPECT_EQ(fpi->Invoke(99, v), FPS_NO_SUCH_FUNCTION);
  EXPECT_EQ(fpi->Invoke(fpi->FindFn("nothing"), v), FPS_OK);
  EXPECT_TRUE(v.isUndefined());
  EXPECT_EQ(fpi->FindFn("vanish"), FP_NO_FUNCTION);
  map->DeleteMe();
}

}  // namespace
