/*
 * Writes fixed pieces of GLSL through a CodeWriter, choosing them by name from sets the caller
 * passes. The state functions, the substitute standard functions and the uniforms go to global
 * scope, the state set-up inside main. Longer definitions are a head and a list of body lines
 * given to helper(), which adds braces and breaks. The pieces are tied together only by names
 * inside strings: function bodies read the global variable state, the set-up fills it from host
 * inputs and uniforms and calls computeTangentVectors, so a name changed in one string must change
 * in the others.
 */
#include "metasl/backend/HelperDefinitions.h"

#include "metasl/backend/CodeBlocks.h"

#include <initializer_list>

namespace quarn {

namespace {

// A body line; `nested` is the one line of an if block under it.
struct Line {
  // Printed as it stands. It need not be a whole statement: transpose spreads one return over
  // several entries.
  const char* text;
  const char* nested = nullptr;
};
using Body = std::initializer_list<Line>;

// A definition: its head, then the body in braces of their own, one
// indentation deeper. The first body line, and each one after a nested
// block, continues the open line; the others break before themselves.
void helper(CodeWriter& w, const char* head, Body body) {
  w.writeLine("%s", head);
  openBlock(w);
  bool continues = true;
  for (const Line& l : body) {
    if (continues)
      w.write("%s", l.text);
    else
      w.writeLine("%s", l.text);
    continues = false;
    if (l.nested) {
      openBlock(w);
      w.write("%s", l.nested).newLine();
      closeBlock(w);
      continues = true;
    }
  }
  // Ends the last body line before the closing brace. Each body here finishes with a plain line; a
  // nested block at the end would get an empty line from this break.
  w.newLine();
  closeBlock(w);
}

void header(CodeWriter& w, const char* title) { w.writeLine("//").writeLine("%s", title).writeLine("//").newLine(); }

bool has(const NameSet& names, const char* name) { return names.count(name) != 0; }

// The outputs are zero, alpha included, so a sum of light gains nothing from them. The overloads
// differ in their parameter lists, which is how GLSL tells them apart.
void directLight(CodeWriter& w) {
  // Each stub twice: on its own, and for a light iterator.
  static const struct {
    const char* plain;
    const char* withLight;
    // The list does not own its lines. Inside this static table the array behind it lives as long
    // as the table; a Body kept from a temporary list would dangle.
    Body body;
  } kStubs[] = {
      {"void direct_light(out vec4 result)", "void direct_light(tr_LightIterator light, out vec4 result)",
       {{"result = vec4(0.0);"}}},
      {"void direct_light(int type, out vec4 result)", "void direct_light(tr_LightIterator light, int type, out vec4 result)",
       {{"result = vec4(0.0);"}}},
      {"void direct_light(int type, out vec4 result1, out vec4 result2)",
       "void direct_light(tr_LightIterator light, int type, out vec4 result1, out vec4 result2)",
       {{"result1 = vec4(0.0);"}, {"result2 = vec4(0.0);"}}},
      {"void direct_light(out vec4 diffuse_result, out vec4 specular_result, out vec4 glossy_result)",
       "void direct_light(tr_LightIterator light, out vec4 diffuse_result, out vec4 specular_result, out vec4 "
       "glossy_result)",
       {{"diffuse_result = vec4(0.0);"}, {"specular_result = vec4(0.0);"}, {"glossy_result = vec4(0.0);"}}},
  };
  for (const auto& s : kStubs) helper(w, s.plain, s.body);
  w.newLine();
  for (const auto& s : kStubs) helper(w, s.withLight, s.body);
  w.newLine();
}

// Takes the same four parameter lists as the plain direct_light stubs, but gives black with alpha
// 1 instead of 0.
void indirectLight(CodeWriter& w) {
  helper(w, "void indirect_light(out vec4 result)", {{"result = vec4(vec3(0.0), 1.0);"}});
  helper(w, "void indirect_light(int type, out vec4 result)", {{"result = vec4(vec3(0.0), 1.0);"}});
  helper(w, "void indirect_light(int type, out vec4 result1, out vec4 result2)",
         {{"result1 = vec4(vec3(0.0), 1.0);"}, {"result2 = vec4(vec3(0.0), 1.0);"}});
  helper(w, "void indirect_light(out vec4 diffuse_result, out vec4 specular_result, out vec4 glossy_result)",
         {{"diffuse_result = vec4(vec3(0.0), 1.0);"},
          {"specular_result = vec4(vec3(0.0), 1.0);"},
          {"glossy_result = vec4(vec3(0.0), 1.0);"}});
}

// options is passed by value, so the three assignments leave the caller's copy as it was. The ior
// comes from state.refracted_ior, which writeStateSetup fills from the uniform or from the
// target's own input.
void trace(CodeWriter& w) {
  for (const char* head : {"bool trace(tr_Ray ray, tr_Ray ray_dx, tr_Ray ray_dy, tr_TraceOptions options, int "
                           "gather_output_name, out vec4 result)",
                           "bool trace(tr_Ray ray, tr_TraceOptions options, int gather_output_name, out vec4 result)"})
    helper(w, head,
           {{"options.normal = state.normal;"},
            {"options.ray = ray.direction;"},
            {"options.ior = state.refracted_ior;"},
            {"result = tr_trace(options);"},
            {"return true;"}});
}

// The BSDF entry functions: the host's diffuse lobe (D) and, but for
// Lambert, a glossy one whose glossiness is 1 - (1 / (s + 1))^0.286 for a
// shininess s.
#define QUARN_DIFFUSE_LINES                                                                            \
  {"tr_DiffuseBRDFSettings diffuseSettings;"}, {"diffuseSettings.color = vec3(diffuse_color * diffuse_scalar);"}, \
      {"diffuseSettings.normal = state.normal;"}
// Kept apart from the settings so that an entry can add lines in between: Bsdf_oren_nayar_main
// sets roughness there, before the call reads the structure.
#define QUARN_DIFFUSE_CALL {"tr_brdf_diffuse(diffuseSettings);"}
// Needs glossy_color, glossy_scalar and glossy_shininess in scope. Glossiness climbs from 0
// towards 1: a shininess of 0 gives 0, 1 gives about 0.18 and 99 about 0.73.
#define QUARN_PHONG_LINES                                                                                     \
  {"tr_GlossyBRDFSettings phongSettings;"}, {"phongSettings.color = vec3(glossy_color * glossy_scalar);"},   \
      {"phongSettings.normal = state.normal;"},                                                              \
      {"phongSettings.highlightGlossiness = 1.0 - pow(1.0 / (glossy_shininess + 1.0), 0.286);"},             \
      {"tr_brdf_phong(phongSettings);"}

// Changes the caller's set, so code that decides by that set which functions to write has to run
// after this.
void bsdfEntries(CodeWriter& w, NameSet& used) {
  auto entry = [&](const char* name, const char* head, Body body) {
    if (!used.count(name)) return;
    helper(w, head, body);
    used.erase(name);
  };
  entry("Bsdf_lambert_main",
        "void Bsdf_lambert_main(vec4 diffuse_color, float diffuse_scalar, out vec4 result, out vec4 diffuse)",
        {QUARN_DIFFUSE_LINES, QUARN_DIFFUSE_CALL});
  entry("Bsdf_oren_nayar_main",
        "void Bsdf_oren_nayar_main(vec4 diffuse_color, float diffuse_scalar, vec4 glossy_color, float glossy_scalar, "
        "float diffuse_deviation, float glossy_shininess, out vec4 result, out vec4 diffuse, out vec4 glossy)",
        {QUARN_DIFFUSE_LINES, {"diffuseSettings.roughness = diffuse_deviation;"}, QUARN_DIFFUSE_CALL,
         QUARN_PHONG_LINES});
  entry("Bsdf_phong_main",
        "void Bsdf_phong_main(vec4 diffuse_color, float diffuse_scalar, vec4 glossy_color, float glossy_scalar, float "
        "glossy_shininess, out vec4 result, out vec4 diffuse, out vec4 glossy)",
        {QUARN_DIFFUSE_LINES, QUARN_DIFFUSE_CALL, QUARN_PHONG_LINES});
  // Folds two shininess values into one glossiness and an anisotropy. For u = 30 and v = 10 the
  // mean is 20, the glossiness 1 - (1 / 21)^0.286, about 0.58, and the anisotropy 20 / 30, about
  // 0.67. Swapping u and v flips the sign of the anisotropy.
  entry("Bsdf_ashikhmin_shirley_main",
        "void Bsdf_ashikhmin_shirley_main(vec4 diffuse_color, float diffuse_scalar, vec4 glossy_color, float "
        "glossy_scalar, float glossy_shininess_u, float glossy_shininess_v, out vec4 result, out vec4 diffuse, out "
        "vec4 glossy)",
        {QUARN_DIFFUSE_LINES, QUARN_DIFFUSE_CALL,
         {"tr_GlossyBRDFSettings glossySettings;"},
         {"glossySettings.color = vec3(glossy_color * glossy_scalar);"},
         {"glossySettings.normal = state.normal;"},
         {"float glossy_shininess = (glossy_shininess_u + glossy_shininess_v) / 2.0;"},
         {"glossySettings.highlightGlossiness = 1.0 - pow(1.0 / (glossy_shininess + 1.0), 0.286);"},
         {"glossySettings.anisotropy = (glossy_shininess_u - glossy_shininess_v) / max(glossy_shininess_u, "
          "glossy_shininess_v);"},
         {"tr_brdf_blinn(glossySettings);"}});
}
#undef QUARN_DIFFUSE_LINES
#undef QUARN_DIFFUSE_CALL
#undef QUARN_PHONG_LINES

}  // namespace

// The bodies use the global state and constants such as TR_FINAL_GATHER_HISTORY, which
// writePrelude declares. GLSL wants names declared before use, so the prelude's text has to stand
// above this section.
void writeStateFunctions(CodeWriter& w, const NameSet& states, NameSet& usedFunctions) {
  header(w, "// Definitions of state functions");
  if (has(states, "uniform_operator")) w.writeLine("bool tr_uniform()\n{\n\treturn true;\n}").newLine();
  if (has(states, "is_ray_history_group"))
    helper(w, "bool is_ray_history_group(int historyGroup)", {{"return (historyGroup == TR_FINAL_GATHER_HISTORY);"}});
  // One flag decides two groups: a ray with TR_GLOSSY_FLAG set is glossy and not specular, one
  // without it the reverse. The diffuse group looks at TR_INDIRECT_FLAG alone, and a group that is
  // none of the three gives false.
  if (has(states, "is_ray_dispersal_group"))
    helper(w, "bool is_ray_dispersal_group(int dispersalGroup)",
           {{"if(dispersalGroup == TR_SPECULAR_DISPERSAL)", "return ((state.ray_type & TR_GLOSSY_FLAG) == 0);"},
            {"if(dispersalGroup == TR_GLOSSY_DISPERSAL)", "return ((state.ray_type & TR_GLOSSY_FLAG) != 0);"},
            {"if(dispersalGroup == TR_DIFFUSE_DISPERSAL)", "return ((state.ray_type & TR_INDIRECT_FLAG) != 0);"},
            {"return false;"}});
  if (has(states, "direct_light")) directLight(w);
  if (has(states, "indirect_light")) indirectLight(w);
  if (has(states, "trace")) trace(w);
  // tr_irradiance gets one weight, 0.333333 times the sum of the four importance components: (0.6,
  // 0.6, 0.6, 0) gives about 0.6. The result is scaled by pi and gets alpha 0. The prelude's
  // irradianceOptions declares the parameter type.
  if (has(states, "irradiance"))
    helper(w, "vec4 irradiance(tr_IrradianceOptions options)",
           {{"return vec4(tr_irradiance(state.normal, dot(vec4(0.333333), options.importance)) * 3.141593, 0.0);"}});
  // Written whatever the shader uses. It has to be called after position or origin changes: origin
  // (0, 0, 0) and position (0, 3, 4) give length 5 and direction (0, 0.6, 0.8). The two points
  // must differ, as a zero vector cannot be normalized.
  helper(w, "void updateDependentStateVariables()",
         {{"vec3 tracedRay = state.position - state.origin;"},
          {"state.ray_length = length(tracedRay);"},
          {"state.direction = normalize(tracedRay);"}});
  // The condition must match the geometry_tangent_u row of writeStateSetup, whose text calls this
  // function. The tangent is the normal crossed with a fixed vector; for a normal parallel to that
  // vector the product is nearly zero and cannot be normalized, so a second vector takes over. The
  // normal (0, 0, 1) gives the tangent (-0.837, 0.547, 0) and the binormal (-0.547, -0.837, 0).
  if (has(states, "geometry_tangent_u") || has(states, "geometry_tangent_v"))
    helper(w, "void computeTangentVectors(in vec3 normal, out vec3 tangent, out vec3 binormal)",
           {{"tangent = cross(normal, vec3(0.643782, 0.98432, 0.324632));"},
            {"if(length(tangent) < 1e-6)", "tangent = cross(normal, vec3(0.432902, 0.43223, 0.908953));"},
            {"tangent = normalize(tangent);"},
            {"binormal = normalize(cross(normal, tangent));"}});
  bsdfEntries(w, usedFunctions);
}

void writeOutOfSpecFunctions(CodeWriter& w, const NameSet& used) {
  // The third header line ends its own line.
  w.writeLine("//").writeLine("// Definitions of the functions GLSL does not provide").writeLine("//\n");
  // A NaN is the one value unequal to itself. The definition stands before isfinite, whose body
  // calls it, because GLSL needs a function declared above its first call.
  if (has(used, "isnan")) w.writeLine("bool isnan(float f)\n{\n\treturn f != f;\n}").newLine();
  if (has(used, "isfinite"))
    helper(w, "bool isfinite(float f)", {{"float infinity = 1.0/0.0;"}, {"return (!isnan(f)) && (abs(f) < infinity);"}});
  // Splits at the floor: 2.75 gives b = 2 and returns 0.75, and -1.25 gives b = -2 and returns
  // 0.75 too.
  if (has(used, "modf"))
    for (const char* head : {"float modf(float a, out float b)", "vec2 modf(vec2 a, out vec2 b)",
                             "vec3 modf(vec3 a, out vec3 b)", "vec4 modf(vec4 a, out vec4 b)"})
      helper(w, head, {{"b = floor(a);"}, {"return a - b;"}});
  if (has(used, "sincos"))
    for (const char* head : {"void sincos(float x, out float s, out float c)", "void sincos(vec2 x, out vec2 s, out vec2 c)",
                             "void sincos(vec3 x, out vec3 s, out vec3 c)", "void sincos(vec4 x, out vec4 s, out vec4 c)"})
      helper(w, head, {{"s = sin(x);"}, {"c = cos(x);"}});
  // GLSL indexes and builds matrices by column, so passing the x components of all columns first
  // turns the first row of m into the first column of the result: mat2(1, 2, 3, 4) becomes mat2(1,
  // 3, 2, 4).
  if (has(used, "transpose")) {
    helper(w, "mat2 transpose(mat2 m)",
           {{"vec2 col0 = m[0];"}, {"vec2 col1 = m[1];"}, {"return mat2(col0.x, col1.x,"}, {"            col0.y, col1.y);"}});
    helper(w, "mat3 transpose(mat3 m)",
           {{"vec3 col0 = m[0];"},
            {"vec3 col1 = m[1];"},
            {"vec3 col2 = m[2];"},
            {"return mat3(col0.x, col1.x, col2.x,"},
            {"            col0.y, col1.y, col2.y, "},
            {"            col0.z, col1.z, col2.z);"}});
    helper(w, "mat4 transpose(mat4 m)",
           {{"vec4 col0 = m[0];"},
            {"vec4 col1 = m[1];"},
            {"vec4 col2 = m[2];"},
            {"vec4 col3 = m[3];"},
            {"return mat4(col0.x, col1.x, col2.x, col3.x,"},
            {"            col0.y, col1.y, col2.y, col3.y,"},
            {"            col0.z, col1.z, col2.z, col3.z,"},
            {"            col0.w, col1.w, col2.w, col3.w);"}});
  }
}

// Each uniform has the bare name that its row in writeStateSetup reads, as in state.animation_time
// = animation_time, so both places must test the same state name. The initial values hold until
// the host sets others.
void writeStateUniforms(CodeWriter& w, const NameSet& states) {
  if (has(states, "incident_ior")) w.writeLine("uniform float incident_ior = 1.0;");
  if (has(states, "refracted_ior")) w.writeLine("uniform float refracted_ior = 1.44;");
  if (has(states, "animation_time")) w.writeLine("uniform float animation_time = 0.0;");
}

void writeStateSetup(CodeWriter& w, const NameSet& states, const std::string& iorParameterName,
                     bool iorParameterIsFloat) {
  // Rows without a name are always written; the others when the shader uses
  // that state member (or the other one named).
  static const struct {
    const char* name;
    // Rows read host inputs or uniforms, because the row of another state member may have been
    // left out: ray_length subtracts tr_Origin, not state.origin. The exception is tangent_space,
    // which reads state.normal; that row is unconditional and must stay above it.
    const char* line;
    // One call fills both tangents, so either name asks for the row, and a shader that uses both
    // still gets it once.
    const char* orName = nullptr;
  } kRows[] = {
      {nullptr, "state.position = tr_Position;"},
      {nullptr, "state.direction = tr_Direction;"},
      {"origin", "state.origin = tr_Origin;"},
      {"ray_length", "state.ray_length = length(tr_Position - tr_Origin);"},
      {nullptr, "state.normal = (gl_FrontFacing) ? tr_Normal : -tr_Normal;"},
      {"geometry_normal", "state.geometry_normal = tr_GeomNormal;"},
      {"motion", "state.motion = tr_Velocity;"},
      {"raster", "state.raster = gl_FragCoord.xy;"},
      {"parametric_uv", "state.parametric_uv = vec2(0.0);"},
      {"texture_coordinate", "state.texture_coordinate[0] = gl_TexCoord[0];"},
      {"texture_coordinate", "state.texture_coordinate[1] = gl_TexCoord[1];"},
      {"texture_coordinate", "state.texture_coordinate[2] = gl_TexCoord[2];"},
      {"texture_coordinate", "state.texture_coordinate[3] = gl_TexCoord[3];"},
      {"texture_tangent_u", "state.texture_tangent_u[0] = tr_TexTangent;"},
      {"texture_tangent_v", "state.texture_tangent_v[0] = tr_TexBinormal;"},
      {"tangent_space", "state.tangent_space[0] = mat3(tr_TexTangent, tr_TexBinormal, state.normal);"},
      {"texture_du", "state.texture_du[0] = tr_TextureDu[0];"},
      {"texture_dv", "state.texture_dv[0] = tr_TextureDv[0];"},
      {"animation_frame", "state.animation_frame = tr_FrameData.frameIndex;"},
      {"animation_time", "state.animation_time = animation_time;"},
      {"shutter_time", "state.shutter_time = tr_FrameData.frameTime - tr_FrameData.frameStart;"},
      {"shutter_position", "state.shutter_position = mix(0.0, 1.0, (tr_FrameData.frameTime - tr_FrameData.frameStart) "
                           "/ (tr_FrameData.frameEnd - tr_FrameData.frameStart));"},
      {"shutter_open", "state.shutter_open = tr_FrameData.frameStart;"},
      {"shutter_close", "state.shutter_close = tr_FrameData.frameEnd;"},
      {"shutter_duration", "state.shutter_duration = tr_FrameData.frameEnd - tr_FrameData.frameStart;"},
      {"backside", "state.backside = !gl_FrontFacing;"},
      {"inside", "state.inside = !gl_FrontFacing;"},
      {"ray_type", "state.ray_type = tr_RayFlags;"},
      {"importance", "state.importance = 1.0;"},
      {"incident_ior", "state.incident_ior = incident_ior;"},
      {"refracted_ior", "state.refracted_ior = refracted_ior;"},
      {"orthographic", "state.orthographic = tr_FrameData.isOrthographic;"},
      {"focal_length", "state.focal_length = tr_FrameData.focalLength;"},
      {"aperture", "state.aperture = tr_FrameData.aperture;"},
      {"aspect_ratio", "state.aspect_ratio = tr_FrameData.aspectRatio;"},
      {"near_clip", "state.near_clip = gl_DepthRange.near;"},
      {"far_clip", "state.far_clip = gl_DepthRange.far;"},
      {"camera_offset", "state.camera_offset = tr_FrameData.imagePlaneOffset;"},
      {"dof_radius", "state.dof_radius = tr_FrameData.dofRadius;"},
      {"dof_focus", "state.dof_focus = tr_FrameData.dofFocus;"},
      {"image_x_resolution", "state.image_x_resolution = tr_FrameData.imageResolution.x;"},
      {"image_y_resolution", "state.image_y_resolution = tr_FrameData.imageResolution.y;"},
      {"window_left", "state.window_left = tr_FrameData.regionMargin.x;"},
      {"window_right", "state.window_right = tr_FrameData.regionMargin.y;"},
      {"window_top", "state.window_top = tr_FrameData.regionMargin.z;"},
      {"window_bottom", "state.window_bottom = tr_FrameData.regionMargin.w;"},
      {"wavelength_base",
       "state.wavelength_base = float[8](340.0, 402.86, 465.72, 528.58, 591.44, 654.3, 717.16, 780.0);"},
      {"wavelength_sample",
       "state.wavelength_sample = float[8](340.0, 402.86, 465.72, 528.58, 591.44, 654.3, 717.16, 780.0);"},
      {"unit_spectrum_sample", "state.unit_spectrum_sample = vec4(0.0);"},
      {"zero_spectrum_sample", "state.zero_spectrum_sample = vec4(0.0);"},
      {"geometry_tangent_u",
       "computeTangentVectors(tr_GeomNormal, state.geometry_tangent_u[0], state.geometry_tangent_v[0]);",
       "geometry_tangent_v"},
      {"inside_ior", "state.inside_ior = vec4(1.0);"},
      {"outside_ior", "state.outside_ior = vec4(1.0);"},
  };
  bool first = true;
  auto line = [&](const std::string& text) {
    if (first)
      w.write("%s", text.c_str());
    else
      w.writeLine("%s", text.c_str());
    first = false;
  };
  for (const auto& row : kRows) {
    // The null test comes first and keeps nameless rows away from has() and the std::string below.
    // A shader that uses refracted_ior gets the uniform; only otherwise does a float input supply
    // it, so "glass_ior" yields state.refracted_ior = glass_ior.
    if (!row.name || has(states, row.name) || (row.orName && has(states, row.orName)))
      line(row.line);
    else if (std::string(row.name) == "refracted_ior" && iorParameterIsFloat)  // the target's own IOR input
      line("state.refracted_ior = " + iorParameterName + ";");
  }
  w.newLine().newLine();
}

}  // namespace quarn
