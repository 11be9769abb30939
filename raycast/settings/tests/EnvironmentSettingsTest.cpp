// The environment settings: the four background blocks and frame colours
// with their fallbacks, the global light level, the environment volumes in
// the core's list, and what renderEnd clears.
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskTexture.h"
#include "platform/core/TeskVolume.h"
#include "raycast/settings/tests/SettingsTestSupport.h"

#include <memory>

namespace settingstest {
namespace {

bool sameColor(const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// On failure the message shows the expression and its three channels. The first argument is
// expanded several times, so pass it without side effects.
#define EXPECT_COLOR(x, y) EXPECT_TRUE(sameColor(x, y)) << #x << " = (" << (x).r << ", " << (x).g << ", " << (x).b << ")"

TextureInterface* textureOf(Object& o) { return static_cast<TextureInterface*>(o.get()->getInterface(EXT_TEXTURE)); }
// The plug-in must have the volumetric interface, as its pointer is followed without a check; a
// light must not be passed in.
TeskVolume* volumeOf(Object& o) {
  return static_cast<VolumetricInterface*>(o.get()->getInterface(EXT_VOLUMETRIC))->getVolume();
}

// No two channels are equal here, so a swapped block or channel fails the comparison, and refr
// lies above 1 to show up a clamp.
const Color env(0.1f, 0.2f, 0.3f), gi(0.4f, 0.5f, 0.6f), refl(0.7f, 0.8f, 0.9f), refr(1.5f, 2.5f, 3.5f);

// One row: what the scene gives (colours, textures by index into four
// test textures, multipliers) and what each block must hold.
struct Block {
  Color color;
  int texture;  // index of the expected texture, -1 for none
  float multiplier;
};
struct Row {
  const char* label;
  Params params;  // textures are added by index below
  // Parameter name and index into the test's textures: the objects exist only inside the test,
  // which turns the index into a plug-in value.
  std::vector<std::pair<const char*, int>> textures;
  Block environment, gi, reflection, refraction;
};

TEST(SettingsCopy, SettingsEnvironment) {
  Object tex0(scenePlugins(), "TestTexture"), tex1(scenePlugins(), "TestTexture"), tex2(scenePlugins(), "TestTexture"),
      tex3(scenePlugins(), "TestTexture");
  ASSERT_TRUE(tex0.ok());
  Object* textures[] = {&tex0, &tex1, &tex2, &tex3};
  const Color black(0, 0, 0);
  // GI and reflection fall back to the environment, refraction to the reflection block as already
  // resolved, and colour, texture and multiplier do so separately. In the third row refraction has
  // its own multiplier 4 but takes texture 1 from reflection, whose multiplier is 3, while GI gets
  // texture 0 and multiplier 1 from the environment.
  const Row rows[] = {
      {"only the environment given: every block follows it",
       {{"bg_color", C(env.r, env.g, env.b)}, {"bg_tex_mult", F(2)}},
       {{"bg_tex", 0}},
       {env, 0, 2},
       {env, 0, 2},
       {env, 0, 2},
       {env, 0, 2}},
      {"reflection colour given, refraction absent: refraction follows reflection",
       {{"bg_color", C(env.r, env.g, env.b)}, {"reflect_color", C(refl.r, refl.g, refl.b)}},
       {},
       {env, -1, 1},
       {env, -1, 1},
       {refl, -1, 1},
       {refl, -1, 1}},
      {"refraction multiplier alone: own multiplier, the reflection block's texture",
       {{"refract_tex_mult", F(4)}, {"reflect_tex_mult", F(3)}},
       {{"bg_tex", 0}, {"reflect_tex", 1}},
       {black, 0, 1},
       {black, 0, 1},
       {black, 1, 3},
       {black, 1, 4}},
      {"every item given",
       {{"bg_color", C(env.r, env.g, env.b)},
        {"gi_color", C(gi.r, gi.g, gi.b)},
        {"reflect_color", C(refl.r, refl.g, refl.b)},
        {"refract_color", C(refr.r, refr.g, refr.b)},
        {"bg_tex_mult", F(5)},
        {"gi_tex_mult", F(6)},
        {"reflect_tex_mult", F(7)},
        {"refract_tex_mult", F(8)}},
       {{"bg_tex", 0}, {"gi_tex", 1}, {"reflect_tex", 2}, {"refract_tex", 3}},
       {env, 0, 5},
       {gi, 1, 6},
       {refl, 2, 7},
       {refr, 3, 8}},
      {"a given black GI colour is not a fallback",
       {{"bg_color", C(env.r, env.g, env.b)}, {"gi_color", C(0, 0, 0)}},
       {},
       {env, -1, 1},
       {black, -1, 1},
       {env, -1, 1},
       {env, -1, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // A fresh object per row, so that an item left out is truly absent and not a value from the
    // row before.
    Object o(settingsLibrary(), "SettingsEnvironment");
    ASSERT_TRUE(o.ok());
    for (const auto& p : row.params) o.set(p.first, p.second);
    for (const auto& t : row.textures) o.set(t.first, P(textures[t.second]->get()));
    TeskRenderer r;
    beginRenderAndFrame(o, r);
    const BackgroundMapRecord& bg = r.getSequenceData().backgroundMap;
    // Actual and expected blocks are paired in the order of the names below, which label the
    // failures.
    const std::pair<const BackgroundBlock*, const Block*> blocks[] = {
        {&bg.environment, &row.environment}, {&bg.gi, &row.gi}, {&bg.reflection, &row.reflection},
        {&bg.refraction, &row.refraction}};
    const char* names[] = {"environment", "gi", "reflection", "refraction"};
    for (int b = 0; b < 4; b++) {
      SCOPED_TRACE(names[b]);
      EXPECT_COLOR(blocks[b].first->color, blocks[b].second->color);
      // The core hands a texture input through its loop guard, which
      // answers the texture's own plug-in.
      TextureInterface* given = blocks[b].first->texture;
      EXPECT_EQ(given ? given->getPlugin() : nullptr,
                blocks[b].second->texture < 0 ? nullptr : textureOf(*textures[blocks[b].second->texture])->getPlugin());
      EXPECT_EQ(blocks[b].first->multiplier, blocks[b].second->multiplier);
    }
    // The frame colours follow the same rule as the block colours.
    const TeskFrameData& f = r.getFrameData();
    EXPECT_COLOR(f.environmentColor, row.environment.color);
    EXPECT_COLOR(f.giColor, row.gi.color);
    EXPECT_COLOR(f.reflectionColor, row.reflection.color);
    EXPECT_COLOR(f.refractionColor, row.refraction.color);
    EXPECT_COLOR(f.globalLightLevel, Color(1, 1, 1));

    // renderEnd clears the four texture pointers and keeps the rest.
    endFrameAndRender(o, r);
    for (int b = 0; b < 4; b++) {
      SCOPED_TRACE(names[b]);
      EXPECT_EQ(blocks[b].first->texture, nullptr);
      EXPECT_COLOR(blocks[b].first->color, blocks[b].second->color);
      EXPECT_EQ(blocks[b].first->multiplier, blocks[b].second->multiplier);
    }
  }
}

TEST(SettingsEnvironment, GlobalLightLevelAndMissingBackgroundMap) {
  Object o(settingsLibrary(), "SettingsEnvironment");
  Object volume(scenePlugins(), "TestVolume");
  o.set("global_light_level", C(2, 3, 4));
  o.set("bg_color", C(1, 0, 0));
  o.set("environment_volume", L({P(volume.get())}));
  TeskRenderer r;
  TeskSequenceData& s = r.getSequenceData();
  // The record itself stays in the sequence data and only its interface is gone, so the test can
  // look into it later and find the colour still black although bg_color is red.
  s.removeInterface(&s.backgroundMap);
  RecordingProgress log;
  s.progress = &log;
  beginRenderAndFrame(o, r);
  EXPECT_COLOR(r.getFrameData().globalLightLevel, Color(2, 3, 4));
  EXPECT_COLOR(s.backgroundMap.environment.color, Color(0, 0, 0));
  // The volumes are still handled.
  ASSERT_EQ(s.volumeList.volumes.count(), 1);
  std::vector<std::string> warnings;
  // Other log entries are left out, so the count below speaks of warnings alone: one for the whole
  // render and frame.
  for (const auto& e : log.entries())
    if (e.entry == RecordingProgress::entryLine && e.kind == ProgressCallback::lineWarning) warnings.push_back(e.text);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "[EnvironmentSettings] Cannot get EXT_SDATA_BGMAP interface.\n");
  endFrameAndRender(o, r);
  EXPECT_EQ(s.volumeList.volumes.count(), 0);
  // The renderer outlives the log, which was declared after it, so the pointer is taken back
  // before the log goes.
  s.progress = nullptr;
}

// The core's volume list holds each environment volume once, however often
// the sequence is set up, and renderEnd leaves none of this object's behind.
TEST(SettingsEnvironment, VolumesListedOnceAndRemovedAtRenderEnd) {
  Object v1(scenePlugins(), "TestVolume"), v2(scenePlugins(), "TestVolume"), light(scenePlugins(), "TestLight");
  ASSERT_TRUE(v1.ok() && v2.ok() && light.ok());
  TeskVolume* other = volumeOf(v2);

  struct VolumeCase {
    const char* label;
    TeskParamValue value;
    int setups;
    int listed;  // this object's volumes in the core's list after the set-ups
  };
  // The third row lists v1 twice along with a null and a light; only v1 counts, and it counts
  // once, so two set-ups leave 1 volume listed.
  const VolumeCase cases[] = {
      {"a single plug-in, not a list", P(v1.get()), 1, 1},
      {"a single plug-in, set up three times", P(v1.get()), 3, 1},
      {"a list with a repeated volume, a null entry and a non-volume", L({P(v1.get()), P(nullptr), P(light.get()), P(v1.get())}), 2, 1},
      {"two volumes", L({P(v1.get()), P(v2.get())}), 2, 2},
  };
  for (const VolumeCase& c : cases) {
    SCOPED_TRACE(c.label);
    Object o(settingsLibrary(), "SettingsEnvironment");
    o.set("environment_volume", c.value);
    TeskRenderer r;
    Table<TeskVolume*>& list = r.getSequenceData().volumeList.volumes;
    TeskVolume* coreOwn = reinterpret_cast<TeskVolume*>(&r);  // a volume the core listed itself
    // Appended before renderBegin, so it sits at index 0 and must be the only entry left at the
    // end: renderEnd removes this object's volumes, not the whole list.
    list.append(coreOwn);
    o.tesk()->renderBegin(&r);
    // Whole frames are repeated without a renderEnd between them, so a set-up that appended
    // blindly would list v1 three times in the second row.
    for (int i = 0; i < c.setups; i++) {
      o.tesk()->frameBegin(&r);
      o.settings()->setupSequenceData(r.getSequenceData());
      o.settings()->setupFrameData(r.getFrameData());
      o.tesk()->frameEnd(&r);
    }
    // The 1 is coreOwn; two listed volumes make 3.
    EXPECT_EQ(list.count(), 1 + c.listed);
    int v1Count = 0;
    // Counting v1 separately rules out a right total made of wrong entries.
    for (int i = 0; i < list.count(); i++) v1Count += list[i] == volumeOf(v1) ? 1 : 0;
    EXPECT_EQ(v1Count, 1);
    o.tesk()->renderEnd(&r);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list[0], coreOwn);
    (void)other;
  }
}

TEST(SettingsEnvironment, VolumeAlreadyListedByAnotherIsLeftToIt) {
  Object v1(scenePlugins(), "TestVolume");
  Object a(settingsLibrary(), "SettingsEnvironment"), b(settingsLibrary(), "SettingsEnvironment");
  a.set("environment_volume", P(v1.get()));
  b.set("environment_volume", P(v1.get()));
  TeskRenderer r;
  Table<TeskVolume*>& list = r.getSequenceData().volumeList.volumes;
  beginRenderAndFrame(a, r);
  // The second object finds v1 in the list and must not claim it. Ending b first shows this: had b
  // taken ownership, its renderEnd would remove the volume a still needs.
  beginRenderAndFrame(b, r);
  EXPECT_EQ(list.count(), 1);
  endFrameAndRender(b, r);
  EXPECT_EQ(list.count(), 1);  // still a's
  endFrameAndRender(a, r);
  EXPECT_EQ(list.count(), 0);
}

TEST(SettingsEnvironment, WithoutTheVolumeListNothingIsAdded) {
  Object v1(scenePlugins(), "TestVolume");
  Object o(settingsLibrary(), "SettingsEnvironment");
  o.set("environment_volume", L({P(v1.get())}));
  TeskRenderer r;
  TeskSequenceData& s = r.getSequenceData();
  s.removeInterface(&s.volumeList);
  beginRenderAndFrame(o, r);
  // The member can still be read directly after its interface is removed, which proves that the
  // settings did not bypass the lookup.
  EXPECT_EQ(s.volumeList.volumes.count(), 0);
  endFrameAndRender(o, r);
  // A later render with the list present starts clean.
  s.addInterface(&s.volumeList, 0);
  // The same object is used again, so anything it remembered from the first render, such as v1
  // being already listed, would leave the count at 0.
  beginRenderAndFrame(o, r);
  EXPECT_EQ(s.volumeList.volumes.count(), 1);
  endFrameAndRender(o, r);
  EXPECT_EQ(s.volumeList.volumes.count(), 0);
}

}  // namespace
}  // namespace settingstest
