/*
 * Checks the lookups from text to number, and the predicates on type codes, against expected
 * values spelled out here. allTypeNames and kKeywords hold the full vocabularies, and one test
 * walks both through the lookups while checking the lists themselves for repeats and gaps. The
 * other two tests take chosen samples: names that miss narrowly, and codes at the borders of
 * ranges.
 */
#include "metasl/backend/VocabularyTables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace quarn;

namespace {

// Every type name with its code, written out from the naming rules (not the
// tables' own loops), and every keyword.
std::vector<std::pair<std::string, int>> allTypeNames() {
  // These are the names outside the two regular series: codes 0 to 19, 47 to 58 and 115 to 122,
  // then the aliases and void. Color3 shares 6 with float3, and each color3 sampler shares the
  // code of its float3 sampler, so 129 names give 124 codes.
  std::vector<std::pair<std::string, int>> names = {
      {"float", 0},          {"double", 1},         {"half", 2},           {"int", 3},            {"bool", 4},
      {"float2", 5},         {"float3", 6},         {"float4", 7},         {"double2", 8},        {"double3", 9},
      {"double4", 10},       {"half2", 11},         {"half3", 12},         {"half4", 13},         {"int2", 14},
      {"int3", 15},          {"int4", 16},          {"bool2", 17},         {"bool3", 18},         {"bool4", 19},
      {"Color", 47},         {"Spectrum", 48},      {"Ray", 49},           {"String", 50},        {"Shader", 51},
      {"Bsdf", 52},          {"Particle_map", 53},  {"Light_profile", 54}, {"texture1D", 55},     {"texture2D", 56},
      {"texture3D", 57},     {"textureCUBE", 58},   {"Trace_options", 115}, {"Occlusion_options", 116},
      {"Irradiance_options", 117}, {"Light_iterator_options", 118}, {"Light_iterator", 119},
      {"Sample_iterator", 120}, {"Particle_map_options", 121}, {"Bsdf_sample", 122},
      {"Color3", 6},         {"Texture1D_sampler_color3", 65}, {"Texture2D_sampler_color3", 79},
      {"Texture3D_sampler_color3", 93}, {"TextureCUBE_sampler_color3", 107}, {"void", -1}};
  // Codes 20 to 46, nine shapes for each element, so the order of both lists fixes the numbers:
  // float2x2 is 20, double2x2 is 29 and half4x4 is 20 + 2 * 9 + 8 = 46.
  int code = 20;
  for (const char* e : {"float", "double", "half"})
    for (const char* shape : {"2x2", "2x3", "2x4", "3x2", "3x3", "3x4", "4x2", "4x3", "4x4"})
      names.push_back({std::string(e) + shape, code++});
  // Codes 59 to 114, fourteen for each dimension: Texture2D_sampler_float3 is 59 + 14 + 6 = 79,
  // and the last, TextureCUBE_sampler_spectrum, is 59 + 3 * 14 + 13 = 114.
  code = 59;
  for (const char* d : {"1D", "2D", "3D", "CUBE"})
    for (const char* e : {"half", "half2", "half3", "half4", "float", "float2", "float3", "float4", "double", "double2",
                          "double3", "double4", "color", "spectrum"})
      names.push_back({std::string("Texture") + d + "_sampler_" + e, code++});
  return names;
}

// The two spellings of final gather share 33 and the other texts have a value of their own, so 40
// texts give 39 values.
const std::vector<std::pair<std::string, int>> kKeywords = {
    {"default", 0},      {"box", 1},         {"triangle", 2},  {"gauss", 3},       {"cmitchell", 4},
    {"clanczos", 5},     {"none", 6},        {"input", 7},     {"output", 8},      {"internal", 9},
    {"object", 10},      {"world", 11},      {"camera", 12},   {"raster", 14},     {"eye", 15},
    {"transparent", 16}, {"refract", 17},    {"reflect", 18},  {"shadow", 19},     {"occlusion", 20},
    {"environment", 21}, {"specular", 22},   {"glossy", 23},   {"diffuse", 24},    {"surface", 25},
    {"photon", 27},      {"light", 28},      {"displace", 29}, {"lens", 31},       {"lightmap", 32},
    {"final_gather", 33}, {"final gather", 33}, {"hull", 34},  {"volume", 35},     {"d", 36},
    {"s", 37},           {"g", 38},          {"ds", 39},       {"dg", 40},         {"sg", 41}};

}  // namespace

TEST(VocabularyTables, NamesAndTextsGiveTheirNumbers) {
  const struct {
    const char* text;
    // The value -1 differs by column: as a typeCode it belongs to void, as a keyword it means that
    // there is none. A text that names no known type expects 123.
    int typeCode, keyword;
  } cases[] = {
      {"float3", 6, -1},
      {"Color3", 6, -1},
      {"Texture2D_sampler_color3", 79, -1},
      {"Texture2D_sampler_float3", 79, -1},
      {"Texture3D_sampler_color", 99, -1},
      {"TextureCUBE_sampler_spectrum", 114, -1},
      {"Float3", 123, -1},  // case-sensitive
      {"float3 ", 123, -1},  // whole names only
      {"MyStruct", 123, -1},
      {"", 123, -1},
      {"void", -1, -1},
      {"light", 123, 28},
      {"Light", 123, -1},
      {"volume", 123, 35},
      {"final gather", 123, 33},
      {"final_gather", 123, 33},
      {"input", 123, 7},
      {"sg", 123, 41},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(lookupTypeCode(c.text), c.typeCode);
    EXPECT_EQ(lookupKeywordId(c.text), c.keyword);
  }
  EXPECT_EQ(lookupTypeCode(nullptr), kUserTypeCode);
  EXPECT_EQ(lookupKeywordId(nullptr), kNoKeyword);
}

TEST(VocabularyTables, EveryNameAndTextIsDistinctAndFound) {
  const auto names = allTypeNames();
  ASSERT_EQ(names.size(), 129u);
  std::set<std::string> seen;
  std::set<int> codes;
  for (const auto& [name, code] : names) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(seen.insert(name).second);
    EXPECT_EQ(lookupTypeCode(name.c_str()), code);
    codes.insert(code);
  }
  EXPECT_EQ(codes.size(), 124u);  // -1 and 0 to 122, each by at least one name
  // The codes are 124 distinct integers and the range -1 to 122 holds exactly 124, so fixing both
  // ends proves that there is no gap.
  EXPECT_EQ(*codes.begin(), -1);
  EXPECT_EQ(*codes.rbegin(), 122);

  ASSERT_EQ(kKeywords.size(), 40u);
  // Emptied so that the keywords are checked for repeats among themselves, not against the type
  // names.
  seen.clear();
  std::set<int> values;
  for (const auto& [text, value] : kKeywords) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(seen.insert(text).second);
    EXPECT_EQ(lookupKeywordId(text.c_str()), value);
    values.insert(value);
  }
  for (int unused : {13, 26, 30}) EXPECT_EQ(values.count(unused), 0u);
}

// Square shapes sit at offsets 0, 4 and 8 of each element's nine codes: 20, 24, 28 for float, then
// 29, 33, 37 and 38, 42, 46. The sampler rows test both sides of 59 and 114, and 120 is not opaque
// although 119 and 121 are.
TEST(VocabularyTables, CodeSetsAtTheirEdges) {
  const struct {
    int code;
    bool sampler, square, opaque;
  } cases[] = {
      {58, false, false, true},  {59, true, false, false},  {114, true, false, false}, {115, false, false, true},
      {119, false, false, true}, {120, false, false, false}, {121, false, false, true}, {122, false, false, true},
      {123, false, false, false}, {49, false, false, false}, {50, false, false, true},  {-1, false, false, false},
      {19, false, false, false}, {20, false, true, false},  {21, false, false, false}, {24, false, true, false},
      {28, false, true, false},  {29, false, true, false},  {33, false, true, false},  {37, false, true, false},
      {38, false, true, false},  {42, false, true, false},  {46, false, true, false},  {47, false, false, false},
      {23, false, false, false},
  };
  int squares = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(isSamplerType(c.code), c.sampler);
    EXPECT_EQ(isSquareMatrixType(c.code), c.square);
    EXPECT_EQ(isOpaqueType(c.code), c.opaque);
  }
  // The sweep catches a stray true that the chosen rows miss; each true adds 1, so three elements
  // by three sizes give 9.
  for (int code = -1; code <= 123; ++code) squares += isSquareMatrixType(code);
  EXPECT_EQ(squares, 9);
}
