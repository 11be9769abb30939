// The host material TeskFastSSS2 and its element through the host's loader
// and hostprobe: the shell's answers to the host (slots, sub-animatables,
// viewport colours, requirements, displacement), clones and saved files of
// every value and slot, damaged files, the pre-pass file's assets, the
// recorded dialog (rollouts, the radius label, the file button in each
// mode, the greyed file controls, a long name cut to the dialog's buffer),
// the white furnace and the IOR 0 warning.
#include "platform/host/HostObjectFile.h"
#include "platform/host/HostPluginManager.h"
#include "platform/host/HostRenderers.h"
#include "platform/host/HostScene.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/IMtlRender_Compatibility_MtlBase.h"
#include "platform/host/sdk/AssetManagement.h"
#include "platform/host/sdk/BitmapTex.h"
#include "platform/host/sdk/ParamBlockDesc2.h"
#include "platform/host/sdk/RemapDir.h"
#include "platform/host/tests/HostTestSupport.h"
#include "shading/sss/hostfastsss2/tests/FastSSS2TestMaps.h"
#include "platform/imagefile/ImageFile.h"
#include "platform/testing/RenderTestSupport.h"
#include "platform/testing/TempFolder.h"
#include "shading/sss/hostfastsss2/SkeletonTexmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

using fastsss2::SkeletonTexmap;
using TUtils::TempFolder;

namespace {

HostPluginManager& library() { return fastsss2Host(); }

// hostprobe on the build's host libraries (this one and the test library).
std::string probe(const std::string& args, int& status) {
  // The trailing 2>&1 folds hostprobe's error stream into the returned text, so the tests can look
  // for warnings and failure messages in the same string as the dump. The arguments go into the
  // command line as they stand.
  return runCommand(std::string(TESK_BIN_DIR) + "/hostprobe -plugindir " + TESK_HOST_PLUGIN_DIR + " -plugindir " +
                        TESK_HOST_TEST_PLUGIN_DIR + " " + args + " 2>&1",
                    status);
}

// A material of the loaded library. Its class's code is the library's, not
// this program's: every call goes through the host's Mtl, as the host's own
// do (a call through the class itself may be bound to the class's code at
// compile time), and only its plain fields are read through the class.
struct Material {
  // Owned: the destructor releases it. It stays null when the class is not registered, which the
  // first test asserts against before using it.
  Mtl* mtl = nullptr;
  // Either adopts a material (a loaded or cloned one) or, given null, makes a new one with the
  // class's defaults. A null result is therefore not kept as null: it turns into a fresh material.
  explicit Material(Mtl* m = nullptr) : mtl(m) {
    if (mtl) return;
    const HostClass* c = library().registry().find("TeskFastSSS2");
    if (c) mtl = static_cast<Mtl*>(c->desc->Create(FALSE));
  }
  // The host's object is released through DeleteMe, not by delete. This also runs when an ASSERT
  // leaves the test early, so one object must be held by one Material.
  ~Material() {
    if (mtl) mtl->DeleteMe();
  }
  // An unchecked cast: the object must be a TeskFastSSS2, and mtl must not be null. It serves the
  // tests for reading plain fields such as pblock and valid.
  SkeletonTexmap& own() const { return *static_cast<SkeletonTexmap*>(mtl); }
  IParamBlock2* pb() const { return own().pblock; }
};

TEST(TeskFastSSS2Host, TheShellAnswersTheHostsQueries) {
  Material m;
  ASSERT_NE(m.mtl, nullptr);
  CStr name;
  m.mtl->GetClassName(name);
  EXPECT_STREQ(name.data(), "TeskFastSSS2");
  EXPECT_EQ(m.mtl->ClassID(), Class_ID(0x3F2C5FAA, 0x750008BC));
  EXPECT_EQ(m.mtl->SuperClassID(), SClass_ID(0xC00));
  EXPECT_NE(m.mtl->GetInterface(ULONG(0x13072005)), nullptr);
  EXPECT_NE(m.mtl->GetInterface(ULONG(0x1150)), nullptr);
  EXPECT_EQ(m.mtl->NumRefs(), 1);
  EXPECT_EQ(m.mtl->GetReference(0), m.pb());
  // The parameter block comes first and the 11 texture slots follow, 1 + 11 = 12. Sub-animatable i
  // + 1 is therefore texture slot i, which is why name 1 below is that of slot 0.
  EXPECT_EQ(m.mtl->NumSubs(), 12);
  EXPECT_EQ(m.mtl->SubAnim(0), m.pb());
  EXPECT_STREQ(m.mtl->SubAnimName(0).data(), "Params");
  EXPECT_STREQ(m.mtl->SubAnimName(1).data(), "bump_texture");
  EXPECT_EQ(m.mtl->NumSubTexmaps(), 11);
  struct Slot {
    int index;
    const char* name;
  } slots[] = {{0, "bump_texture"}, {9, "overall_color_texture"}, {10, "displacement_texture"}, {11, "???"}, {-1, "???"}};
  for (const Slot& s : slots) {
    SCOPED_TRACE(s.index);
    EXPECT_STREQ(m.mtl->GetSubTexmapSlotName(s.index).data(), s.name);
    if (s.index < 0 || s.index > 10) EXPECT_EQ(m.mtl->GetSubTexmap(s.index), nullptr);
  }
  m.mtl->SetSubTexmap(11, nullptr);  // ignored
  // The viewport: sub-surface colour + (1 - it) x scatter colour, else black.
  m.pb()->SetValue(fss2_sub_surface_color, 0, Color(0.5f, 0.5f, 0.5f));
  // With both colours at 0.5 the sum is 0.5 + (1 - 0.5) x 0.5 = 0.75, which neither colour alone
  // nor their plain sum would give.
  m.pb()->SetValue(fss2_scatter_color, 0, Color(0.5f, 0.5f, 0.5f));
  const Color d = m.mtl->GetDiffuse(0, FALSE);
  EXPECT_FLOAT_EQ(d.r, 0.75f);
  EXPECT_FLOAT_EQ(d.b, 0.75f);
  EXPECT_EQ(m.mtl->GetAmbient(0, FALSE), Color(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(m.mtl->GetXParency(0, FALSE), 0.0f);
}

TEST(TeskFastSSS2Host, DisplacementAsksForItselfOnlyWithAMapAndAMultiplier) {
  TempFolder dir;
  // A real image on disk, so the slot holds a bitmap map with something to load.
  const std::string grey = flatImage(dir, "grey.exr", 0.5f, 0.5f, 0.5f);
  struct Case {
    const char* label;
    bool map;
    int on;
    float multiplier;
    ULONG requirement;
  } cases[] = {
      {"no map", false, 1, 100, 0},
      {"a map switched off", true, 0, 100, 0},
      {"a map with multiplier 0", true, 1, 0, 0},
      {"a map at 50", true, 1, 50, MTLREQ_DISPLACEMAP},
  };
  // Map, switch and multiplier must all be there; each of the first three cases takes one of them
  // away and expects no requirement.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Material m;
    if (c.map) m.mtl->SetSubTexmap(fastsss2::slotDisplacement, bitmapMap(grey));
    m.pb()->SetValue(fss2_texmap_displacement_on, 0, c.on);
    m.pb()->SetValue(fss2_texmap_displacement_multiplier, 0, c.multiplier);
    EXPECT_EQ(m.mtl->LocalRequirements(0), c.requirement);
    // Requirements may carry other bits besides displacement, so only that bit is compared.
    // LocalRequirements above must match exactly.
    EXPECT_EQ(m.mtl->Requirements(0) & MTLREQ_DISPLACEMAP, c.requirement);
    EXPECT_TRUE(m.mtl->DisplacementValidity(0).InInterval(0));
  }
}

// A texture map of the test library (one the host can clone).
Texmap* checker() {
  // Null when the test library's class is not registered; the slot then receives no map.
  const HostClass* c = library().registry().find("TestChecker");
  return c ? static_cast<Texmap*>(c->desc->Create(FALSE)) : nullptr;
}

// Every parameter of the block set to a value its default is not (texture
// maps: a checker map of its own per slot).
void setEveryValue(IParamBlock2* pb) {
  // Walks the block's descriptor and not a fixed list, so a parameter added later is covered as
  // long as its type is one of those below.
  const ParamBlockDesc2& desc = *pb->GetDesc();
  for (int i = 0; i < desc.Count(); i++) {
    const ParamDef& p = desc.paramDef(i);
    // The running number goes into most of the values, so that two parameters swapped by a save or
    // a clone show up as a difference.
    const int k = i + 1;
    switch (int(p.type)) {
      case TYPE_FLOAT:
      // Starts at 0.26 for the first parameter and rises by 0.01 with each place in the block.
      case TYPE_WORLD: pb->SetValue(p.ID, 0, 0.25f + 0.01f * k); break;
      // Alternates between 2 and 3. The callers compare one block with another and not with these
      // numbers.
      case TYPE_INT: pb->SetValue(p.ID, 0, k % 2 ? 2 : 3); break;
      // The opposite of the default, since a boolean that was lost on the way would come back as
      // its default.
      case TYPE_BOOL: pb->SetValue(p.ID, 0, p.defInt ? 0 : 1); break;
      case TYPE_RGBA: pb->SetValue(p.ID, 0, Color(0.01f * k, 0.2f, 0.3f)); break;
      case TYPE_STRING:
      case TYPE_FILENAME: pb->SetValue(p.ID, 0, (std::string("/maps/") + std::to_string(k) + ".trsssmap").c_str()); break;
      // A new map for each slot: the clone test tells the original's maps from the copy's by their
      // pointers.
      case TYPE_TEXMAP: pb->SetValue(p.ID, 0, checker()); break;
      default: break;
    }
  }
}

// The block's values at time 0 as text, one parameter a line (maps by
// their file name).
std::string blockText(IParamBlock2* pb) {
  // Text and not a yes or no, so that a failed comparison prints the parameters that differ.
  std::string s;
  const ParamBlockDesc2& desc = *pb->GetDesc();
  for (int i = 0; i < desc.Count(); i++) {
    const ParamDef& p = desc.paramDef(i);
    // The ID starts the line, so a value that lands on another parameter changes two lines.
    s += std::to_string(p.ID) + " ";
    switch (int(p.type)) {
      case TYPE_FLOAT:
      // std::to_string writes six decimals; smaller differences do not show. The values of
      // setEveryValue differ by 0.01 and are well above that.
      case TYPE_WORLD: s += std::to_string(pb->GetFloat(p.ID, 0)); break;
      case TYPE_INT:
      case TYPE_BOOL: s += std::to_string(pb->GetInt(p.ID, 0)); break;
      case TYPE_RGBA: {
        const Color c = pb->GetColor(p.ID, 0);
        s += std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
        break;
      }
      case TYPE_STRING:
      // A null string is written as "(null)", which keeps it apart from an empty one and keeps a
      // null pointer out of the string append.
      case TYPE_FILENAME: s += pb->GetStr(p.ID, 0) ? pb->GetStr(p.ID, 0) : "(null)"; break;
      // A map counts only as present or absent here, because a loaded or cloned block holds other
      // map objects than its source.
      case TYPE_TEXMAP: s += pb->GetTexmap(p.ID, 0) ? "map" : "none"; break;
      default: break;
    }
    s += "\n";
  }
  return s;
}

TEST(TeskFastSSS2Host, ClonesAndSavedFilesKeepEveryValueAndSlot) {
  Material m;
  setEveryValue(m.pb());
  // Saved and loaded in process: every value, a map in every slot.
  std::string why;
  // An empty result means the save failed, and why then holds the reason.
  const std::vector<unsigned char> bytes = saveObjectBytes(m.mtl, why);
  ASSERT_FALSE(bytes.empty()) << why;
  ReferenceTarget* root = loadObjectBytes(bytes, "saved", library().registry(), why);
  ASSERT_NE(root, nullptr) << why;
  // Takes over the loaded object, so it is released at the end of the test. The null check comes
  // first because Material would replace a null by a new default material.
  Material loaded(static_cast<Mtl*>(root));
  EXPECT_EQ(blockText(loaded.pb()), blockText(m.pb()));
  RemapDir remap;
  Material copy(static_cast<Mtl*>(m.mtl->Clone(remap)));
  ASSERT_NE(copy.mtl, nullptr);
  // The copy needs a block of its own. If both shared one, the text comparison below would pass
  // whatever Clone did.
  ASSERT_NE(copy.pb(), m.pb());
  EXPECT_EQ(blockText(copy.pb()), blockText(m.pb()));
  // The clone is deep: each slot holds a map, and it is not the one the source holds.
  for (int i = 0; i < 11; i++) {
    EXPECT_NE(copy.mtl->GetSubTexmap(i), nullptr) << i;
    EXPECT_NE(copy.mtl->GetSubTexmap(i), m.mtl->GetSubTexmap(i)) << i;
  }
  // The field is read directly, without asking for Validity, to see the state Clone left: the copy
  // must not claim values already evaluated at time 0.
  EXPECT_FALSE(copy.own().valid.InInterval(0));
}

// The same round trip through hostprobe, where saving and loading run as two separate commands and
// nothing can survive in memory between them.
TEST(TeskFastSSS2Host, SavedMaterialsLoadEveryValueAndDamagedOnesNothing) {
  TempFolder dir;
  const std::string file = dir.file("m.thost");
  // Every kind of value and two slots; the dump of the loaded object is the
  // saved one's.
  const std::string sets =
      "-set IOR=1.7 -set sub_surface_color=0.1,0.2,0.3 -set single_scatter=3 -set prepass_mode=2 "
      "-set prepass_fileName=/maps/skin.trsssmap -set trace_reflections=false -set specular_subdivs=3 "
      "-set texmap_bump=TestChecker -set texmap_overall_color=TestChecker -set texmap_bump_multiplier=12.5 ";
  int status = 0;
  const std::string saved = probe("TeskFastSSS2 " + sets + "-save " + file + " -dump", status);
  ASSERT_EQ(status, 0) << saved;
  // Checks that the maps reached the dump at all; otherwise two dumps that both lack them would
  // compare as equal.
  EXPECT_NE(saved.find("TestChecker"), std::string::npos) << saved;
  const std::string loaded = probe("-load " + file + " -dump", status);
  ASSERT_EQ(status, 0) << loaded;
  // Compared from the word "block" onwards, so whatever each command prints before it does not
  // count.
  EXPECT_EQ(loaded.substr(loaded.find("block")), saved.substr(saved.find("block")));

  // Binary mode, so no newline translation changes the bytes that are cut and written back.
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Makes the three cuts real ones: half of more than 64 bytes is still longer than the 12 of the
  // first case.
  ASSERT_GT(bytes.size(), 64u);
  struct Case {
    const char* label;
    std::string data;
  } cases[] = {
      {"cut after the header", bytes.substr(0, 12)},
      {"cut in the middle", bytes.substr(0, bytes.size() / 2)},
      {"the last byte missing", bytes.substr(0, bytes.size() - 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The same file name in each case, overwritten each time; the message is searched for that
    // name below.
    const std::string broken = dir.write("broken.thost", c.data);
    const std::string out = probe("-load " + broken + " -dump", status);
    // A damaged file has to fail as a whole: a non-zero exit, a message naming the file, and no
    // dump of a half-read block.
    EXPECT_NE(status, 0) << out;
    EXPECT_NE(out.find("broken.thost"), std::string::npos) << out;
    EXPECT_EQ(out.find("block 0"), std::string::npos) << out;
  }
}

// Collects what EnumAuxFiles hands out in either of its two styles: plain records, or accessors
// that can be asked about the file. For the latter, entry i of declared, inputs and types belongs
// to the same asset.
struct Assets : IEnumAuxAssetsCallback {
  std::vector<MaxSDK::AssetManagement::AssetUser> recorded;
  std::vector<std::string> declared;
  std::vector<bool> inputs;
  std::vector<int> types;
  IParamBlock2* block = nullptr;  // when set: also asked with the mode turned to 2
  bool inputInMode2 = false;
  void RecordAsset(const MaxSDK::AssetManagement::AssetUser& a) override { recorded.push_back(a); }
  void DeclareAsset(MaxSDK::AssetManagement::IAssetAccessor& a) override {
    declared.push_back(a.GetAsset().GetFileName() + " | " + a.GetAssetDesc());
    inputs.push_back(a.IsInputAsset());
    types.push_back(int(a.GetAssetType()));
    // Without a block only the answers above are kept.
    if (!block) return;
    // The mode is changed while the accessor is alive. An accessor that had stored its answer when
    // it was made would still say "not an input"; this one has to read the block again.
    block->SetValue(fss2_prepass_mode, 0, 2);
    inputInMode2 = a.IsInputAsset();
    // Back to 1, the mode in which the asset was declared, so the rest of the enumeration and the
    // later record call see the material as the test set it.
    block->SetValue(fss2_prepass_mode, 0, 1);
  }
};

TEST(TeskFastSSS2Host, ThePrepassFileIsAnAssetOnlyInTheAutosaveMode) {
  struct Case {
    int mode;
    const char* file;
    size_t declared;
  } cases[] = {{0, "/maps/a.trsssmap", 0}, {1, "/maps/a.trsssmap", 1}, {1, "", 0}, {2, "/maps/a.trsssmap", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " '" + c.file + "'");
    Material m;
    m.pb()->SetValue(fss2_prepass_mode, 0, c.mode);
    m.pb()->SetValue(fss2_prepass_fileName, 0, c.file);
    Assets accessors;
    accessors.block = m.pb();
    m.mtl->EnumAuxFiles(accessors, FILE_ENUM_ACCESSOR_INTERFACE);
    // An assertion and not an expectation, because the checks below read element 0.
    ASSERT_EQ(accessors.declared.size(), c.declared);
    if (c.declared) {
      EXPECT_EQ(accessors.declared[0], std::string(c.file) + " | TeskFastSSS2 irradiance map");
      EXPECT_FALSE(accessors.inputs[0]);  // written in mode 1, not read
      EXPECT_TRUE(accessors.inputInMode2);
      EXPECT_EQ(accessors.types[0], 7);
    }
    Assets records;
    // Without the accessor flag the same file arrives through RecordAsset, and the same rule
    // holds: mode 1 and a name that is not empty.
    m.mtl->EnumAuxFiles(records, 0);
    EXPECT_EQ(records.recorded.size(), c.mode == 1 && *c.file ? 1u : 0u);
  }
}

// The dialog's lines for `script` (a file of actions) on a material set by `sets`.
std::string dialog(TempFolder& dir, const std::string& sets, const std::string& script, int& status) {
  // The script is written under one fixed name, so a second call in a test replaces the first
  // one's script, which has been run by then.
  return probe("TeskFastSSS2 " + sets + " -dialog -script " + dir.write("ui.script", script), status);
}

// Steps on by one character after each hit, so overlapping occurrences count too.
size_t count(const std::string& s, const std::string& part) {
  size_t n = 0;
  for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) n++;
  return n;
}

TEST(TeskFastSSS2Host, TheDialogsRolloutsLabelAndFileButton) {
  TempFolder dir;
  int status = 0;
  // The "save" line gives the answer for the file dialog and has to stand before the press that
  // opens it.
  const std::string out = dialog(dir, "-set prepass_mode=1 -set prepass_fileName=/maps/a.trsssmap",
                                 "save /maps/b.trsssmap\npress 1003\n", status);
  ASSERT_EQ(status, 0) << out;
  for (const char* title : {"rollout 0 \"General parameters\"", "rollout 1 \"Diffuse and sub-surface scattering layers\"",
                            "rollout 2 \"Specular layer\"", "rollout 3 \"Options\"", "rollout 4 \"Maps\""})
    EXPECT_NE(out.find(title), std::string::npos) << title << "\n" << out;
  // One for each of the five rollouts: they share a category.
  EXPECT_EQ(count(out, "category 4000"), 5u) << out;
  EXPECT_NE(out.find("5001 Static"), std::string::npos) << out;
  EXPECT_NE(out.find("\"scatter radius (in cm)........................................................\""),
            std::string::npos)
      << out;
  // Mode 1: a save dialog that asks before overwriting; the answer is the name.
  EXPECT_NE(out.find("save dialog filter \"TeskFastSSS2 illumination map (*.trsssmap)|*.trsssmap|All files (*.*)|*.*\" "
                     "extension \"trsssmap\" options 0x2 buffer 512 -> \"/maps/b.trsssmap\""),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("-> prepass_fileName"), std::string::npos) << out;

  // Mode 2: an open dialog; a 600-character name reaches it as its first 511.
  const std::string longName = "/" + std::string(599, 'n');
  // The name is 1 + 599 = 600 characters. The dialog's buffer holds 512, one of them the
  // terminator, which leaves 511.
  const std::string opened = dialog(dir, "-set prepass_mode=2 -set prepass_fileName=" + longName,
                                    "open /maps/c.trsssmap\npress 1003\nshow\n", status);
  ASSERT_EQ(status, 0) << opened;
  EXPECT_NE(opened.find("open dialog \"Choose TeskFastSSS2 illuminance map file\" filters | \"TeskFastSSS2 "
                        "illumination map (*.trsssmap)\" \"*.trsssmap\" | \"All files (*.*)\" \"*.*\" | shown 1 "
                        "options 0x0 buffer 512"),
            std::string::npos)
      << opened;
  // The quote directly after character 511 shows that the name ends there and was not passed on at
  // a greater length.
  EXPECT_NE(opened.find("initial \"" + longName.substr(0, 511) + "\""), std::string::npos) << opened;
  EXPECT_NE(opened.find("/maps/c.trsssmap"), std::string::npos) << opened;

  // Mode 0: the file name and its button are greyed, so a press does nothing.
  const std::string plain = dialog(dir, "-set prepass_mode=0", "press 1003\n", status);
  // hostprobe reports a press on a greyed control as a failure, so the non-zero status is the
  // expected result; the two searches below confirm that no dialog came up either.
  EXPECT_NE(status, 0) << plain;
  EXPECT_EQ(plain.find("save dialog"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("open dialog"), std::string::npos) << plain;
}

TEST(TeskFastSSS2Host, TheModeGreysTheFileControlsAtOnce) {
  TempFolder dir;
  int status = 0;
  // One dialog stays open through the script. The first listing comes from opening it in mode 2,
  // the others from the two "show" lines after modes 0 and 1.
  const std::string out =
      dialog(dir, "-set prepass_mode=2", "set prepass_mode=0\nshow\nset prepass_mode=1\nshow\n", status);
  ASSERT_EQ(status, 0) << out;
  // The three listings of the options rollout: enabled, greyed, enabled.
  std::vector<bool> greyed;
  // Takes the text from each "1003 Button" to the end of its line and looks for "disabled" there,
  // so the state of a neighbouring control is not read by mistake.
  for (size_t at = out.find("1003 Button"); at != std::string::npos; at = out.find("1003 Button", at + 1))
    greyed.push_back(out.substr(at, out.find('\n', at) - at).find("disabled") != std::string::npos);
  EXPECT_EQ(greyed, (std::vector<bool>{false, true, false})) << out;
}

// A dependent of the material that counts its change messages.
struct Watcher : ReferenceMaker {
  // Not owned; the test's Material releases the object.
  ReferenceTarget* target = nullptr;
  int changes = 0;
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int) override { return target; }
  void SetReference(int, RefTargetHandle t) override { target = t; }
  RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage message) override {
    // Other messages are answered but not counted, so the count is that of value changes.
    if (message == REFMSG_CHANGE) changes++;
    return REF_SUCCEED;
  }
};

TEST(TeskFastSSS2Host, AChangedParameterTellsTheDependentsOnceAndEmptiesTheValidity) {
  Material m;
  Watcher w;
  // ReplaceReference enters the watcher as a dependent of the material; setting target by hand
  // would bring it no messages.
  ASSERT_EQ(w.ReplaceReference(0, m.mtl), REF_SUCCEED);
  for (ParamID id : {fss2_IOR, fss2_prepass_mode, fss2_texmap_bump_multiplier}) {
    SCOPED_TRACE(id);
    // The turn before left the material without validity, so this also shows that Validity
    // evaluates it anew. Each parameter thus starts from a valid state.
    EXPECT_TRUE(m.mtl->Validity(0).InInterval(0));
    const int before = w.changes;
    // The mode is an integer parameter and is set with an int, the other two with a float.
    if (id == fss2_prepass_mode) m.pb()->SetValue(id, 0, 2);
    else m.pb()->SetValue(id, 0, 1.25f);
    // Exactly one more: none would leave the dependents with old values, two would make them work
    // twice.
    EXPECT_EQ(w.changes, before + 1);
    EXPECT_FALSE(m.own().valid.InInterval(0));
  }
  // With TRUE as the last argument the host could delete the material along with its last
  // reference, and m would then delete it again.
  w.ReplaceReference(0, nullptr, FALSE);  // the material stays the test's
}

TEST(TeskFastSSS2Host, APresetWritesItsRecord) {
  Material m;
  m.pb()->SetValue(fss2_preset, 0, 10);  // "Spectralon"
  const Color c = m.pb()->GetColor(fss2_overall_color, 0);
  EXPECT_EQ(c, Color(1.0f, 1.0f, 1.0f));
  // Writing the record's values must not reset the preset number that started it.
  EXPECT_EQ(m.pb()->GetInt(fss2_preset, 0), 10);
  // Asks only that the index has moved away from 1.3, not which value the record holds.
  EXPECT_NE(m.pb()->GetFloat(fss2_IOR, 0), 1.3f);
}

// A white furnace: without specular, single scattering and pre-pass
// lighting the material shows overall x sub-surface colour.
TEST(TeskFastSSS2Host, TheWhiteFurnaceShowsTheTargetColour) {
  TempFolder dir;
  int status = 0;
  // Specular, single scattering and the pre-pass lights are set to 0 so that nothing but the
  // diffuse layer adds to the picture; each of them would shift the mean away from the target.
  const std::string out =
      probe("TeskFastSSS2 -set specular_amount=0 -set single_scatter=0 -set front_lighting=0 -set back_lighting=0 "
            "-set sub_surface_color=0.8,0.5,0.2 -set overall_color=0.9,0.9,0.9 -eval 64x64 " +
                dir.file("furnace.exr"),
            status);
  ASSERT_EQ(status, 0) << out;
  const TUtils::Image img = TUtils::readImage(dir.file("furnace.exr"));
  ASSERT_EQ(img.width, 64);
  // Overall x sub-surface: 0.9 x 0.8 = 0.72, 0.9 x 0.5 = 0.45, 0.9 x 0.2 = 0.18.
  const float expected[3] = {0.72f, 0.45f, 0.18f};
  double sum[3] = {};
  int n = 0;
  // The mean of the middle 16 x 16 pixels (24 to 39), 256 in all, which evens out noise and stays
  // clear of the picture's edges.
  for (int y = 24; y < 40; y++)
    for (int x = 24; x < 40; x++, n++)
      for (int k = 0; k < 3; k++) sum[k] += img.pixel(x, y)[k];
  // The tolerance is 1% of each channel's own value, for red 0.0072, so the dark blue channel is
  // held as tightly as the bright red one.
  for (int k = 0; k < 3; k++) EXPECT_NEAR(sum[k] / n, expected[k], 0.01 * expected[k]) << k;
}

// A host scene whose system unit is `metres` long.
struct UnitScene : HostScene {
  double metres = 1;
  double GetSystemUnitMetres() override { return metres; }
};

// The factor is metres x 100 / scale: 0.01 x 100 / 0.5 = 2, and 0.0254 x 100 / 2 = 1.27.
TEST(TeskFastSSS2Host, TheUnitFactorIsTheMasterScaleInCentimetresOverTheScale) {
  struct Case {
    double metres;
    float scale, unit;
  } cases[] = {{1, 1, 100}, {0.01, 1, 1}, {0.01, 0.5f, 2}, {0.0254, 2, 1.27f}};
  Interface* before = GetCOREInterface();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.metres) + " m a unit, scale " + std::to_string(c.scale));
    UnitScene scene;
    scene.metres = c.metres;
    // The material asks the current interface for the unit, so the scene has to be in place before
    // Update runs.
    SetCOREInterface(&scene);
    Material m;
    m.pb()->SetValue(fss2_scale, 0, c.scale);
    m.pb()->SetValue(fss2_scatter_radius, 0, 3.0f);
    m.pb()->SetValue(fss2_scatter_color, 0, Color(1.0f, 0.5f, 0.25f));
    Interval valid = FOREVER;
    // Update carries the block's values into the material; unitFactor and the light map record are
    // read only after it.
    m.mtl->Update(0, valid);
    EXPECT_NEAR(m.own().unitFactor(), c.unit, 1e-5f * c.unit);
    // The scatter distance in scene units: colour x radius (cm) / U.
    const TUtils::Vector d = m.own().lightMapRecord().params.scatter_distance;
    // Red is 1 x 3 cm and blue 0.25 x 3 = 0.75 cm, each divided by the factor; at a factor of 2
    // that gives 1.5 and 0.375 scene units.
    EXPECT_NEAR(d.x, 3.0f / c.unit, 1e-5f * d.x);
    EXPECT_NEAR(d.z, 0.75f / c.unit, 1e-5f * d.z);
    // The scene ends with this turn of the loop, so the old interface goes back first. The checks
    // above are EXPECTs, which do not return, so this line is reached even when one fails.
    SetCOREInterface(before);
  }
}

TEST(TeskFastSSS2Host, AnIORof0IsTakenAs1AndSaidOnce) {
  TempFolder dir;
  int status = 0;
  const std::string out = probe("TeskFastSSS2 -set IOR=0 -eval 8x8 " + dir.file("ior.exr"), status);
  ASSERT_EQ(status, 0) << out;
  // The picture has 64 pixels, so a count of one shows that the warning is not repeated for each
  // sample.
  EXPECT_EQ(count(out, "TeskFastSSS2: IOR 0 is not above 0; 1 is used"), 1u) << out;
  const TUtils::Image img = TUtils::readImage(dir.file("ior.exr"));
  for (int y = 0; y < img.height; y++)
    for (int x = 0; x < img.width; x++) EXPECT_TRUE(std::isfinite(img.pixel(x, y)[0]));
}

TEST(TeskFastSSS2Host, OnlyTheRendererMayUseTheMaterialAndItsBrowserIconsAreThree) {
  ClassDesc* desc = library().registry().find("TeskFastSSS2")->desc;
  // The interface is looked up by this exact spelling; another one would not find it.
  FPInterface* published = desc->GetInterface("IMtlRender_Compability_MtlBase");
  ASSERT_NE(published, nullptr);
  EXPECT_EQ(published->GetID(), Interface_ID(0x5537445B, 0x70A97E02));
  int renderers = 0;
  for (ClassDesc* r : hostRenderers()) {
    SCOPED_TRACE(r->ClassName());
    // Holds in both directions: the one renderer with this class ID is accepted and any other is
    // refused.
    EXPECT_EQ(IMtlRender_Compatibility_MtlBase::IsCompatible(*desc, *r), r->ClassID() == Class_ID(0x73BAB286, 0x77F8FD0C));
    renderers++;
  }
  // At least two renderers were tried, so at least one refusal was among them.
  EXPECT_GE(renderers, 2);
  HIMAGELIST list = nullptr;
  int index[3] = {-1, -1, -1};
  // Fetched by identifier this time and cast to the class that has the icon method, which the
  // general interface type does not offer.
  auto* mixin = static_cast<IMtlRender_Compatibility_MtlBase*>(desc->GetInterface(mtlRenderCompatibilityInterfaceID()));
  ASSERT_TRUE(mixin->GetCustomMtlBrowserIcon(list, index[0], index[1], index[2]));
  EXPECT_EQ(ImageList_GetImageCount(list), 3);
  // The indices start at -1, so a 2 here was written by the call: the third icon is the last of
  // the three images.
  EXPECT_EQ(index[2], 2);
}

TEST(TeskFastSSS2Host, HostprobeListsBothClasses) {
  int status = 0;
  const std::string out = probe("-list", status);
  ASSERT_EQ(status, 0) << out;
  // Each class's line: its name, super class and identifiers.
  auto line = [&](const std::string& start) {
    // The line break before the name and the space after it tie the match to a whole name at the
    // start of a line, so a longer name with the same beginning is not taken.
    const size_t at = out.find("\n" + start + " ");
    // A class that is not listed gives an empty line, in which the searches below find nothing,
    // and the test fails with the full listing printed.
    return at == std::string::npos ? std::string() : out.substr(at + 1, out.find('\n', at + 1) - at - 1);
  };
  EXPECT_NE(line("TeskFastSSS2").find("material           (0x3f2c5faa, 0x750008bc)"), std::string::npos) << out;
  EXPECT_NE(line("TeskSSS2").find("render element     (0x627e5ae7, 0x6cc059e7)"), std::string::npos) << out;
}

}  // namespace
