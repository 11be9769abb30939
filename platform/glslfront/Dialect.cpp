/*
 * Holds the GLSL text that declares the renderer's dialect, and two constant tables that tie its
 * names to the machine's ids, with one lookup for each table. The text gives a shader the tr_
 * names to parse against; the tables say what a read or a call of such a name stands for. The two
 * have to agree: a function of the text is found only through a row with its name, argument count
 * and sampler dimension. The lookups return pointers into the tables, so nothing needs setting up
 * or freeing.
 */
#include "platform/glslfront/Dialect.h"

#include <array>

namespace glslfront {

// Member order and sizes are the byte layouts the host reads: the frame-data
// record (72 bytes), the ray record of tr_trace (kind at byte 8, flags 12,
// weight multiplier 16, IOR 36, direction 40, normal 52), the light result
// (the host fills contribution, direction and N.L) and the seven closure
// records. Values the host serves are read-only globals of the prelude.
const char* const kDialectPrelude = R"(
struct tr_FrameDataRecord {
  int frameIndex; float frameTime; float frameStart; float frameEnd;
  bool isOrthographic; float focalLength; float aperture; float aspectRatio;
  vec2 imagePlaneOffset; float dofRadius; float dofFocus;
  ivec2 imageResolution; ivec4 regionMargin;
};
struct tr_TraceOptions {
  float near; float far; int rayType; int flags; vec3 weight; int rayGroup;
  bool enableEnvironment; float ior; vec3 ray; vec3 normal; vec4 importance;
};
struct tr_OcclusionOptions {
  float near; float far; vec3 axis; float angle; float angleExp; vec4 importance;
};
struct tr_LightIterator { vec3 contribution; vec3 direction; float dot_nl; };
struct tr_DiffuseBRDFSettings { vec3 color; vec3 normal; float roughness; vec3 transparency; };
struct tr_GlossyBRDFSettings {
  vec3 color; vec3 normal; float highlightGlossiness; float reflectionGlossiness; int subdivs;
  float anisotropy; int traceMode; vec3 transparency; float soften; float anisotropyRotation;
  vec3 anisotropyDirection;
};
struct tr_GlassBRDFSettings { vec3 color; vec3 normal; float glossiness; float ior; int subdivs; vec3 transparency; };
struct tr_MirrorBRDFSettings { vec3 color; vec3 normal; vec3 transparency; };
struct tr_LightBRDFSettings { vec3 color; vec3 transparency; int doubleSided; int forwardDoubleSided; };

int tr_NumLights; int tr_TotalRayDepth; int tr_RaySubDepth; int tr_RayFlags;
int tr_NumSuperSamples; int tr_SuperSampleIndex;
mat4 tr_CameraToWorld; mat4 tr_WorldToCamera; mat4 tr_CameraToObject; mat4 tr_ObjectToCamera;
vec3 tr_Position; vec3 tr_Normal; vec3 tr_TexTangent; vec3 tr_TexBinormal;
vec3 tr_Direction; vec3 tr_Velocity; vec3 tr_Origin; vec3 tr_GeomNormal;
vec3 tr_TextureDu[4]; vec3 tr_TextureDv[4];
tr_FrameDataRecord tr_FrameData;

// The ray-group constants the MetaSL back end's is_ray_dispersal_group
// compares with (the string keywords "specular", "glossy", "diffuse"), and
// the bits of tr_RayFlags it tests: the core's glossy-ray and diffuse
// (indirect) ray flags.
const int TR_SPECULAR_DISPERSAL = 22; const int TR_GLOSSY_DISPERSAL = 23; const int TR_DIFFUSE_DISPERSAL = 24;
const int TR_GLOSSY_FLAG = 4096; const int TR_INDIRECT_FLAG = 16;

vec4 tr_trace(int rayKind, vec3 normal);
vec4 tr_trace(int rayKind, vec3 normal, float ior);
vec4 tr_trace(tr_TraceOptions options);
void tr_evalLight(int lightIndex, vec3 position, vec3 normal, inout tr_LightIterator light);
vec3 tr_irradiance(vec3 normal, float weight);
float tr_occlusion();
float tr_occlusion(tr_OcclusionOptions options);
vec3 tr_randomSample(int sampleIndex, int sampleCount);
float tr_textureSize(sampler1D texture);
vec2 tr_textureSize(sampler2D texture);
void tr_brdf_diffuse(tr_DiffuseBRDFSettings settings);
void tr_brdf_phong(tr_GlossyBRDFSettings settings);
void tr_brdf_blinn(tr_GlossyBRDFSettings settings);
void tr_brdf_ward(tr_GlossyBRDFSettings settings);
void tr_brdf_glass(tr_GlassBRDFSettings settings);
void tr_brdf_mirror(tr_MirrorBRDFSettings settings);
void tr_brdf_light(tr_LightBRDFSettings settings);
)";

namespace {

// Bindings k of the header (byte 72 + 4 k) of the bound ids.
constexpr std::array kBuiltins{
    // Served from the startup record or a slot into the pushed cell.
    BuiltinVariable{"tr_NumLights", 258, -1, 0},
    BuiltinVariable{"tr_CameraToWorld", 259, -1, 0},
    BuiltinVariable{"tr_WorldToCamera", 260, -1, 0},
    BuiltinVariable{"tr_CameraToObject", 261, -1, 0},
    BuiltinVariable{"tr_ObjectToCamera", 262, -1, 0},
    BuiltinVariable{"tr_Position", 263, -1, 0},
    BuiltinVariable{"tr_Normal", 264, -1, 0},
    BuiltinVariable{"tr_TexTangent", 265, -1, 0},
    BuiltinVariable{"tr_TexBinormal", 266, -1, 0},
    BuiltinVariable{"tr_Direction", 279, -1, 0},
    BuiltinVariable{"tr_Velocity", 280, -1, 0},
    BuiltinVariable{"tr_TotalRayDepth", 281, -1, 0},
    BuiltinVariable{"tr_RaySubDepth", 282, -1, 0},
    BuiltinVariable{"tr_NumSuperSamples", 283, -1, 0},
    BuiltinVariable{"tr_SuperSampleIndex", 284, -1, 0},
    BuiltinVariable{"tr_RayFlags", 285, -1, 0},
    BuiltinVariable{"tr_Origin", 307, -1, 0},
    BuiltinVariable{"tr_GeomNormal", 308, -1, 0},
    BuiltinVariable{"gl_ModelViewMatrix", 382, -1, 0},
    BuiltinVariable{"gl_ProjectionMatrix", 383, -1, 0},
    BuiltinVariable{"gl_ModelViewProjectionMatrix", 384, -1, 0},
    BuiltinVariable{"gl_NormalMatrix", 385, -1, 0},
    BuiltinVariable{"gl_ModelViewMatrixInverse", 386, -1, 0},
    BuiltinVariable{"gl_ProjectionMatrixInverse", 387, -1, 0},
    BuiltinVariable{"gl_ModelViewProjectionMatrixInverse", 388, -1, 0},
    BuiltinVariable{"gl_ModelViewMatrixTranspose", 389, -1, 0},
    BuiltinVariable{"gl_ProjectionMatrixTranspose", 390, -1, 0},
    BuiltinVariable{"gl_ModelViewProjectionMatrixTranspose", 391, -1, 0},
    BuiltinVariable{"gl_ModelViewMatrixInverseTranspose", 392, -1, 0},
    BuiltinVariable{"gl_ProjectionMatrixInverseTranspose", 393, -1, 0},
    BuiltinVariable{"gl_ModelViewProjectionMatrixInverseTranspose", 394, -1, 0},
    BuiltinVariable{"gl_NormalScale", 395, -1, 0},
    BuiltinVariable{"gl_Color", 412, -1, 0},
    BuiltinVariable{"gl_SecondaryColor", 413, -1, 0},
    BuiltinVariable{"gl_FogFragCoord", 415, -1, 0},
    BuiltinVariable{"gl_FrontFacing", 416, -1, 0},
    BuiltinVariable{"gl_FragCoord", 417, -1, 0},
    // Bound to a global the host fills in place.
    BuiltinVariable{"tr_FrameData", 306, 28, 0},
    BuiltinVariable{"tr_TextureDu", 309, 29, 4},
    BuiltinVariable{"tr_TextureDv", 310, 30, 4},
    BuiltinVariable{"gl_DepthRange", 397, 0, 0},
    BuiltinVariable{"gl_Point", 399, 1, 0},
    BuiltinVariable{"gl_FrontMaterial", 401, 2, 0},
    BuiltinVariable{"gl_BackMaterial", 402, 3, 0},
    BuiltinVariable{"gl_LightModel", 405, 4, 0},
    BuiltinVariable{"gl_FrontLightModelProduct", 407, 5, 0},
    BuiltinVariable{"gl_BackLightModelProduct", 408, 6, 0},
    BuiltinVariable{"gl_Fog", 411, 7, 0},
    BuiltinVariable{"gl_ClipPlane", 436, 8, 6},
    BuiltinVariable{"gl_LightSource", 437, 9, 32},
    BuiltinVariable{"gl_FrontLightProduct", 438, 10, 32},
    BuiltinVariable{"gl_BackLightProduct", 439, 11, 32},
    BuiltinVariable{"gl_TextureMatrix", 432, 12, 4},
    BuiltinVariable{"gl_TextureMatrixInverse", 433, 13, 4},
    BuiltinVariable{"gl_TextureMatrixTranspose", 434, 14, 4},
    BuiltinVariable{"gl_TextureMatrixInverseTranspose", 435, 15, 4},
    BuiltinVariable{"gl_TextureEnvColor", 440, 16, 32},
    BuiltinVariable{"gl_EyePlaneS", 441, 17, 4},
    BuiltinVariable{"gl_EyePlaneT", 442, 18, 4},
    BuiltinVariable{"gl_EyePlaneR", 443, 19, 4},
    BuiltinVariable{"gl_EyePlaneQ", 444, 20, 4},
    BuiltinVariable{"gl_ObjectPlaneS", 445, 21, 4},
    BuiltinVariable{"gl_ObjectPlaneT", 446, 22, 4},
    BuiltinVariable{"gl_ObjectPlaneR", 447, 23, 4},
    BuiltinVariable{"gl_ObjectPlaneQ", 448, 24, 4},
    BuiltinVariable{"gl_TexCoord", 450, 25, 4},
};

// Row of the overload table. Name, argument count and sampler dimension form the key together,
// because the name alone is not enough: tr_trace stands for id 275, 278 or 317. A row that
// repeated an earlier key would never be reached, since the first match wins.
struct NamedHostFunction {
  std::string_view name;
  // Arguments of the call as written, not values inside a record: tr_trace with one
  // tr_TraceOptions counts as 1.
  int argumentCount;
  // Tells apart overloads that the argument count cannot. Both tr_textureSize forms take one
  // argument, so 1 selects id 311 for a sampler1D and 2 selects id 312 for a sampler2D. Rows
  // without a sampler hold 0, and that 0 is compared too.
  int samplerDimension;
  // Filled in the order id, result, closure, lastIsVariable. The last two are both bool, so
  // swapping them in a row would still compile.
  HostFunction function;
};

// Each function the prelude declares has a row here, and a new declaration needs one too, or its
// lookup gives null. Only tr_evalLight sets lastIsVariable, matching its inout parameter, and only
// the tr_brdf_ rows set closure. Id 314 appears twice: with options the result replaces the single
// operand, but without arguments there is no operand to replace, so that row asks for a reserved
// cell.
constexpr std::array kHostFunctions{
    NamedHostFunction{"tr_evalLight", 4, 0, {267, HostResult::None, false, true}},
    NamedHostFunction{"tr_trace", 2, 0, {275, HostResult::InFirst, false, false}},
    NamedHostFunction{"tr_irradiance", 2, 0, {276, HostResult::InFirst, false, false}},
    NamedHostFunction{"tr_randomSample", 2, 0, {277, HostResult::InFirst, false, false}},
    NamedHostFunction{"tr_trace", 3, 0, {278, HostResult::InFirst, false, false}},
    NamedHostFunction{"tr_brdf_diffuse", 1, 0, {297, HostResult::None, true, false}},
    NamedHostFunction{"tr_brdf_phong", 1, 0, {298, HostResult::None, true, false}},
    NamedHostFunction{"tr_brdf_blinn", 1, 0, {299, HostResult::None, true, false}},
    NamedHostFunction{"tr_brdf_ward", 1, 0, {300, HostResult::None, true, false}},
    NamedHostFunction{"tr_brdf_glass", 1, 0, {301, HostResult::None, true, false}},
    NamedHostFunction{"tr_brdf_mirror", 1, 0, {302, HostResult::None, true, false}},
    NamedHostFunction{"tr_brdf_light", 1, 0, {304, HostResult::None, true, false}},
    NamedHostFunction{"tr_textureSize", 1, 1, {311, HostResult::InFirst, false, false}},
    NamedHostFunction{"tr_textureSize", 1, 2, {312, HostResult::InFirst, false, false}},
    NamedHostFunction{"tr_occlusion", 0, 0, {314, HostResult::Reserved, false, false}},
    NamedHostFunction{"tr_occlusion", 1, 0, {314, HostResult::InFirst, false, false}},
    NamedHostFunction{"tr_trace", 1, 0, {317, HostResult::InFirst, false, false}},
};

}  // namespace

// Matches the whole name, case included. The result points into static storage and stays valid for
// the whole run. For gl_ClipPlane it gives id 436, binding 8 and length 6, and binding 8 means
// header byte 72 + 4 * 8 = 104. For tr_Normal the binding is -1, so that formula must not be
// applied.
const BuiltinVariable* findBuiltinVariable(std::string_view name) {
  // Binding by reference matters: the address of a by-value copy would dangle after the return.
  for (const BuiltinVariable& b : kBuiltins)
    if (b.name == name) return &b;
  return nullptr;
}

// Exact match on all three keys, with no conversion or fallback. tr_trace with 2 arguments and
// dimension 0 gives id 275; with 4 arguments it gives null, as does tr_textureSize with dimension
// 0. The caller has to pass 0 when the first argument is no sampler or when there is no argument,
// because the dimension is compared for those rows as well.
const HostFunction* findHostFunction(std::string_view name, int argumentCount, int samplerDimension) {
  for (const NamedHostFunction& f : kHostFunctions)
    if (f.name == name && f.argumentCount == argumentCount && f.samplerDimension == samplerDimension)
      return &f.function;
  return nullptr;
}

}  // namespace glslfront
