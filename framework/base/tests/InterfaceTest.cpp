// Interface parts: the attached list, identifier matching and the registry.
#include "framework/base/InterfaceIds.h"
#include "framework/base/PluginDesc.h"

#include <gtest/gtest.h>

#include <iterator>

#include <set>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

// Tags of the parts whose owner was asked to release them, in call order. The vector outlives a
// single test, so the fixture empties it before each one.
std::vector<std::string> releases;

// A part with a chosen identifier. Its owner is a member of the part and not the object the part
// gets attached to, so a recorded tag tells which part was released, whichever object held it.
class Part : public PluginInterface {
public:
  // The body sets the owner's tag because Owner has no constructor that takes one. Only the
  // pointer is kept, so the text must outlive the part, as the string literals used here do.
  Part(PluginInterfaceId id, const char* tag) : id(id), tag(tag) { owner.tag = tag; }
  PluginInterfaceId getId() override { return id; }
  PluginBase* getPlugin() override { return &owner; }
  // Releasing asks the owner; this owner records it.
  struct Owner : PluginBase {
    const char* tag;
    // Nothing is deleted here: the parts are locals of the tests, and a release must leave them
    // standing.
    void releaseInterface(PluginInterface*) override { releases.push_back(tag); }
  } owner;
  PluginInterfaceId id;
  const char* tag;
};

class InterfaceListTest : public ::testing::Test {
protected:
  void SetUp() override { releases.clear(); }
};

TEST_F(InterfaceListTest, LookupByFullIdentifier) {
  // The identifiers of a and b agree in their low 32 bits: 0x2007070102 & 0xFFFFFFFF is
  // 0x07070102. A comparison cut to 32 bits would take one part for the other.
  Part a(EXT_INVERT_MAPPING, "a"), b(EXT_INVERT_MAPPING & 0xFFFFFFFFu, "b"), c(EXT_BSDF, "c");
  PluginBase object;
  EXPECT_EQ(object.getInterface(EXT_BSDF), nullptr);
  object.addInterface(&b, 0);
  EXPECT_EQ(object.getInterface(EXT_INVERT_MAPPING), nullptr);  // low 32 bits alone do not match
  object.addInterface(&a, 0);
  object.addInterface(nullptr, 1);  // a node without interface is skipped
  object.addInterface(&c, 0);
  EXPECT_EQ(object.getInterface(EXT_INVERT_MAPPING), &a);
  // By now a has been added after b. If only the low halves were compared, the newer a would be
  // found here in place of b.
  EXPECT_EQ(object.getInterface(EXT_INVERT_MAPPING & 0xFFFFFFFFu), &b);
  EXPECT_EQ(object.getInterface(EXT_BSDF), &c);
  EXPECT_EQ(object.getInterface(EXT_MESH_INFO), nullptr);
}

// A newer part hides an older one with the same identifier until it is removed, and then the older
// one is found again. removeInterface returns 1 when it has unlinked the part and 0 when the part
// is not in the list.
TEST_F(InterfaceListTest, LastAddedWinsAndRemoveUnlinksOnce) {
  Part first(EXT_BSDF, "first"), second(EXT_BSDF, "second");
  PluginBase object;
  object.addInterface(&first, 0);
  object.addInterface(&second, 0);
  EXPECT_EQ(object.getInterface(EXT_BSDF), &second);
  EXPECT_EQ(object.removeInterface(&second), 1);
  EXPECT_EQ(object.getInterface(EXT_BSDF), &first);
  EXPECT_EQ(object.removeInterface(&second), 0);
}

// The second argument of addInterface tells whether the object owns the part: with 1 the part is
// released when the object dies, with 0 it is left alone. Here B is foreign and D has been
// unlinked, so A and C remain. They are released in the order they were added, the reverse of the
// order in which lookup prefers them.
TEST_F(InterfaceListTest, OwnedPartsAreReleasedOldestFirstForeignOnesNever) {
  // Declared outside the inner block because the parts must outlive the object: its destructor, at
  // the end of that block, still calls into the parts it owns.
  Part a(1, "A"), b(2, "B"), c(3, "C"), d(4, "D");
  {
    PluginBase object;
    object.addInterface(&a, 1);
    object.addInterface(&b, 0);
    object.addInterface(&c, 1);
    object.addInterface(&d, 1);
    EXPECT_EQ(object.removeInterface(&d), 1);  // removing never releases
    EXPECT_TRUE(releases.empty());
  }
  EXPECT_EQ(releases, (std::vector<std::string>{"A", "C"}));
}

// A plug-in object with one part of its own.
class IdPlugin : public Plugin, public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_TEXTURE; }
  // The part is a base of the plug-in object itself, so going from the part to its owner leads
  // back to the same object, whose instanceId the test sets.
  PluginBase* getPlugin() override { return static_cast<Plugin*>(this); }
};

// getPluginId goes from a part to its owner and returns the low half of the owner's instanceId.
// The result is 0 for a null part and for an owner that is not a Plugin.
TEST(PluginInterface, PluginIdIsTheOwningObjectsInstanceId) {
  IdPlugin plugin;
  plugin.instanceId = 4711;
  EXPECT_EQ(PluginInterface::getPluginId(&plugin), 4711u);
  // The value is 4294967305; without the bit for 2^32, 9 remains. Two instance ids that differ by
  // a multiple of 2^32 therefore give the same plug-in id.
  plugin.instanceId = (uint64_t(1) << 32) + 9;  // the low 32 bits
  EXPECT_EQ(PluginInterface::getPluginId(&plugin), 9u);
  Part partOfNoPlugin(EXT_TEXTURE, "bare");  // its owner is a PluginBase, no Plugin
  EXPECT_EQ(PluginInterface::getPluginId(&partOfNoPlugin), 0u);
  EXPECT_EQ(PluginInterface::getPluginId(nullptr), 0u);
}

// Lookup works in two directions: from identifier to name string, and from class name to entry.
// interfaceName returns null both for a registered family without a name and for an unregistered
// identifier, so null alone does not tell the two apart.
TEST(InterfaceRegistry, NamesAndValuesAreConsistent) {
  EXPECT_STREQ(interfaceName(EXT_TESK_PLUGIN), "EXT_TESK_PLUGIN");
  EXPECT_STREQ(interfaceName(EXT_QUERY_SHADA_DATA), "EXT_QUERY_SHADA_DATA");
  EXPECT_STREQ(interfaceName(EXT_TEXTURE), "EXT_TEXTURE");
  EXPECT_EQ(interfaceName(EXT_DEFAULT_SHADE_DATA), nullptr);  // a nameless family
  EXPECT_EQ(interfaceName(0x12345678), nullptr);
  EXPECT_EQ(findInterfaceByClass("UVWGenInterface")->id, EXT_UVWGEN);
  // This identifier and the next need more than 32 bits. Stored in a 32-bit field, the next one
  // would come back as 0x05072410.
  EXPECT_EQ(findInterfaceByClass("MeshInfoInterface")->id, 0xBAD7832AA901ULL);
  EXPECT_EQ(findInterfaceByClass("VolumetricInterface")->id, 0x2005072410ULL);
  // 2004287504 is 0x77770010 in decimal, the form the table in the next test uses.
  EXPECT_EQ(findInterfaceByClass("RenderSettingsInterface")->id, 2004287504u);
  // Every class is listed once; identifiers repeat only where two families share one.
  std::set<std::string> classes;
  std::set<PluginInterfaceId> ids;
  for (size_t i = 0; i < interfaceRegistrySize; i++) {
    // insert reports false in second when the class name is already in the set, and the message
    // then names the repeated class.
    EXPECT_TRUE(classes.insert(interfaceRegistry[i].className).second) << interfaceRegistry[i].className;
    ids.insert(interfaceRegistry[i].id);
  }
  // EXT_TEXTURE and EXT_UVWGEN are both 0x77780002, so the set holds one identifier fewer than
  // there are rows. A new entry that reuses some other identifier makes the difference 2 and fails
  // here.
  EXPECT_EQ(ids.size(), interfaceRegistrySize - 1);
}

// The published identifiers, name strings and classes, row by row: each
// constant has its value, and the registry holds exactly these rows.
TEST(InterfaceRegistry, EveryRowMatchesThePublishedTable) {
  // The value is given twice on purpose: constant comes from the header and id is a literal, so an
  // edit to the header shows up as a mismatch and does not change both sides at once. A null name
  // marks a family without a name string.
  const struct Row {
    PluginInterfaceId constant;  // the named constant the code uses
    PluginInterfaceId id;        // the published value
    const char* name;
    const char* className;
  } published[] = {
      {EXT_TESK_PLUGIN, 0x7776FFFFu, "EXT_TESK_PLUGIN", "TeskPluginInterface"},
      {EXT_STATIC_GEOM_SOURCE, 0x77770003u, "EXT_STATIC_GEOM_SOURCE", "StaticGeomSourceInterface"},
      {EXT_BSDF, 0x77770020u, "EXT_BSDF", "BSDFInterface"},
      {EXT_MAPPED_SURFACE, 0x77780010u, "EXT_MAPPED_SURFACE", "MappedSurface"},
      {EXT_SURFACE_INFO, 0x77790010u, "EXT_SURFACE_INFO", "SurfaceInfoInterface"},
      {EXT_LIGHT_LIST, 2006102500u, "EXT_LIGHT_LIST", "LightListInterface"},
      {EXT_CHAMFERED_EDGES, 2007041203u, "EXT_CHAMFERED_EDGES", "ChamferedEdgesInterface"},
      {EXT_REFERENCED_SURFACE, 2007052300u, "EXT_REFERENCED_SURFACE", "ReferencedSurface"},
      {EXT_INVERT_MAPPING, 0x2007070102ULL, "EXT_INVERT_MAPPING", "InvertMappingInterface"},
      {EXT_TESK_PER_PARTICLE_DATA, 2008062401u, "EXT_TESK_PER_PARTICLE_DATA", "TeskPerParticleDataInterface"},
      {EXT_NORMAL_DERIVATIVES, 2010071201u, "EXT_NORMAL_DERIVATIVES", "NormalDerivativesInterface"},
      {EXT_GEOM_PARTICLE_DATA, 2011041901u, "EXT_GEOM_PARTICLE_DATA", "GeomParticleDataInterface"},
      {EXT_MAPPED_SURFACE_2, 2011081600u, "EXT_MAPPED_SURFACE_2", "MappedSurface2"},
      {EXT_ORIGINAL_POINT_INTERFACE, 2011092901u, "EXT_ORIGINAL_POINT_INTERFACE", "OriginalPointInterface"},
      {EXT_OBJECT_SHADE_INSTANCE, 2006012001u, nullptr, "ObjectShadeInstance"},
      {EXT_DEFAULT_SHADE_INSTANCE, 0xFFFF0001u, nullptr, "DefaultTeskShadeInstance"},
      {EXT_DEFAULT_SHADE_DATA, 0xFFFF0002u, nullptr, "DefaultTeskShadeData"},
      {EXT_PRIMARY_VISIBILITY, 2008100101u, "EXT_PRIMARY_VISIBILITY", "PrimaryVisibilityInterface"},
      {EXT_MESH_INFO, 0xBAD7832AA901ULL, "EXT_MESH_INFO", "MeshInfoInterface"},
      {EXT_QUERY_SHADA_DATA, 0xBAD7832AA902ULL, "EXT_QUERY_SHADA_DATA", "QueryShadeDataInterface"},
      {EXT_RTMESH_FACE_MTL, 2011051701u, "EXT_RTMESH_FACE_MTL", "RTMeshFaceMtlInterface"},
      {EXT_DYNAMIC_GEOM, 2012020701u, "EXT_DYNAMIC_GEOM", "DynamicGeometryInterface"},
      {EXT_GEOM_MESH, 2012051201u, nullptr, "GeomMeshInterface"},
      {EXT_MATERIAL, 0x77770002u, "EXT_MATERIAL", "MaterialInterface"},
      {EXT_RENDER_VIEW, 0x77770004u, nullptr, "RenderViewExtension"},
      {EXT_RENDER_SETTINGS, 0x77770010u, nullptr, "RenderSettingsInterface"},
      {EXT_TEXTURE, 0x77780002u, "EXT_TEXTURE", "TextureInterface"},
      {EXT_UVWGEN, 0x77780002u, "EXT_UVWGEN", "UVWGenInterface"},
      {EXT_BITMAP_BUFFER, 0x77780003u, nullptr, "BitmapBufferInterface"},
      {EXT_LIGHT, 0x77780005u, "EXT_LIGHT", "LightInterface"},
      {EXT_GEOM_GEN, 0x77790001u, "EXT_GEOM_GEN", "GeomGenInterface"},
      {EXT_RT_CAMDATA, 201140201u, "EXT_RT_CAMDATA", "RTCamDataInterface"},
      {EXT_TESK_CAMERA_SAMPLER_ID, 201140202u, "EXT_TESK_CAMERA_SAMPLER_ID", "TeskCameraSampler"},
      {EXT_TEXTURE_FLOAT, 2005072101u, "EXT_TEXTURE_FLOAT", "TextureFloatInterface"},
      {EXT_TEXTURE_VECTOR, 2005072102u, "EXT_TEXTURE_VECTOR", "TextureVectorInterface"},
      {EXT_TEXTURE_MATRIX, 2005072103u, "EXT_TEXTURE_MATRIX", "TextureMatrixInterface"},
      {EXT_TEXTURE_TRANSFORM, 2005072105u, "EXT_TEXTURE_TRANSFORM", "TextureTransformInterface"},
      {EXT_TEXTURE_INT, 2005072106u, "EXT_TEXTURE_INT", "TextureIntInterface"},
      {EXT_TESKTOON_INTERFACE, 2005090101u, "EXT_TESKTOON_INTERFACE", "TeskToonInterface"},
      {EXT_SUN, 2006030177u, "EXT_SUN", "TeskSunInterface"},
      {EXT_REGION_CHANNEL_CALLBACK, 2006100601u, nullptr, "TeskRegionChannelCallback"},
      {EXT_MTL_OBJ_BBOX_CACHE, 2007110301u, "EXT_MTL_OBJ_BBOX_CACHE", "MtlObjBBoxCache"},
      {EXT_COMMON_TEXTURE_NOISE, 2007110601u, "EXT_COMMON_TEXTURE_NOISE", "NoiseInterface"},
      {EXT_TESK_SETUP_FOR_PROJECTION, 2008062302u, "EXT_TESK_SETUP_FOR_PROJECTION", "TeskSetupForProjectionInterface"},
      {EXT_SDATA_ENVIRONMENTGEOMETRY, 2009050801u, "EXT_SDATA_ENVIRONMENTGEOMETRY", "SequenceDataEnvironmentGeometry"},
      {NURBS_TRIMS_COMPLEX_INTERFACE, 2009093002u, "NURBS_TRIMS_COMPLEX_INTERFACE", "TrimsComplexInterface"},
      {EXT_RTLIGHT, 2009112701u, "EXT_RTLIGHT", "RTLightInterface"},
      {EXT_RTMTL, 2009112702u, "EXT_RTMTL", "RTMtlInterface"},
      {EXT_SSS_PREPASS, 2010020601u, nullptr, "SSSPrepassID"},
      {EXT_MAYA_HAIR_DATA, 2010021101u, "EXT_MAYA_HAIR_DATA", "TeskMayaHairDataInterface"},
      {EXT_ACCEL_LIGHT, 2010021901u, "EXT_ACCEL_LIGHT", "AcceleratedLightInterface"},
      {EXT_ENVFOG_GIZMO, 2010030102u, nullptr, "EnvFogGizmoInterface"},
      {EXT_TESK_FUR_SAMPLING, 2010031003u, "EXT_TESK_FUR_SAMPLING", "TeskFurSamplingInterface"},
      {EXT_MAYA_FLUID_TEXTURE, 2010040601u, "EXT_MAYA_FLUID_TEXTURE", "MayaFluidTextureInterface"},
      {EXT_RTTEX, 2010120102u, "EXT_RTTEX", "RTTexInterface"},
      {EXT_CLONEABLE_PARAM, 2011041500u, "EXT_CLONEABLE_PARAM", "TeskCloneableParamInterface"},
      {EXT_DEFAULT_SURFACE_PROPERTIES_2, 2011060201u, nullptr, "DefaultTeskSurfaceProperties2"},
      {EXT_LIGHT_LINKER, 2011072200u, "EXT_LIGHT_LINKER", "LightLinkerInterface"},
      {EXT_NURBS_INFO_INTERFACE, 2011081100u, "EXT_NURBS_INFO_INTERFACE", "NurbsInfoInterface"},
      {EXT_PER_PARTICLE_SOURCE_DATA, 2011100301u, "EXT_PER_PARTICLE_SOURCE_DATA", "PerParticleDataSourceInterface"},
      {EXT_TESK_GENERIC_HAIR_SAMPLING, 2011161147u, "EXT_TESK_GENERIC_HAIR_SAMPLING", "TeskGenericHairSamplingInterface"},
      {EXT_INFINITE_GEOM_GEN, 2012061500u, "EXT_INFINITE_GEOM_GEN", "InfiniteGeomGenInterface"},
      {EXT_SETTABLE_PARAM, 0xBABADED3u, "EXT_SETTABLE_PARAM", "TeskSettableParamInterface"},
      {EXT_DEFAULT_SURFACE_PROPERTIES, 0xFFFF0003u, nullptr, "DefaultTeskSurfaceProperties"},
      {EXT_VOLUMETRIC, 0x2005072410ULL, "EXT_VOLUMETRIC", "VolumetricInterface"},
      {EXT_SDATA_FRAMESTAMP, 0x2009060801ULL, "EXT_SDATA_FRAMESTAMP", "SequenceDataFrameStamp"},
  };
  // Equal sizes, together with a hit for each published class in the loop, leave no room for an
  // extra registry row, given that no class name is repeated.
  EXPECT_EQ(interfaceRegistrySize, std::size(published));
  for (const Row& r : published) {
    SCOPED_TRACE(r.className);
    EXPECT_EQ(r.constant, r.id);
    // The class name is the key because it is distinct in each row, while an identifier can belong
    // to two.
    const InterfaceIdEntry* e = findInterfaceByClass(r.className);
    // An assertion and not an expectation, since the lines after it dereference e.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->id, r.id);
    // A nameless family must hold a null pointer; an empty string would not pass.
    if (r.name)
      EXPECT_STREQ(e->name, r.name);
    else
      EXPECT_EQ(e->name, nullptr);
    // By identifier: the family's own name, but for the two that share one.
    if (r.id != 0x77780002) {
      const char* byId = interfaceName(r.id);
      // Null becomes the text (none) on both sides, because a std::string must not be built from a
      // null pointer. Two nameless results then compare equal, and a failure prints readable text.
      EXPECT_EQ(std::string(byId ? byId : "(none)"), std::string(r.name ? r.name : "(none)"));
    }
  }
  // For the shared identifier the texture family's name is the one returned, so the EXT_UVWGEN
  // entry has to be looked up by its class.
  EXPECT_STREQ(interfaceName(0x77780002), "EXT_TEXTURE");
}

}  // namespace
