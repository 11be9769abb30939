/*
 * Maps type names and keyword texts to integer codes and answers questions about type codes. The
 * first lookup fills two hash maps, from formulas for the regular names and from lists for the
 * others; after that they are only read. The predicates and the sampler fold use no map but work
 * on the code's number, so they depend on the same layout as the fill. A change to where a group
 * of codes starts or how long it is has to be made for both.
 */
#include "metasl/backend/VocabularyTables.h"

#include "framework/IntHashMap.h"

#include <atomic>
#include <iterator>
#include <string>

namespace quarn {

namespace {

// The element names of vectors and matrices, by their e of the code formulas.
const char* const kElements[] = {"float", "double", "half", "int", "bool"};
// Codes 0 to 4 are the scalars in the order of kElements, so reordering that array changes the
// codes.
constexpr int kScalarCount = 5;
// Five elements of three sizes take 5 to 19, which is why the matrices start at 20.
constexpr int kFirstVector = 5;   // 3 sizes per element
// Three elements of nine shapes take 20 to 46; the listed types go on from 47.
constexpr int kFirstMatrix = 20;  // 9 shapes per element, float/double/half only
constexpr int kMatrixElements = 3;
// Four dimensions of 14 elements take 59 to 114, between the listed codes 58 and 115.
constexpr int kFirstSampler = 59;  // 14 elements per dimension
constexpr int kLastSampler = 114;
const char* const kSamplerDimensions[] = {"1D", "2D", "3D", "CUBE"};
const char* const kSamplerElements[] = {"half",   "half2",   "half3",   "half4",   "float", "float2",   "float3",
                                        "float4", "double",  "double2", "double3", "double4", "color", "spectrum"};
// The index of float3 in kSamplerElements, to be kept in step with that array.
constexpr int kFloat3SamplerElement = 6;

struct NamedCode {
  const char* name;
  int32_t code;
};

const NamedCode kNamedTypes[] = {
    {"Color", 47},           {"Spectrum", 48},          {"Ray", 49},
    {"String", 50},          {"Shader", 51},            {"Bsdf", 52},
    {"Particle_map", 53},    {"Light_profile", 54},     {"texture1D", 55},
    {"texture2D", 56},       {"texture3D", 57},         {"textureCUBE", 58},
    {"Trace_options", 115},  {"Occlusion_options", 116}, {"Irradiance_options", 117},
    {"Light_iterator_options", 118}, {"Light_iterator", 119}, {"Sample_iterator", 120},
    {"Particle_map_options", 121},   {"Bsdf_sample", 122},
    {"Color3", 6},  // an alias of float3
    {"void", kVoidTypeCode},
};

// 13, 26 and 30 belong to no text.
const NamedCode kKeywords[] = {
    {"default", 0},      {"box", 1},          {"triangle", 2},     {"gauss", 3},      {"cmitchell", 4},
    {"clanczos", 5},     {"none", 6},         {"input", 7},        {"output", 8},     {"internal", 9},
    {"object", 10},      {"world", 11},       {"camera", 12},      {"raster", 14},    {"eye", 15},
    {"transparent", 16}, {"refract", 17},     {"reflect", 18},     {"shadow", 19},    {"occlusion", 20},
    {"environment", 21}, {"specular", 22},    {"glossy", 23},      {"diffuse", 24},   {"surface", 25},
    {"photon", 27},      {"light", 28},       {"displace", 29},    {"lens", 31},      {"lightmap", 32},
    {"final_gather", 33}, {"final gather", 33}, {"hull", 34},      {"volume", 35},    {"d", 36},
    {"s", 37},           {"g", 38},           {"ds", 39},          {"dg", 40},        {"sg", 41},
};

std::atomic<int> fillCount{0};

// The code itself is stored in the pointer field, so there is no memory behind it to free. A name
// put twice keeps the later code.
void put(TUtils::TextHashMap& map, const std::string& name, int32_t value) {
  map.findOrInsert(name.c_str())->value = reinterpret_cast<void*>(intptr_t(value));
}

void fillTypes(TUtils::TextHashMap& map) {
  for (int e = 0; e < kScalarCount; ++e) {
    put(map, kElements[e], e);
    // half3 has e 2 and n 3, so its code is 5 + 6 + 1 = 12.
    for (int n = 2; n <= 4; ++n) put(map, kElements[e] + std::to_string(n), kFirstVector + 3 * e + (n - 2));
  }
  // Rows come before columns in both name and code: double2x4 is 20 + 9 + 0 + 2 = 31.
  for (int e = 0; e < kMatrixElements; ++e)
    for (int rows = 2; rows <= 4; ++rows)
      for (int columns = 2; columns <= 4; ++columns)
        put(map, kElements[e] + std::to_string(rows) + "x" + std::to_string(columns),
            kFirstMatrix + 9 * e + 3 * (rows - 2) + (columns - 2));
  constexpr int kSamplerElementCount = int(std::size(kSamplerElements));
  // Texture2D_sampler_float4 has d 1 and k 7, so its code is 59 + 14 + 7 = 80.
  for (int d = 0; d < 4; ++d) {
    const std::string prefix = std::string("Texture") + kSamplerDimensions[d] + "_sampler_";
    for (int k = 0; k < kSamplerElementCount; ++k)
      put(map, prefix + kSamplerElements[k], kFirstSampler + kSamplerElementCount * d + k);
    // color3 is a second name for float3's code and takes none of its own: 65 in the 1D run.
    put(map, prefix + "color3", kFirstSampler + kSamplerElementCount * d + kFloat3SamplerElement);
  }
  for (const NamedCode& t : kNamedTypes) put(map, t.name, t.code);
}

struct Tables {
  TUtils::TextHashMap types{17};
  TUtils::TextHashMap keywords{17};
  Tables() {
    fillTypes(types);
    for (const NamedCode& k : kKeywords) put(keywords, k.name, k.code);
    // Relaxed order is enough, since the counter publishes no other data; the static's guard does
    // that for the maps.
    fillCount.fetch_add(1, std::memory_order_relaxed);
  }
};

// The static's guard is the fill's lock: the first caller fills, the others
// wait for it, and every later call reads the finished tables.
const Tables& tables() {
  static const Tables t;
  return t;
}

int32_t lookup(const TUtils::TextHashMap& map, const char* text, int32_t absent) {
  const TUtils::TextHashMap::Node* node = map.find(text);
  // The node is tested, not its value: code 0, as for "float" or "default", is stored as a null
  // pointer and would look absent.
  return node ? int32_t(reinterpret_cast<intptr_t>(node->value)) : absent;
}

}  // namespace

// An unknown name is no error but counts as a user type.
int32_t lookupTypeCode(const char* text) { return lookup(tables().types, text, kUserTypeCode); }

int32_t lookupKeywordId(const char* text) { return lookup(tables().keywords, text, kNoKeyword); }

bool isSamplerType(int32_t code) { return code >= kFirstSampler && code <= kLastSampler; }

// Within a run of 14: half 1 to 4 components (offsets 0 to 3), float (4 to
// 7), double (8 to 11), color, spectrum.
int32_t foldSamplerType(int32_t code) {
  // Other codes come back unchanged, so a caller can pass a code of any type.
  if (!isSamplerType(code)) return code;
  constexpr int kRun = int(std::size(kSamplerElements));
  constexpr int kFloatElements = 4, kComponentsPerElement = 4, kColorElement = 12, kFloat4Element = 7;
  // Texture2D_sampler_double2 is 82: 82 - 59 = 23 gives run 1 and offset 9, which folds to 4 + 1 =
  // 5, so the result is 59 + 14 + 5 = 78, the float2 sampler of the same dimension. Color and
  // spectrum both become float4.
  const int run = (code - kFirstSampler) / kRun, offset = (code - kFirstSampler) % kRun;
  const int folded =
      offset >= kColorElement ? kFloat4Element : kFloatElements + offset % kComponentsPerElement;
  return kFirstSampler + kRun * run + folded;
}

bool isSquareMatrixType(int32_t code) {
  if (code < kFirstMatrix || code >= kFirstMatrix + 9 * kMatrixElements) return false;
  const int shape = (code - kFirstMatrix) % 9;  // 3 * (rows - 2) + (columns - 2)
  // The quotient is the row part and the remainder the column part, equal for shapes 0, 4 and 8.
  // float3x3 is 24, shape 4, with 1 and 1; float2x3 is 21, shape 1, with 0 and 1.
  return shape / 3 == shape % 3;
}

// The bounds are the listed codes from String to textureCUBE and from Trace_options to
// Bsdf_sample, without Sample_iterator (120). Sampler codes lie between the two ranges and answer
// false.
bool isOpaqueType(int32_t code) { return (code >= 50 && code <= 58) || (code >= 115 && code <= 122 && code != 120); }

// Asking does not cause a fill: the answer is 0 until the first lookup and 1 after it.
int vocabularyFillCount() { return fillCount.load(std::memory_order_relaxed); }

}  // namespace quarn
