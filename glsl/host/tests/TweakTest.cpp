// Tweak discovery from a compiled shader's globals, and the values of the
// entries against their slots of a real tweak block.
#include "glsl/host/tests/GLSLHostTestSupport.h"

#include <cstring>

namespace {

using namespace shadervm;

// Fields not given stay zero. The initial value is kept as a pointer, so the caller's data must
// live until the tweaks have been collected.
ShaderVariable global(const char* name, int16_t type, uint32_t flags, const void* init = nullptr, uint32_t size = 0,
                      uint32_t arrayLength = 0) {
  ShaderVariable g{};
  g.name = name;
  g.type = type;
  g.flags = flags;
  g.initialValue = init;
  g.size = size;
  g.arrayLength = arrayLength;
  return g;
}

TEST(TweakDiscovery, GlobalsBecomeTweaksByFlagsAndType) {
  const float three[3] = {0.1f, 0.2f, 0.3f};
  const int32_t two[2] = {7, -8};
  const float one = 0.75f;
  const ShaderVariable globals[] = {
      global("frame", kTypeMat4, 9),
      global("host_value", kTypeFloat, 1, &one, 4),
      global("gain", kTypeFloat, 9, &one, 4),
      global("tint", kTypeVec3, 0x19, three, 12),
      global("weights", kTypeFloat, 9, nullptr, 8, 2),
      global("offset", kTypeIVec2, 9, two, 8),
      global("first_map", -84, 9),
      global("plain", kTypeVec3, 9),
      global("second_map", -82, 9),
  };
  CompiledShader shader{};
  shader.globals = globals;
  // Nine globals go in and six entries come out: the matrix, the host value and the array give
  // none.
  shader.globalCount = uint16_t(std::size(globals));
  DebugCapture debug;
  TweakGroup group;
  std::vector<int> textures;
  collectTweaksOf(shader, group, textures);

  EXPECT_EQ(group.name, "Shader parameters");
  struct Want {
    const char* name;
    // The variable id is the position among the globals, not among the entries. "gain" is entry 0
    // but variable 2, because the two globals before it are counted.
    int kind, variableId;
    // Values are compared as raw bits, so 0x3f400000 stands for 0.75f. The unused words must be
    // zero, such as the fourth one of "tint", which has only three initial floats.
    int32_t words[4];
  } want[] = {
      {"gain", kTweakFloat, 2, {0x3f400000}},
      {"tint", kTweakColorAlpha, 3, {0x3dcccccd, 0x3e4ccccd, 0x3e99999a, 0}},
      {"offset", kTweakIVec2, 5, {7, -8}},
      {"first_map", kTweakTexture, 6, {}},
      {"plain", kTweakVec3, 7, {0, 0, 0}},
      {"second_map", kTweakTexture, 8, {}},
  };
  ASSERT_EQ(group.entries.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); i++) {
    SCOPED_TRACE(want[i].name);
    const TweakEntry& e = group.entries[i];
    EXPECT_EQ(e.name, want[i].name);
    EXPECT_EQ(e.variableName, want[i].name);
    EXPECT_EQ(e.kind, want[i].kind);
    EXPECT_EQ(e.variableId, want[i].variableId);
    // A texture entry holds a pointer instead of numbers, so its words are not compared.
    if (e.kind == kTweakTexture) EXPECT_EQ(e.value.texmap, nullptr);
    else
      for (int w = 0; w < 4; w++) EXPECT_EQ(e.value.words[w], want[i].words[w]) << w;
  }
  // These are entry indices, not variable ids: "first_map" is entry 3 but variable 6, and
  // "second_map" is entry 5 but variable 8.
  EXPECT_EQ(textures, (std::vector<int>{3, 5}));
  // Unsupported uniforms are named once; a host-supplied global is silent.
  EXPECT_EQ(DebugCapture::count("Unsupported tweak frame; skipping it\n"), 1);
  // The float type alone would be supported, as "gain" shows; it is the array length of 2 that
  // gets this one refused.
  EXPECT_EQ(DebugCapture::count("Unsupported tweak weights; skipping it\n"), 1);
  EXPECT_EQ(DebugCapture::count("GLSL parameter: gain\n"), 1);
  EXPECT_EQ(DebugCapture::count("host_value"), 0);
}

TEST(TweakDiscovery, ALoneMatrixGivesAnEmptyGroup) {
  const ShaderVariable globals[] = {global("frame", kTypeMat4, 9)};
  CompiledShader shader{};
  shader.globals = globals;
  shader.globalCount = 1;
  DebugCapture debug;
  TweakGroup group;
  std::vector<int> textures;
  collectTweaksOf(shader, group, textures);
  // The group gets its name even when no global becomes an entry.
  EXPECT_EQ(group.name, "Shader parameters");
  EXPECT_TRUE(group.entries.empty());
  EXPECT_TRUE(textures.empty());
}

// Gives both names the same text and fills the floats from the front. The list is not checked
// against the size of the value, so it must not be longer.
TweakEntry entry(const char* name, int kind, std::initializer_list<float> floats = {}) {
  TweakEntry e;
  e.name = e.variableName = name;
  e.kind = kind;
  int i = 0;
  for (float f : floats) e.value.floats[i++] = f;
  return e;
}

// A block of the GLSL (or MetaSL) tweak descriptor of the texture map.
struct TweakBlock {
  IParamBlock2* block;
  // The block is created without an owner, so nothing else deletes it and the destructor has to.
  explicit TweakBlock(bool glsl) : block(CreateParameterBlock2(TeskGLSLTex::tweakDescOf(glsl), nullptr)) {}
  ~TweakBlock() { block->DeleteMe(); }
};

TEST(TweakSlots, ValuesGoToTheirSlotParameters) {
  TweakBlock b(true);
  TweakGroup group;
  // An entry's position picks its parameters: the id is 500 + 10 * position + an offset for the
  // kind of slot. "count" is entry 2 with offset 2, hence 522, and "gain" is entry 3 with offset
  // 3, hence 533.
  group.entries = {entry("flag", kTweakBool), entry("unset", kTweakUnsupported), entry("count", kTweakInt),
                   entry("gain", kTweakFloat, {0.25f}), entry("tint", kTweakColorAlpha, {0.1f, 0.2f, 0.3f, 0.4f}),
                   entry("map", kTweakTexture)};
  group.entries[0].value.words[0] = 1;
  group.entries[2].value.words[0] = -12;
  b.block->SetValue(tweakParamId(3, kSlotFVec), 0, 9.0f, 2);  // an element the float does not use
  b.block->SetValue(tweakParamId(1, kSlotBool), 0, 1);        // the unset entry's slot keeps its value
  group.writeToBlock(b.block);

  EXPECT_EQ(b.block->GetInt(500), 1);
  EXPECT_EQ(b.block->GetInt(510), 1);
  EXPECT_EQ(b.block->GetInt(522, 0, 0), -12);
  EXPECT_FLOAT_EQ(b.block->GetFloat(533, 0, 0), 0.25f);
  // A float writes only element 0 of its vector parameter, so the 9 stored earlier in element 2
  // must survive.
  EXPECT_FLOAT_EQ(b.block->GetFloat(533, 0, 2), 9.0f);
  const Color c = b.block->GetColor(544);
  EXPECT_FLOAT_EQ(c.g, 0.2f);

  TweakGroup back;
  back.entries = group.entries;
  // Set to something other than 1 so that the check below proves the read overwrites the alpha.
  back.entries[4].value.floats[3] = 0.4f;
  back.readFromBlock(b.block);
  EXPECT_FLOAT_EQ(back.entries[3].value.floats[0], 0.25f);
  EXPECT_FLOAT_EQ(back.entries[4].value.floats[2], 0.3f);
  EXPECT_FLOAT_EQ(back.entries[4].value.floats[3], 1.0f);  // alpha is not stored
  EXPECT_EQ(back.entries[5].value.texmap, nullptr);
  // Reading back changes values only; an unsupported entry keeps its kind and its place, so the
  // ids of later entries do not shift.
  EXPECT_EQ(back.entries[1].kind, kTweakUnsupported);

  // The float at slot 3 is edited by the spinner pair (1167, 1171).
  const ParamDef* def = TeskGLSLTex::tweakDescOf(true)->GetParamDef(533);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->ctrlIDs[0], 1167);
  EXPECT_EQ(def->ctrlIDs[1], 1171);
  // The number in the internal name is the entry position, 3 for parameter 533.
  EXPECT_STREQ(def->int_name, "tweak_fvec_3");
}

TEST(TweakSlots, EntriesBeyondTheSlotsAreSkipped) {
  struct Case {
    const char* label;
    bool glsl;
    int slots;
  } cases[] = {{"MetaSL block, 13th entry", false, 12}, {"GLSL block, 25th entry", true, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TweakBlock b(c.glsl);
    // Each slot has seven parameters: 84 for the 12 slots of a MetaSL block and 168 for the 24 of
    // a GLSL block.
    EXPECT_EQ(b.block->NumParams(), 7 * c.slots);
    TweakGroup group;
    // The loop runs to c.slots inclusive and so makes one entry too many. Entry i holds i + 1, so
    // the last one with a slot holds exactly the slot count.
    for (int i = 0; i <= c.slots; i++) group.entries.push_back(entry("v", kTweakFloat, {float(i + 1)}));
    group.writeToBlock(b.block);
    EXPECT_FLOAT_EQ(b.block->GetFloat(ParamID(tweakParamId(c.slots - 1, kSlotFVec))), float(c.slots));
    // The surplus entry's id would be 623 in the MetaSL block and 743 in the GLSL one; neither
    // exists.
    EXPECT_EQ(b.block->IDtoIndex(ParamID(tweakParamId(c.slots, kSlotFVec))), -1);
    // A marker value: the read must pass over this entry and leave the -5 alone.
    group.entries.back().value.floats[0] = -5;
    group.readFromBlock(b.block);
    EXPECT_FLOAT_EQ(group.entries.back().value.floats[0], -5.0f);
  }
}

TEST(TweakSlots, RangesLabelsAndRows) {
  TweakBlock b(true);
  b.block->SetValue(501, 0, 5, 0);
  // A bool vector element is held to at most 1, so 5 is stored as 1. The integer vector at 502 is
  // likewise cut to 1000000000.
  EXPECT_EQ(b.block->GetInt(501, 0, 0), 1);
  b.block->SetValue(502, 0, 2000000000, 1);
  EXPECT_EQ(b.block->GetInt(502, 0, 1), 1000000000);

  TweakEntry e = entry("base_tint_colour", kTweakColor);
  const std::string& label = e.labelText();
  // Underscores become spaces and dots pad the label to 110 characters: 16 of text and 94 dots.
  EXPECT_EQ(label, "base tint colour" + std::string(94, '.'));
  e.name = "other";
  // The label is built once and kept. Later calls return the same string, so renaming the entry
  // does not change it.
  EXPECT_EQ(&e.labelText(), &label);
  EXPECT_EQ(e.labelText(), "base tint colour" + std::string(94, '.'));
  EXPECT_EQ(e.rowKind(), 4);
  EXPECT_EQ(e.componentCount(), 3);
  // Row kinds are not the parameter offsets: a texture has row 5, while its parameter offset is 6.
  EXPECT_EQ(entry("m", kTweakTexture).rowKind(), 5);
  EXPECT_EQ(entry("b", kTweakBVec3).rowKind(), 1);
  // An unknown kind must give zero components, so that loops over the components do nothing.
  EXPECT_EQ(entry("x", 15).componentCount(), 0);
  EXPECT_EQ(entry("x", kTweakUnsupported).rowKind(), -1);
}

}  // namespace
