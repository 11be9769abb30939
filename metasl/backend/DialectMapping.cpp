/*
 * Turns type codes, keywords and MetaSL calls into text of the renderer's GLSL dialect. The lookup
 * functions answer strings, while the call writers pick a form by the callee's name and send it
 * straight to the CodeWriter, asking CallParts to write the arguments in the middle. That makes
 * the order of calls matter: a method's object stays pending until it is written or cleared, and
 * text before and after an argument list must balance its parentheses. Names without a special
 * form pass through unchanged.
 */
#include "metasl/backend/DialectMapping.h"

#include "metasl/backend/VocabularyTables.h"

#include <cstring>

namespace quarn {

namespace {

// Samplers fill codes 59 to 114, four runs of 14, directly below the option and iterator codes
// that start at 115.
constexpr int32_t kFirstSampler = 59, kSamplerRun = 14, kColorCode = 47, kSpectrumCode = 48,
                  kSampleIteratorCode = 120;
// These are positions in kKeywordConstants, so the two must change together.
constexpr int32_t kInternalSpace = 9, kObjectSpace = 10, kWorldSpace = 11, kCameraSpace = 12;

// The position of an entry is its keyword index. Inserting or reordering entries would give string
// literals other constants and shift the coordinate spaces away from 9 to 12.
const char* const kKeywordConstants[] = {
    "TR_DEFAULT_FILTER", "TR_BOX_FILTER", "TR_TRIANGLE_FILTER", "TR_GAUSS_FILTER", "TR_CLIPPED_MITCHEL_FILTER",
    "TR_CLIPPED_LANCZOS_FILTER", "TR_NONE_FILTER", "TR_INPUT_MODIFIER", "TR_OUTPUT_MODIFIER", "TR_INTERNAL_COORD",
    "TR_OBJECT_COORD", "TR_WORLD_COORD", "TR_CAMERA_COORD", "TR_LIGHT_COORD", "TR_RASTER_COORD", "TR_TRACE_EYE",
    "TR_TRACE_TRANSPARENT", "TR_TRACE_REFRACT", "TR_TRACE_REFLECT", "TR_TRACE_SHADOW", "TR_TRACE_OCCLUSION",
    "TR_TRACE_ENVIRONMENT", "TR_SPECULAR_DISPERSAL", "TR_GLOSSY_DISPERSAL", "TR_DIFFUSE_DISPERSAL",
    "TR_SURFACE_SHADER", "TR_VOLUME_SHADER", "TR_PHOTON_SHADER", "TR_LIGHT_SHADER", "TR_DISPLACE_SHADER",
    "TR_ENVIRONMENT_SHADER", "TR_LENS_SHADER", "TR_LIGHTMAP_HISTORY", "TR_FINAL_GATHER_HISTORY", "TR_HULL_HISTORY",
    "TR_VOLUME_HISTORY", "TR_DIFFUSE_COMPONENT", "TR_SPECULAR_COMPONENT", "TR_GLOSSY_COMPONENT",
    "TR_DIFFUSE_AND_SPECULAR_COMPONENT", "TR_DIFFUSE_AND_GLOSSY_COMPONENT", "TR_SPECULAR_AND_GLOSSY_COMPONENT",
};
constexpr int32_t kKeywordCount = int32_t(sizeof(kKeywordConstants) / sizeof(kKeywordConstants[0]));

// The names of codes 0 to 58 and 115 to 122 (matrix codes: rows x columns
// of float, double, half; GLSL names them by columns only when square).
const char* const kMatrixNames[] = {"mat2", "mat2x3", "mat2x4", "mat3x2", "mat3", "mat3x4", "mat4x2", "mat4x3", "mat4"};

bool isCameraLike(int32_t space) { return space == kInternalSpace || space == kCameraSpace; }

}  // namespace

// Double and half have no types of their own here: their scalars, vectors and matrices get the
// float names, which is why names repeat in the tables.
std::string glslTypeName(int32_t code, bool colourType) {
  static const char* const kScalars[] = {"float", "float", "float", "int", "bool"};
  static const char* const kVectors[] = {"vec2", "vec3", "vec4", "vec2", "vec3", "vec4", "vec2", "vec3", "vec4",
                                         "ivec2", "ivec3", "ivec4", "bvec2", "bvec3", "bvec4"};
  if (code == kVoidTypeCode) return "void";
  if (code >= 0 && code <= 4) return kScalars[code];
  if (code >= 5 && code <= 19) return kVectors[code - 5];
  // Three groups of nine shapes share one table: code 33 gives (33 - 20) % 9 = 4, "mat3".
  if (code >= 20 && code <= 46) return kMatrixNames[(code - 20) % 9];
  if (code >= kFirstSampler && code < kFirstSampler + 4 * kSamplerRun) {
    static const char* const kDimensions[] = {"1D", "2D", "3D", "CUBE"};
    static const char* const kComponents[] = {"Float", "Vec2", "Vec3", "Vec4"};
    // The run picks the dimension and the offset the component type; offsets 12 and 13 lie past
    // the three groups of four and are always Vec4. Code 86 is 27 past the start: run 1, offset
    // 13, "tr_Texture2DSamplerVec4".
    const int offset = (code - kFirstSampler) % kSamplerRun;
    const char* part = offset >= 12 ? "Vec4" : kComponents[offset % 4];
    return std::string("tr_Texture") + kDimensions[(code - kFirstSampler) / kSamplerRun] + "Sampler" + part;
  }
  switch (code) {
    case kColorCode:
    case kSpectrumCode: return colourType ? "tr_Color" : "vec4";
    case 49: return "tr_Ray";
    // String literals are written as TR_ constants, so a string value is an int.
    case 50: return "int";  // String
    case 51: return "tr_Shader";
    case 52: return "tr_BSDF";
    case 53: return "tr_ParticleMap";
    case 54: return "tr_LightProfile";
    case 55: return "sampler1D";
    case 56: return "sampler2D";
    case 57: return "sampler3D";
    case 58: return "samplerCube";
    case 115: return "tr_TraceOptions";
    case 116: return "tr_OcclusionOptions";
    case 117: return "tr_IrradianceOptions";
    case 118: return "tr_LightIteratorOptions";
    case 119: return "tr_LightIterator";
    case kSampleIteratorCode: return "tr_SampleIterator";
    case 121: return "tr_ParticleMapOptions";
    case 122: return "tr_BsdfSample";
    default: return "tr_UnsupportedType";
  }
}

const char* keywordConstant(int32_t keywordId) {
  return keywordId >= 0 && keywordId < kKeywordCount ? kKeywordConstants[keywordId] : "TR_DEFAULT_STRING";
}

// "input" is a reserved word in GLSL. The double and half limits repeat the float ones because
// glslTypeName writes all three as float.
const std::pair<const char*, const char*> kIdentifierRenames[kRenameCount] = {
    {"input", "tr_input_escaped_"}, {"FLOAT_MIN", "-3.4e38"}, {"FLOAT_MAX", "3.4e38"},
    {"DOUBLE_MIN", "-3.4e38"},      {"DOUBLE_MAX", "3.4e38"}, {"HALF_MIN", "-3.4e38"},
    {"HALF_MAX", "3.4e38"},         {"INT_MIN", "-2147483647"}, {"INT_MAX", "2147483647"},
    {"DIRAC_DELTA", "1"},           {"ENUM_SET_MAX", "32"},   {"WAVELENGTH_MIN", "340.0"},
    {"WAVELENGTH_MAX", "780.0"},
};

std::string stateVariableText(const std::string& name) {
  if (name == "dot_nd") return "dot(state.normal, state.direction)";
  if (name == "ray_shader") return "TR_SURFACE_SHADER";
  return "state." + name;
}

// The renderer's internal space is its camera space.
std::string transformMatrixText(int32_t from, int32_t to) {
  // Products apply their right factor first, so world to object passes through camera space. Equal
  // spaces, and internal to camera or back, end in the identity.
  const bool toCamera = isCameraLike(to);
  if (isCameraLike(from)) return to == kWorldSpace ? "tr_CameraToWorld" : to == kObjectSpace ? "tr_CameraToObject" : "mat4(1.0)";
  if (from == kWorldSpace)
    return to == kObjectSpace ? "(tr_CameraToObject * tr_WorldToCamera)" : toCamera ? "tr_WorldToCamera" : "mat4(1.0)";
  if (from == kObjectSpace)
    return to == kWorldSpace ? "(tr_CameraToWorld * tr_ObjectToCamera)" : toCamera ? "tr_ObjectToCamera" : "mat4(1.0)";
  return "mat4(1.0)";
}

void writeFunctionCall(CodeWriter& w, const std::string& name, CallParts& call) {
  // Drops any pending object, which writeArguments would otherwise put first in the list.
  call.clearObject();
  static const char* const kZero[] = {"eval_at_wavelength", "luminance", "min_value", "max_value",
                                      "min_value_wavelength", "max_value_wavelength", "bsdf_component_sum"};
  // Renamed to a GLSL function with the same arguments.
  static const std::pair<const char*, const char*> kRenamed[] = {
      {"lerp", "mix"}, {"fmod", "mod"}, {"frac", "fract"}, {"ddx", "dFdx"}, {"ddy", "dFdy"},
      // atan2(y, x) is GLSL's two-argument atan: atan(y / x) would lose the
      // quadrant and divide by zero at x = 0.
      {"atan2", "atan"}};
  // The names handled here and in kZero become constants, and their arguments are not written at
  // all.
  if (name == "bsdf_choose_component") {
    w.write("-1");
    return;
  }
  for (const char* z : kZero)
    if (name == z) {
      w.write("0.0");
      return;
    }
  // Keeps the first two arguments: tex2D(s, uv, dx, dy) becomes texture2D(s, uv).
  ArgumentOptions limitTwo;
  limitTwo.truncate = true;
  limitTwo.limit = 2;
  if (name == "tex2D" || name == "tex1D") {
    w.write("%s", name == "tex2D" ? "texture2D" : "texture1D");
    call.writeArguments(limitTwo);
    return;
  }
  // The argument list brings its own parentheses, so saturate(x) becomes clamp((x), 0.0, 1.0) and
  // rsqrt(x) becomes (1.0 / sqrt(x)). The log10 factor is 1 / ln 10.
  const struct {
    const char *name, *before, *after;
  } kWrapped[] = {{"saturate", "clamp(", ", 0.0, 1.0)"},
                  {"round", "floor(", " + 0.5)"},
                  {"rsqrt", "(1.0 / sqrt", ")"},
                  {"log10", "(0.4342944819 * log", ")"}};
  for (const auto& c : kWrapped)
    if (name == c.name) {
      w.write("%s", c.before);
      call.writeArguments({});
      w.write("%s", c.after);
      return;
    }
  const char* written = name.c_str();
  for (const auto& r : kRenamed)
    if (name == r.first) written = r.second;
  w.write("%s", written);
  call.writeArguments({});
}

void writeMethodCall(CodeWriter& w, const std::string& name, CallParts& call) {
  // The object is the only argument written: it.sample2(v) becomes sample2(it). It is cleared
  // afterwards so that no later list repeats it.
  if (name == "sample" || name == "sample2" || name == "sample3" || name == "sample4") {
    w.write("%s(", name.c_str());
    call.writeObject();
    w.write(")");
    call.clearObject();
    return;
  }
  if (name == "set_ray_data" || name == "set_categories") {
    call.clearObject();
    return;
  }
  // Other methods become functions with the object first. The limit does not count the object:
  // t.lookup(a, b, c, d) becomes lookup(t, a, b, c), and limit 0 leaves call(t).
  ArgumentOptions options;
  if (name == "lookup" || name == "call" || name == "get_light_parameter" || name == "search") {
    options.truncate = true;
    options.limit = name == "lookup" ? 3 : name == "search" ? 1 : 0;
  }
  w.write("%s", name.c_str());
  call.writeArguments(options);
}

void writeConstructorCall(CodeWriter& w, int32_t code, const std::string& typeName, CallParts& call) {
  const std::string t = code == kUserTypeCode ? typeName : glslTypeName(code, false);
  // Spectrum(r, g, b) becomes vec4(vec3(r, g, b), 0.0), and without arguments vec4(0.0).
  if (code == kSpectrumCode) {
    w.write("%s(", t.c_str());
    if (call.hasArguments()) {
      w.write("vec3");
      call.writeArgumentsInCallersContext();
      w.write(", ");
    }
    w.write("0.0)");
    return;
  }
  if (code == kSampleIteratorCode) {
    w.write("%s", t.c_str());
    if (call.hasArguments()) {
      // The second value is the sample count divided among the supersamples, the first is that
      // share times the supersample index: 16 samples, 4 supersamples and index 2 give 8 and 4.
      // The max keeps the share from falling below 1. The argument text appears twice, so GLSL
      // evaluates it twice.
      w.write("(tr_SuperSampleIndex * (max(");
      call.writeArguments({});
      w.write(", tr_NumSuperSamples) / tr_NumSuperSamples), max(");
      call.writeArguments({});
      w.write(", tr_NumSuperSamples) / tr_NumSuperSamples)");
    } else {
      w.write("(tr_SuperSampleIndex * (max(MAX_SAMPLES, tr_NumSuperSamples) / tr_NumSuperSamples), "
              "max(MAX_SAMPLES, tr_NumSuperSamples) / tr_NumSuperSamples)");
    }
    return;
  }
  call.clearObject();
  // MetaSL writes matrices row by row, GLSL column by column.
  if (isSquareMatrixType(code)) {
    // For 1, 2, 3, 4, mat2 takes (1, 2) and (3, 4) as columns; transpose makes them the rows
    // MetaSL meant.
    w.write("transpose(%s", t.c_str());
    call.writeArguments({});
    w.write(")");
    return;
  }
  ArgumentOptions options;
  if (isSamplerType(code)) {
    options.truncate = true;
    options.limit = 1;
  }
  w.write("%s", t.c_str());
  call.writeArguments(options);
}

// Transforms take their spaces from arguments 0 and 1, which must be string keywords, and their
// value from the last argument.
void writeStateFunctionCall(CodeWriter& w, const std::string& name, CallParts& call) {
  auto matrix = [&](bool inverse) {
    const int32_t from = call.argumentKeyword(0), to = call.argumentKeyword(1);
    if (from < 0 || to < 0) return std::string("mat4(1.0)");
    return inverse ? transformMatrixText(to, from) : transformMatrixText(from, to);
  };
  // The value of a transform; "1.0)" in place of it and its closing part when there is none.
  auto value = [&](const char* closing) {
    // Both branches close the vec4( already written; without a value the result is vec4(1.0).
    if (call.writeLastArgument())
      w.write("%s", closing);
    else
      w.write("1.0)");
  };
  if (name == "get_transform") {
    w.write("%s", matrix(false).c_str());
  } else if (name == "transform_point" || name == "transform_vector") {
    w.write("vec3(%s * vec4(", matrix(false).c_str());
    // A w of 1.0 lets the matrix's translation move a point; 0.0 keeps it out of a vector.
    value(name == "transform_point" ? ", 1.0)" : ", 0.0)");
    w.write(")");
  } else if (name == "transform_normal") {
    // A normal goes on the left of the inverse matrix, which equals multiplying by the inverse
    // transpose and keeps it perpendicular under uneven scaling. Object to world therefore writes
    // the world to object matrix.
    w.write("vec3(vec4(");
    value(", 0.0)");
    w.write(" * %s", matrix(true).c_str());
    w.write(")");
  } else if (name == "get_trace_depth") {
    w.write("tr_TotalRayDepth");
  } else if (name == "get_ray_data") {
    w.write("false");
  } else if (name == "eval_at_index") {
    w.write("0.0");
  } else if (name == "sample_spectrum") {
    w.write("vec4(0.0)");
  } else if (name == "occlusion") {
    w.write("tr_occlusion");
    // Without arguments the bare name is written, where writeArguments would add "()".
    if (call.hasArguments()) call.writeArguments({});
  } else if (name == "trace") {
    ArgumentOptions six;
    six.truncate = true;
    six.limit = 6;
    w.write("trace");
    call.writeArguments(six);
  } else if (name == "clear_ray_data" || name == "error" || name == "warning" || name == "info" ||
             name == "progress" || name == "spectrum_choose_index") {
    // written as nothing
  } else {
    w.write("%s", name.c_str());
    call.writeArguments({});
  }
}

}  // namespace quarn
