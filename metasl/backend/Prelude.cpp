/*
 * Writes the GLSL declarations that come before a shader's code: the surface state structure with
 * its global variable, constants, and then the types and functions selected by the type codes and
 * state names. writePrelude runs through the blocks in a fixed order, and each block function
 * sends constant strings through structureBlock, functionBlock or lines, which differ in how they
 * break and indent. The order of the calls is part of the result, since GLSL needs a type declared
 * above the functions that take it. No data is kept between calls; the position of the writer is
 * all that the blocks hand on to each other.
 */
#include "metasl/backend/Prelude.h"

#include <initializer_list>

namespace quarn {

namespace {

using Texts = std::initializer_list<const char*>;

// A structure: the name line, "{", each member on its own line after one
// indentation, "};" and, unless told otherwise, a line break.
void structureBlock(CodeWriter& w, const char* name, Texts members, bool breakAfter = true) {
  // The newLine after the brace already opens a fresh line, and writeLine breaks before its text.
  // The first member therefore goes out with write, or an empty line would follow the brace.
  w.writeLine("struct %s", name).writeLine("{").newLine().indent();
  bool first = true;
  for (const char* m : members) {
    if (first)
      w.write("%s", m);
    else
      w.writeLine("%s", m);
    first = false;
  }
  w.unindent().writeLine("};");
  if (breakAfter) w.newLine();
}

// A function: its head on a line of its own, or continuing the open line (an
// overload that follows at once), then its body.
enum class Opened { ByLine, ByText };
void functionBlock(CodeWriter& w, Opened opened, const char* head, Texts statements) {
  if (opened == Opened::ByLine)
    w.writeLine("%s", head);
  else
    w.write("%s", head);
  w.writeLine("{").newLine().indent();
  bool first = true;
  for (const char* s : statements) {
    if (first)
      w.write("%s", s);
    else
      w.writeLine("%s", s);
    first = false;
  }
  // The first break ends the last statement, so the brace gets a line of its own at the outer
  // indentation. The last one leaves a fresh line, where an overload opened ByText can start
  // directly.
  w.newLine().unindent().write("}").newLine();
}

// Leaves the last text's line open, so a caller has to go on with newLine or with something that
// breaks first, such as a functionBlock opened ByLine. A text may be a whole function with its own
// breaks and tabs.
void lines(CodeWriter& w, Texts texts) {
  for (const char* t : texts) w.writeLine("%s", t);
}

// "parametric_uv" follows the fifty members: the set-up of main assigns it.
const Texts kSurfaceStateMembers = {
    "vec3 origin;", "vec3 position;", "vec3 direction;", "float ray_length;", "vec3 normal;",
    "vec3 geometry_normal;", "vec3 motion;", "vec2 raster;", "vec4 texture_coordinate[4];",
    "vec3 texture_tangent_u[4];", "vec3 texture_tangent_v[4];", "mat3 tangent_space[4];", "vec3 texture_du[4];",
    "vec3 texture_dv[4];", "int animation_frame;", "float animation_time;", "float shutter_time;",
    "float shutter_position;", "float shutter_open;", "float shutter_close;", "float shutter_duration;",
    "bool backside;", "bool inside;", "int ray_type;", "float importance;", "float incident_ior;",
    "float refracted_ior;", "bool orthographic;", "float focal_length;", "float aperture;", "float aspect_ratio;",
    "float near_clip;", "float far_clip;", "vec2 camera_offset;", "float dof_radius;", "float dof_focus;",
    "int image_x_resolution;", "int image_y_resolution;", "int window_left;", "int window_right;",
    "int window_top;", "int window_bottom;", "float wavelength_base[8];", "float wavelength_sample[8];",
    "vec4 unit_spectrum_sample;", "vec4 zero_spectrum_sample;", "vec3 geometry_tangent_u[4];",
    "vec3 geometry_tangent_v[4];", "vec4 inside_ior;", "vec4 outside_ior;", "vec2 parametric_uv;",
};

void fixedPart(CodeWriter& w) {
  lines(w, {"//", "// Definitions of built-in types and constants", "//"});
  w.newLine();
  // No break after this structure, because the writeLine of the variable below makes its own.
  structureBlock(w, "tr_SurfaceState", kSurfaceStateMembers, false);
  // The one global that the state functions read and that writeStateSetup fills in main. A member
  // must exist in kSurfaceStateMembers before a row there can assign it, or the shader does not
  // compile.
  w.writeLine("tr_SurfaceState state;").newLine();
  // The same value as StringLiteralNode::keywordIndex has for text that is no keyword.
  w.writeLine("const int TR_DEFAULT_STRING = -1;").newLine();
  w.writeLine("const int TR_SURFACE_SHADER = 25;").newLine();
  lines(w, {"const int TR_LIGHTMAP_HISTORY = 32;", "const int TR_FINAL_GATHER_HISTORY = 33;",
            "const int TR_HULL_HISTORY = 34;", "const int TR_VOLUME_HISTORY = 35;"});
  w.newLine();
  lines(w, {"const int TR_DIFFUSE_COMPONENT = 36;", "const int TR_SPECULAR_COMPONENT = 37;",
            "const int TR_GLOSSY_COMPONENT = 38;", "const int TR_DIFFUSE_AND_SPECULAR_COMPONENT = 39;",
            "const int TR_DIFFUSE_AND_GLOSSY_COMPONENT = 40;", "const int TR_SPECULAR_AND_GLOSSY_COMPONENT = 41;"});
  w.newLine();
}

// The setters take the options inout, so they change the caller's structure; parameters with the
// names of members do not clash, as members are reached through mapOptions. The structure has to
// come first, since each function here takes it.
void particleMapOptions(CodeWriter& w) {
  structureBlock(w, "tr_ParticleMapOptions",
                 {"float maxDistance;", "float maxAngle;", "int maxPoints;", "vec4 minVolume;", "vec4 maxVolume;"});
  lines(w, {"void set_maximum_distance(inout tr_ParticleMapOptions mapOptions, float maxDistance)\n{\n\tmapOptions."
            "maxDistance = maxDistance;\n}",
            "void set_maximum_angle(inout tr_ParticleMapOptions mapOptions, float maxAngle)\n{\n\tmapOptions.maxAngle = "
            "maxAngle;\n}",
            "void set_maximum_points(inout tr_ParticleMapOptions mapOptions, int maxPoints)\n{\n\tmapOptions.maxPoints = "
            "maxPoints;\n}"});
  // Widens the corners with w = 0 to fit the vec4 members: a min of (1, 2, 3) is stored as (1, 2,
  // 3, 0). The vec4 overload stores its corners unchanged.
  functionBlock(w, Opened::ByLine, "void set_search_volume(inout tr_ParticleMapOptions mapOptions, vec3 min, vec3 max)",
                {"mapOptions.minVolume = vec4(min, 0.0);", "mapOptions.maxVolume = vec4(max, 0.0);"});
  functionBlock(w, Opened::ByText, "void set_search_volume(inout tr_ParticleMapOptions mapOptions, vec4 min, vec4 max)",
                {"mapOptions.minVolume = min;", "mapOptions.maxVolume = max;"});
}

void particleMap(CodeWriter& w) {
  // GLSL has no string type, so filePath is an int. The functions below are stubs: a lookup
  // reports false and a search finds 0, whatever the map.
  w.writeLine("struct tr_ParticleMap\n{\n\tint filePath;\n};").newLine();
  lines(w, {"bool lookup(tr_ParticleMap map, tr_ParticleMapOptions mapOptions, vec3 position, int name)\n{\n\treturn "
            "false;\n}",
            "bool lookup(tr_ParticleMap map, tr_ParticleMapOptions mapOptions, vec4 position, int name)\n{\n\treturn "
            "false;\n}",
            "bool lookup(tr_ParticleMap map, tr_ParticleMapOptions mapOptions, vec3 position, vec3 direction)\n{\n\treturn "
            "false;\n}",
            "bool lookup(tr_ParticleMap map, tr_ParticleMapOptions mapOptions, vec4 position, vec3 direction)\n{\n\treturn "
            "false;\n}",
            "int search(tr_ParticleMap map, tr_ParticleMapOptions mapOptions)\n{\n\treturn 0;\n}"});
  w.newLine();
}

void sampleIterator(CodeWriter& w) {
  w.writeLine("const int MAX_SAMPLES = 16;").newLine();
  // GLSL 1.10 has max for floating-point types only, so the integer version is supplied here:
  // max(3, 7) takes the if and returns 7, max(7, 3) falls through and returns 7 as well.
  w.writeLine("int max(int a, int b)").writeLine("{").newLine().indent();
  // The if has no braces, so its return is set one level deeper by hand; the last unindent goes
  // back to the level of the function's brace.
  w.write("if(a <= b)").indent().writeLine("return b;").unindent().writeLine("return a;").unindent();
  w.writeLine("}").newLine();
  structureBlock(w, "tr_SampleIterator", {"int sampleIndex;", "int sampleCount;"});
  // Shared by the four sample functions. Each reads the sample at the current index before
  // advancing, so an iterator at index 0 yields sample 0 and is left at 1. The parameter has to be
  // inout for the caller to see that step.
  const char* const advance = "sampleIterator.sampleIndex += 1;";
  const char* const result = "return result;";
  functionBlock(w, Opened::ByLine, "float sample(inout tr_SampleIterator sampleIterator)",
                {"float result = float(tr_randomSample(sampleIterator.sampleIndex, sampleIterator.sampleCount));",
                 advance, result});
  functionBlock(w, Opened::ByText, "vec2 sample2(inout tr_SampleIterator sampleIterator)",
                {"vec2 result = vec2(tr_randomSample(sampleIterator.sampleIndex, sampleIterator.sampleCount));",
                 advance, result});
  functionBlock(w, Opened::ByText, "vec3 sample3(inout tr_SampleIterator sampleIterator)",
                {"vec3 result = tr_randomSample(sampleIterator.sampleIndex, sampleIterator.sampleCount);", advance,
                 result});
  // tr_randomSample yields three components: sample3 returns them as they are, the narrower
  // functions keep the leading ones, and this one adds a fourth of 0.
  functionBlock(w, Opened::ByText, "vec4 sample4(inout tr_SampleIterator sampleIterator)",
                {"vec4 result = vec4(tr_randomSample(sampleIterator.sampleIndex, sampleIterator.sampleCount), 0.0);",
                 advance, result});
}

// The float samplers: a structure over the GLSL sampler and two lookups
// (the derivatives are accepted and not used).
constexpr int32_t kFirstSamplerCode = 59, kSamplerRun = 14, kFirstFloatOffset = 4;
// The codes at offsets 4 to 7 of each run of 14: the runs start at 59, 73, 87 and 101, hence 63 to
// 66, 77 to 80 and so on. samplerBlock indexes its tables without a range check, so it may be
// given codes from this list only.
constexpr int32_t kFloatSamplerCodes[] = {63, 64, 65, 66, 77, 78, 79, 80, 91, 92, 93, 94, 105, 106, 107, 108};

void samplerBlock(CodeWriter& w, int32_t code) {
  static const struct {
    const char *dimension, *sampler, *coords, *lookup;
  } kRuns[] = {{"1D", "sampler1D", "float", "texture1D"},
               {"2D", "sampler2D", "vec2", "texture2D"},
               {"3D", "sampler3D", "vec3", "texture3D"},
               {"CUBE", "samplerCube", "vec3", "textureCube"}};  // GLSL's name of the cube lookup
  static const char* const kResults[] = {"float", "vec2", "vec3", "vec4"};
  static const char* const kParts[] = {"Float", "Vec2", "Vec3", "Vec4"};
  // The quotient picks the dimension and the remainder the component count. Code 79 is 20 past the
  // first: 20 / 14 = 1 is the 2D run, and 20 % 14 - 4 = 2 is vec3, which makes
  // tr_Texture2DSamplerVec3.
  const auto& run = kRuns[(code - kFirstSamplerCode) / kSamplerRun];
  const int component = (code - kFirstSamplerCode) % kSamplerRun - kFirstFloatOffset;
  const char* const r = kResults[component];
  const char* const p = kParts[component];
  const char* const d = run.dimension;
  // The structure is what keeps the lookups apart. GLSL cannot overload on the return type alone,
  // and the float and vec4 samplers of one dimension both wrap the same GLSL sampler type.
  w.writeLine("struct tr_Texture%sSampler%s\n{\n\t%s texture;\n};", d, p, run.sampler).newLine();
  // The GLSL lookup returns a vec4; the constructor named by r keeps its leading components, so a
  // Vec2 sampler returns x and y.
  w.writeLine("%s lookup(tr_Texture%sSampler%s texSampler, %s coords)\n{\n\treturn %s(%s(texSampler.texture, "
              "coords));\n}",
              r, d, p, run.coords, r, run.lookup);
  w.writeLine("%s lookup(tr_Texture%sSampler%s texSampler, %s coords, %s dx, %s dy)\n{\n\treturn %s(%s(texSampler."
              "texture, coords));\n}",
              r, d, p, run.coords, run.coords, run.coords, r, run.lookup);
  w.newLine();
}

// Writes setters only and no structure, so tr_TraceOptions has to be known to the host already.
// The float form of set_importance copies its value to all four components: 0.5 becomes (0.5, 0.5,
// 0.5, 0.5).
void traceOptions(CodeWriter& w) {
  lines(w, {"void set_near(inout tr_TraceOptions traceOptions, float near)\n{\n\ttraceOptions.near = near;\n}",
            "void set_far(inout tr_TraceOptions traceOptions, float far)\n{\n\ttraceOptions.far = far;\n}",
            "void set_ray_type(inout tr_TraceOptions traceOptions, int rayType)\n{\n\ttraceOptions.rayType = rayType;\n}",
            "void set_ray_dispersal_group(inout tr_TraceOptions traceOptions, int rayGroup)\n{\n\ttraceOptions.rayGroup = "
            "rayGroup;\n}",
            "void set_importance(inout tr_TraceOptions traceOptions, float importance)\n{\n\ttraceOptions.importance = "
            "vec4(importance);\n}",
            "void set_importance(inout tr_TraceOptions traceOptions, vec4 importance)\n{\n\ttraceOptions.importance = "
            "importance;\n}",
            "void enable_environment(inout tr_TraceOptions traceOptions, bool enableEnvironment)\n{\n\ttraceOptions."
            "enableEnvironment = enableEnvironment;\n}"});
  w.newLine();
}

void occlusionOptions(CodeWriter& w) {
  lines(w, {"void set_near(inout tr_OcclusionOptions occlusionOptions, float near)\n{\n\tocclusionOptions.near = "
            "near;\n}",
            "void set_far(inout tr_OcclusionOptions occlusionOptions, float far)\n{\n\tocclusionOptions.far = far;\n}",
            "void set_importance(inout tr_OcclusionOptions occlusionOptions, float importance)\n{\n\tocclusionOptions."
            "importance = vec4(importance);\n}",
            "void set_importance(inout tr_OcclusionOptions occlusionOptions, vec4 importance)\n{\n\tocclusionOptions."
            "importance = importance;\n}"});
  // The form without an exponent still sets angleExp to 1.0, so that a value from an earlier call
  // with an exponent does not stay behind.
  functionBlock(w, Opened::ByLine, "void set_cone(inout tr_OcclusionOptions occlusionOptions, vec3 axis, float angle)",
                {"occlusionOptions.axis = axis;", "occlusionOptions.angle = angle;", "occlusionOptions.angleExp = 1.0;"});
  functionBlock(w, Opened::ByText,
                "void set_cone(inout tr_OcclusionOptions occlusionOptions, vec3 axis, float angle, float angleExp)",
                {"occlusionOptions.axis = axis;", "occlusionOptions.angle = angle;",
                 "occlusionOptions.angleExp = angleExp;"});
}

// Unlike the trace and occlusion options, this type is declared here. The irradiance function from
// writeStateFunctions takes it as a parameter, so the prelude has to be written before that
// function.
void irradianceOptions(CodeWriter& w) {
  structureBlock(w, "tr_IrradianceOptions",
                 {"float near;", "float far;", "vec3 axis;", "float angle;", "float angleExp;", "vec4 importance;"});
  lines(w, {"void set_near(inout tr_IrradianceOptions irradianceOptions, float near)\n{\n\tirradianceOptions.near = "
            "near;\n}",
            "void set_far(inout tr_IrradianceOptions irradianceOptions, float far)\n{\n\tirradianceOptions.far = "
            "far;\n}",
            "void set_importance(inout tr_IrradianceOptions irradianceOptions, float importance)\n{\n\tirradianceOptions."
            "importance = vec4(importance);\n}",
            "void set_importance(inout tr_IrradianceOptions irradianceOptions, vec4 importance)\n{\n\tirradianceOptions."
            "importance = importance;\n}"});
  functionBlock(w, Opened::ByLine, "void tr_setCone(inout tr_IrradianceOptions irradianceOptions, vec3 axis, float angle)",
                {"irradianceOptions.axis = axis;", "irradianceOptions.angle = angle;",
                 "irradianceOptions.angleExp = 1.0;"});
  functionBlock(w, Opened::ByText,
                "void tr_setCone(inout tr_IrradianceOptions irradianceOptions, vec3 axis, float angle, float angleExp)",
                {"irradianceOptions.axis = axis;", "irradianceOptions.angle = angle;",
                 "irradianceOptions.angleExp = angleExp;"});
}

// Its two setters take the options "inout", as every other setter: by value
// a call would change nothing for its caller.
void lightIteratorOptions(CodeWriter& w) {
  structureBlock(w, "tr_LightIteratorOptions", {"bool shadows;", "vec3 axis;", "float angle;"});
  w.writeLine("void set_shadows(inout tr_LightIteratorOptions iteratorOptions, bool onOff)\n{\n\titeratorOptions."
              "shadows = onOff;\n}");
  functionBlock(w, Opened::ByLine, "void set_cone(inout tr_LightIteratorOptions iteratorOptions, vec3 axis, float angle)",
                {"iteratorOptions.axis = axis;", "iteratorOptions.angle = angle;"});
}

}  // namespace

// Unknown codes and names are ignored, and empty sets still give the fixed part. Blocks must keep
// their order where one uses another's type, as particleMap uses tr_ParticleMapOptions.
void writePrelude(CodeWriter& w, const std::set<int32_t>& typeCodes, const std::set<std::string>& stateNames) {
  auto has = [&](int32_t code) { return typeCodes.count(code) != 0; };
  fixedPart(w);
  // Type codes: 49 Ray, 52 Bsdf, 122 Bsdf_sample, 51 Shader, 121
  // Particle_map_options, 53 Particle_map, 54 Light_profile, 120
  // Sample_iterator, 57 texture3D, 58 textureCUBE, 115 to 119 the trace,
  // occlusion, irradiance and light-iterator options and the light iterator.
  if (has(49)) structureBlock(w, "tr_Ray", {"vec3 origin;", "vec3 direction;"});
  // GLSL allows no structure without members, hence the single bool.
  if (has(52)) w.writeLine("struct tr_BSDF\n{\n\tbool dummy;\n};").newLine();
  if (has(122)) structureBlock(w, "tr_BsdfSample", {"float component_select;", "float polar;", "float azimuthal;"});
  if (has(51)) {
    // As for the particle map, an int stands where the path would be a string. The call function
    // does nothing and returns false.
    w.writeLine("struct tr_Shader\n{\n\tint filePath;\n};").newLine();
    w.writeLine("bool call(tr_Shader shader)\n{\n\treturn false;\n}").newLine();
  }
  // The map's lookups take its options: a shader that holds a map (a
  // structure member, say) and never names the options needs them too.
  if (has(121) || has(53)) particleMapOptions(w);
  if (has(53)) particleMap(w);
  if (has(54)) {
    w.writeLine("struct tr_LightProfile\n{\n\tint filePath;\n};").newLine();
    lines(w, {"vec4 lookup(tr_LightProfile lightProfile)\n{\n\treturn vec4(0.0);\n}",
              "vec4 lookup(tr_LightProfile lightProfile, float phi, float theta)\n{\n\treturn vec4(0.0);\n}"});
    w.newLine();
  }
  if (has(120)) sampleIterator(w);
  // Walks the table instead of typeCodes, so samplerBlock sees no code that its arithmetic cannot
  // handle.
  for (int32_t code : kFloatSamplerCodes)
    if (has(code)) samplerBlock(w, code);
  // This size function and the next take the bare GLSL sampler, not a structure from samplerBlock,
  // and return zero for each dimension.
  if (has(57)) w.writeLine("vec3 tr_textureSize(sampler3D sampler)\n{\n\treturn vec3(0.0);\n}").newLine();
  if (has(58)) w.writeLine("vec2 tr_textureSize(samplerCube sampler)\n{\n\treturn vec2(0.0);\n}").newLine();
  if (has(115)) traceOptions(w);
  if (has(116)) occlusionOptions(w);
  if (has(117)) irradianceOptions(w);
  if (has(118) || stateNames.count("direct_light")) lightIteratorOptions(w);
  if (has(119)) w.writeLine("bool get_light_parameter(tr_LightIterator lightIterator)\n{\n\treturn false;\n}").newLine();
}

}  // namespace quarn
