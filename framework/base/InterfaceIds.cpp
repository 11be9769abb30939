/*
 * Maps numeric interface ids to extension names, and class names to whole registry entries,
 * through one constant table. Both lookups scan that table from the top and stop at the first
 * match, so row order decides the result wherever a key occurs twice. Neither writes anything, so
 * they need no lock and no set-up call. What they return points into static data, which callers
 * must not free.
 */
#include "framework/base/InterfaceIds.h"
#include <cstring>

namespace TUtils {

// Class names are unique here, but ids are not: 0x77780002 stands on both the TextureInterface and
// the UVWGenInterface row. The name may be null, the class name may not, because the class lookup
// passes it straight to strcmp. Ids mix decimal and hexadecimal, so 0x2009060801 is a different
// number from 2009060801, and the ULL ones need more than 32 bits.
const InterfaceIdEntry interfaceRegistry[] = {
    {0x7776FFFF, "EXT_TESK_PLUGIN", "TeskPluginInterface"},
    {0x77770003, "EXT_STATIC_GEOM_SOURCE", "StaticGeomSourceInterface"},
    {0x77770020, "EXT_BSDF", "BSDFInterface"},
    {0x77780010, "EXT_MAPPED_SURFACE", "MappedSurface"},
    {0x77790010, "EXT_SURFACE_INFO", "SurfaceInfoInterface"},
    {2006102500, "EXT_LIGHT_LIST", "LightListInterface"},
    {2007041203, "EXT_CHAMFERED_EDGES", "ChamferedEdgesInterface"},
    {2007052300, "EXT_REFERENCED_SURFACE", "ReferencedSurface"},
    {0x2007070102ULL, "EXT_INVERT_MAPPING", "InvertMappingInterface"},
    {2008062401, "EXT_TESK_PER_PARTICLE_DATA", "TeskPerParticleDataInterface"},
    {2010071201, "EXT_NORMAL_DERIVATIVES", "NormalDerivativesInterface"},
    {2011041901, "EXT_GEOM_PARTICLE_DATA", "GeomParticleDataInterface"},
    {2011081600, "EXT_MAPPED_SURFACE_2", "MappedSurface2"},
    {2011092901, "EXT_ORIGINAL_POINT_INTERFACE", "OriginalPointInterface"},
    {2006012001, nullptr, "ObjectShadeInstance"},
    {0xFFFF0001, nullptr, "DefaultTeskShadeInstance"},
    {0xFFFF0002, nullptr, "DefaultTeskShadeData"},
    {2008100101, "EXT_PRIMARY_VISIBILITY", "PrimaryVisibilityInterface"},
    {0xBAD7832AA901ULL, "EXT_MESH_INFO", "MeshInfoInterface"},
    {0xBAD7832AA902ULL, "EXT_QUERY_SHADA_DATA", "QueryShadeDataInterface"},
    {2011051701, "EXT_RTMESH_FACE_MTL", "RTMeshFaceMtlInterface"},
    {2012020701, "EXT_DYNAMIC_GEOM", "DynamicGeometryInterface"},
    {2012051201, nullptr, "GeomMeshInterface"},
    {0x77770002, "EXT_MATERIAL", "MaterialInterface"},
    {0x77770004, nullptr, "RenderViewExtension"},
    {0x77770010, nullptr, "RenderSettingsInterface"},
    {0x77780002, "EXT_TEXTURE", "TextureInterface"},
    {0x77780002, "EXT_UVWGEN", "UVWGenInterface"},
    {0x77780003, nullptr, "BitmapBufferInterface"},
    {0x77780005, "EXT_LIGHT", "LightInterface"},
    {0x77790001, "EXT_GEOM_GEN", "GeomGenInterface"},
    {201140201, "EXT_RT_CAMDATA", "RTCamDataInterface"},
    {201140202, "EXT_TESK_CAMERA_SAMPLER_ID", "TeskCameraSampler"},
    {2005072101, "EXT_TEXTURE_FLOAT", "TextureFloatInterface"},
    {2005072102, "EXT_TEXTURE_VECTOR", "TextureVectorInterface"},
    {2005072103, "EXT_TEXTURE_MATRIX", "TextureMatrixInterface"},
    {2005072105, "EXT_TEXTURE_TRANSFORM", "TextureTransformInterface"},
    {2005072106, "EXT_TEXTURE_INT", "TextureIntInterface"},
    {2005090101, "EXT_TESKTOON_INTERFACE", "TeskToonInterface"},
    {2006030177, "EXT_SUN", "TeskSunInterface"},
    {2006100601, nullptr, "TeskRegionChannelCallback"},
    {2007110301, "EXT_MTL_OBJ_BBOX_CACHE", "MtlObjBBoxCache"},
    {2007110601, "EXT_COMMON_TEXTURE_NOISE", "NoiseInterface"},
    {2008062302, "EXT_TESK_SETUP_FOR_PROJECTION", "TeskSetupForProjectionInterface"},
    {2009050801, "EXT_SDATA_ENVIRONMENTGEOMETRY", "SequenceDataEnvironmentGeometry"},
    {2009093002, "NURBS_TRIMS_COMPLEX_INTERFACE", "TrimsComplexInterface"},
    {2009112701, "EXT_RTLIGHT", "RTLightInterface"},
    {2009112702, "EXT_RTMTL", "RTMtlInterface"},
    {2010020601, nullptr, "SSSPrepassID"},
    {2010021101, "EXT_MAYA_HAIR_DATA", "TeskMayaHairDataInterface"},
    {2010021901, "EXT_ACCEL_LIGHT", "AcceleratedLightInterface"},
    {2010030102, nullptr, "EnvFogGizmoInterface"},
    {2010031003, "EXT_TESK_FUR_SAMPLING", "TeskFurSamplingInterface"},
    {2010040601, "EXT_MAYA_FLUID_TEXTURE", "MayaFluidTextureInterface"},
    {2010120102, "EXT_RTTEX", "RTTexInterface"},
    {2011041500, "EXT_CLONEABLE_PARAM", "TeskCloneableParamInterface"},
    {2011060201, nullptr, "DefaultTeskSurfaceProperties2"},
    {2011072200, "EXT_LIGHT_LINKER", "LightLinkerInterface"},
    {2011081100, "EXT_NURBS_INFO_INTERFACE", "NurbsInfoInterface"},
    {2011100301, "EXT_PER_PARTICLE_SOURCE_DATA", "PerParticleDataSourceInterface"},
    {2011161147, "EXT_TESK_GENERIC_HAIR_SAMPLING", "TeskGenericHairSamplingInterface"},
    {2012061500, "EXT_INFINITE_GEOM_GEN", "InfiniteGeomGenInterface"},
    {0xBABADED3, "EXT_SETTABLE_PARAM", "TeskSettableParamInterface"},
    {0xFFFF0003, nullptr, "DefaultTeskSurfaceProperties"},
    {0x2005072410ULL, "EXT_VOLUMETRIC", "VolumetricInterface"},
    {0x2009060801ULL, "EXT_SDATA_FRAMESTAMP", "SequenceDataFrameStamp"},
};
// Derived from the initialiser, so a new row is covered by both searches without another edit.
const size_t interfaceRegistrySize = sizeof(interfaceRegistry) / sizeof(interfaceRegistry[0]);

// A null result has two meanings: the id is not listed, or its row has no extension name, as with
// 2006012001.
const char* interfaceName(PluginInterfaceId id) {
  // The first row wins for a shared id: 0x77780002 gives "EXT_TEXTURE", never "EXT_UVWGEN".
  // Swapping those two rows would change the answer.
  for (size_t i = 0; i < interfaceRegistrySize; i++)
    if (interfaceRegistry[i].id == id) return interfaceRegistry[i].name;
  return nullptr;
}

// Returning the entry rather than the id lets a caller tell an unknown class from a known one
// whose extension name is null.
const InterfaceIdEntry* findInterfaceByClass(const char* className) {
  // strcmp has undefined behaviour on a null pointer, so a null class name counts as not found.
  if (!className) return nullptr;
  // The match is exact and case-sensitive: "MappedSurface" does not stop at the "MappedSurface2"
  // row. "UVWGenInterface" reaches its own row here, although its id is shared.
  for (size_t i = 0; i < interfaceRegistrySize; i++)
    if (std::strcmp(interfaceRegistry[i].className, className) == 0) return &interfaceRegistry[i];
  return nullptr;
}

}  // namespace TUtils
