// The system-wide registry of interface identifiers. Values are fixed: stored
// scenes and every library of the collection rely on them. Identifiers below
// 2^32 compare after zero extension; the others need all 64 bits.
#pragma once
#include "framework/base/PluginBase.h"
#include <cstddef>

namespace TUtils {

// Parts the framework defines.
constexpr PluginInterfaceId EXT_TESK_PLUGIN = 0x7776FFFF;
constexpr PluginInterfaceId EXT_STATIC_GEOM_SOURCE = 0x77770003;
constexpr PluginInterfaceId EXT_BSDF = 0x77770020;
constexpr PluginInterfaceId EXT_MAPPED_SURFACE = 0x77780010;
constexpr PluginInterfaceId EXT_SURFACE_INFO = 0x77790010;
constexpr PluginInterfaceId EXT_LIGHT_LIST = 2006102500;
constexpr PluginInterfaceId EXT_CHAMFERED_EDGES = 2007041203;
constexpr PluginInterfaceId EXT_REFERENCED_SURFACE = 2007052300;
constexpr PluginInterfaceId EXT_INVERT_MAPPING = 0x2007070102ULL;
constexpr PluginInterfaceId EXT_TESK_PER_PARTICLE_DATA = 2008062401;
constexpr PluginInterfaceId EXT_NORMAL_DERIVATIVES = 2010071201;
constexpr PluginInterfaceId EXT_GEOM_PARTICLE_DATA = 2011041901;
constexpr PluginInterfaceId EXT_MAPPED_SURFACE_2 = 2011081600;
// Named vertex-colour sets of a hit (VertexColorSetInterface); nameless.
constexpr PluginInterfaceId EXT_VERTEX_COLOR_SET = 2010041701;
constexpr PluginInterfaceId EXT_ORIGINAL_POINT_INTERFACE = 2011092901;
constexpr PluginInterfaceId EXT_OBJECT_SHADE_INSTANCE = 2006012001;
constexpr PluginInterfaceId EXT_DEFAULT_SHADE_INSTANCE = 0xFFFF0001;
constexpr PluginInterfaceId EXT_DEFAULT_SHADE_DATA = 0xFFFF0002;
constexpr PluginInterfaceId EXT_PRIMARY_VISIBILITY = 2008100101;
constexpr PluginInterfaceId EXT_MESH_INFO = 0xBAD7832AA901ULL;
constexpr PluginInterfaceId EXT_QUERY_SHADA_DATA = 0xBAD7832AA902ULL;
constexpr PluginInterfaceId EXT_RTMESH_FACE_MTL = 2011051701;
constexpr PluginInterfaceId EXT_DYNAMIC_GEOM = 2012020701;
constexpr PluginInterfaceId EXT_GEOM_MESH = 2012051201;

// Families implemented by the other subsystems.
constexpr PluginInterfaceId EXT_MATERIAL = 0x77770002;
constexpr PluginInterfaceId EXT_RENDER_VIEW = 0x77770004;
constexpr PluginInterfaceId EXT_RENDER_SETTINGS = 0x77770010;
constexpr PluginInterfaceId EXT_TEXTURE = 0x77780002;
constexpr PluginInterfaceId EXT_UVWGEN = 0x77780002;  // shares the texture's value; asked by context
constexpr PluginInterfaceId EXT_BITMAP_BUFFER = 0x77780003;
constexpr PluginInterfaceId EXT_LIGHT = 0x77780005;
constexpr PluginInterfaceId EXT_GEOM_GEN = 0x77790001;
constexpr PluginInterfaceId EXT_RT_CAMDATA = 201140201;
constexpr PluginInterfaceId EXT_TESK_CAMERA_SAMPLER_ID = 201140202;
constexpr PluginInterfaceId EXT_TEXTURE_FLOAT = 2005072101;
constexpr PluginInterfaceId EXT_TEXTURE_VECTOR = 2005072102;
constexpr PluginInterfaceId EXT_TEXTURE_MATRIX = 2005072103;
constexpr PluginInterfaceId EXT_TEXTURE_TRANSFORM = 2005072105;
constexpr PluginInterfaceId EXT_TEXTURE_INT = 2005072106;
constexpr PluginInterfaceId EXT_TESKTOON_INTERFACE = 2005090101;
constexpr PluginInterfaceId EXT_SUN = 2006030177;
constexpr PluginInterfaceId EXT_REGION_CHANNEL_CALLBACK = 2006100601;
constexpr PluginInterfaceId EXT_MTL_OBJ_BBOX_CACHE = 2007110301;
constexpr PluginInterfaceId EXT_COMMON_TEXTURE_NOISE = 2007110601;
constexpr PluginInterfaceId EXT_TESK_SETUP_FOR_PROJECTION = 2008062302;
constexpr PluginInterfaceId EXT_SDATA_ENVIRONMENTGEOMETRY = 2009050801;
constexpr PluginInterfaceId NURBS_TRIMS_COMPLEX_INTERFACE = 2009093002;
constexpr PluginInterfaceId EXT_RTLIGHT = 2009112701;
constexpr PluginInterfaceId EXT_RTMTL = 2009112702;
constexpr PluginInterfaceId EXT_SSS_PREPASS = 2010020601;
constexpr PluginInterfaceId EXT_MAYA_HAIR_DATA = 2010021101;
constexpr PluginInterfaceId EXT_ACCEL_LIGHT = 2010021901;
constexpr PluginInterfaceId EXT_ENVFOG_GIZMO = 2010030102;
constexpr PluginInterfaceId EXT_TESK_FUR_SAMPLING = 2010031003;
constexpr PluginInterfaceId EXT_MAYA_FLUID_TEXTURE = 2010040601;
constexpr PluginInterfaceId EXT_RTTEX = 2010120102;
constexpr PluginInterfaceId EXT_CLONEABLE_PARAM = 2011041500;
constexpr PluginInterfaceId EXT_DEFAULT_SURFACE_PROPERTIES_2 = 2011060201;
constexpr PluginInterfaceId EXT_LIGHT_LINKER = 2011072200;
constexpr PluginInterfaceId EXT_NURBS_INFO_INTERFACE = 2011081100;
constexpr PluginInterfaceId EXT_PER_PARTICLE_SOURCE_DATA = 2011100301;
constexpr PluginInterfaceId EXT_TESK_GENERIC_HAIR_SAMPLING = 2011161147;
constexpr PluginInterfaceId EXT_INFINITE_GEOM_GEN = 2012061500;
constexpr PluginInterfaceId EXT_SETTABLE_PARAM = 0xBABADED3;
constexpr PluginInterfaceId EXT_DEFAULT_SURFACE_PROPERTIES = 0xFFFF0003;
constexpr PluginInterfaceId EXT_VOLUMETRIC = 0x2005072410ULL;
constexpr PluginInterfaceId EXT_SDATA_FRAMESTAMP = 0x2009060801ULL;

struct InterfaceIdEntry {
  PluginInterfaceId id;
  const char* name;       // what the part's getName answers; null for nameless families
  const char* className;  // the interface class of the family
};

// The whole registry, in one table; `interfaceRegistrySize` entries.
extern const InterfaceIdEntry interfaceRegistry[];
extern const size_t interfaceRegistrySize;

// The name string of the family with that identifier (null for a nameless one or
// an unknown identifier). 0x77780002 answers "EXT_TEXTURE"; ask by class for the
// UVW generators.
const char* interfaceName(PluginInterfaceId id);
// The entry of the family with that class name, or null.
const InterfaceIdEntry* findInterfaceByClass(const char* className);

}  // namespace TUtils
