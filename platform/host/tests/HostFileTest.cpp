// Saving, loading and cloning objects of the test library: every parameter
// type, keys and references come back; the post-load callback runs once per
// object; damaged files load nothing and say why. The host's own
// photometric light saves and loads without a library offering it.
#include "platform/host/HostObjectFile.h"
#include "platform/host/ChunkFile.h"
#include "platform/host/HostProbe.h"
#include "platform/host/sdk/LightscapeLight.h"
#include "platform/host/sdk/RemapDir.h"
#include "platform/host/testplugins/hosttest/TestChecker.h"
#include "platform/host/testplugins/hosttest/TestMtl.h"
#include "platform/host/tests/HostTestSupport.h"

#include <cstring>

namespace {

// The tests compare objects through this text, so one string comparison covers every value the
// dump prints. Object identity, counters and owners are checked apart from it.
std::string dump(ReferenceTarget* obj) {
  std::ostringstream out;
  dumpHostObject(obj, out);
  return out.str();
}

// A material with every parameter changed, an animated value, a map in two
// of its slots (one object, twice) and a sub-material; the map has every
// type of value set.
ReferenceTarget* richMaterial() {
  ReferenceTarget* mtl = makeHostObject("TestMtl");
  ReferenceTarget* map = makeHostObject("TestChecker");
  ReferenceTarget* base = makeHostObject("TestMtl");
  IParamBlock2* m = map->GetParamBlock(0);
  // Two keys, so that the value between them can be tested after a load or a clone: 2 at time 0
  // and 6 at time 80 give 2 + 4 * 40/80 = 4 at time 40.
  m->SetValue(checker_size, 0, 2.0f);
  m->SetValue(checker_size, 80, 6.0f);
  m->SetValue(checker_repeat, 0, 12);
  m->SetValue(checker_invert, 0, 1);
  m->SetValue(checker_color1, 0, Color(0.25f, 0.5f, 0.75f));
  m->SetValue(checker_color2, 0, AColor(0.1f, 0.2f, 0.3f, 0.4f));
  m->SetValue(checker_offset, 0, Point3(1, -2, 3));
  m->SetValue(checker_label, 0, "saved");
  m->SetValue(checker_image, 0, "/maps/a b.png");
  m->SetValue(checker_old_bitmap, 0, "old.bmp");
  // The count has to grow before the last element, index 4, can be set. Saving must therefore keep
  // the array's length as well as its values.
  m->SetCount(checker_weights, 5);
  m->SetValue(checker_weights, 0, 0.75f, 4);
  // This counter is set on the object's state, not through the parameter block. The map gets 7 and
  // the material 3, so counters swapped between the two objects would show.
  hostState(map)->savedCounter = 7;
  IParamBlock2* b = mtl->GetParamBlock(0);
  b->SetValue(mtl_diffuse, 0, Color(0.5f, 0.25f, 0.125f));
  b->SetValue(mtl_diffuse_map, 0, static_cast<Texmap*>(map));
  // Element 1 is set and element 0 left alone, so the array holds an unset slot beside the shared
  // map.
  b->SetValue(mtl_maps, 0, static_cast<Texmap*>(map), 1);
  b->SetValue(mtl_base, 0, static_cast<Mtl*>(base));
  b->SetValue(mtl_glossiness, 10, 0.5f);
  b->SetValue(mtl_glossiness, 20, 0.75f);
  static_cast<MtlBase*>(static_cast<Mtl*>(static_cast<ReferenceTarget*>(mtl)))->SetName("rich");
  hostState(mtl)->savedCounter = 3;
  return mtl;
}

// The cast down to Mtl has no run-time check, so the caller must pass a material. The result then
// converts to its MtlBase part, where the name is read.
MtlBase* asMtl(ReferenceTarget* t) { return static_cast<Mtl*>(t); }

TEST(HostFile, SaveLoadAndCloneRoundTripEveryTypeAndTheReferences) {
  HostObject source(richMaterial());
  // Taken before saving and cloning, so the clone below would no longer match it if saving had
  // changed the source.
  std::string expected = dump(source.obj);
  // Guards the comparisons below: two empty or cut-short dumps would be equal too. "saved" is the
  // label of the map, so finding it shows that the dump reaches nested objects.
  ASSERT_NE(expected.find("\"saved\""), std::string::npos) << expected;

  std::string why;
  // An empty result means the save failed, and `why` then holds the reason.
  std::vector<unsigned char> bytes = saveObjectBytes(source.obj, why);
  ASSERT_FALSE(bytes.empty()) << why;
  HostObject loaded(loadObjectBytes(bytes, "rich.thost", testHostLibrary().registry(), why));
  ASSERT_NE(loaded.obj, nullptr) << why;

  RemapDir remap;
  HostObject clone(remap.CloneRef(source.obj));
  ASSERT_NE(clone.obj, nullptr);

  // Both copies go through the same checks, since a file round trip and a clone must give equal
  // results.
  for (auto [label, obj] : {std::pair<const char*, ReferenceTarget*>{"loaded", loaded.obj}, {"clone", clone.obj}}) {
    SCOPED_TRACE(label);
    EXPECT_EQ(dump(obj), expected);
    IParamBlock2* b = obj->GetParamBlock(0);
    Texmap* map = b->GetTexmap(mtl_diffuse_map);
    ASSERT_NE(map, nullptr);
    // The copy needs a map of its own. A slot still pointing at the source's map would give the
    // same dump and pass the text comparison.
    EXPECT_NE(map, source.block()->GetTexmap(mtl_diffuse_map));
    EXPECT_EQ(b->GetTexmap(mtl_maps, 0, 1), map);  // still one object in two slots
    EXPECT_STREQ(asMtl(obj)->GetName(), "rich");
    EXPECT_EQ(hostState(obj)->savedCounter, 3);
    EXPECT_EQ(hostState(map)->savedCounter, 7);
    // Time 40 lies halfway between the keys at 0 and 80, so 4 comes back only if both keys
    // survived and the value is still interpolated.
    EXPECT_FLOAT_EQ(map->GetParamBlock(0)->GetFloat(checker_size, 40), 4.0f);
    EXPECT_EQ(b->GetOwner(), obj);
  }
  // The post-load callback ran once for each loaded object, never for clones.
  EXPECT_EQ(hostState(loaded.obj)->postLoadRuns, 1);
  // The map sits in two slots, so a callback run per reference instead of per object would give 2
  // here.
  EXPECT_EQ(hostState(loaded.block()->GetTexmap(mtl_diffuse_map))->postLoadRuns, 1);
  EXPECT_EQ(hostState(loaded.block()->GetMtl(mtl_base))->postLoadRuns, 1);
  EXPECT_EQ(hostState(clone.obj)->postLoadRuns, 0);
}

// Bytes of a saved object, to damage.
std::vector<unsigned char> savedChecker() {
  // The reason for a failed save is dropped here. The caller notices the failure by the size of
  // the returned bytes.
  HostObject checker("TestChecker");
  checker.block()->SetValue(checker_label, 0, "damaged");
  std::string why;
  return saveObjectBytes(checker.obj, why);
}

// Overwrites four bytes in place and leaves the file's length alone. There is no range check: `at
// + 4` must not pass the end of `b`.
void put32(std::vector<unsigned char>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

// The offset of chunk `id` in the first object of a saved file (the object
// chunk itself for 0x0200), walking the file's layout.
size_t chunkAt(const std::vector<unsigned char>& b, uint16_t id) {
  // A chunk starts with a two-byte id, low byte first, and a four-byte length. The length leaves
  // out these 6 header bytes, so the next chunk begins at `at + 6 + length(at)`.
  auto length = [&](size_t at) {
    uint32_t n;
    std::memcpy(&n, &b[at + 2], 4);
    return size_t(n);
  };
  // Skips the 12-byte file header and the whole first chunk, whose data is the object count; the
  // first object's chunk follows it.
  size_t object = 12 + 6 + length(12);
  if (id == 0x0200) return object;
  // Steps through the chunks inside the object's own data and stops at its end, so a chunk of a
  // later object is not found by mistake.
  for (size_t at = object + 6; at < object + 6 + length(object); at += 6 + length(at))
    if (b[at] == (id & 0xFF) && b[at + 1] == (id >> 8)) return at;
  // Zero means not found. It can't be a real offset, because the first chunk starts at byte 12.
  return 0;
}

TEST(HostFile, DamagedFilesLoadNothingAndSayWhy) {
  const std::vector<unsigned char> good = savedChecker();
  // Also catches a failed save, which gives no bytes, before the cases below write into copies of
  // them.
  ASSERT_GT(good.size(), 40u);
  std::string why;
  {
    // The undamaged bytes must load, otherwise the refusals below would prove nothing about the
    // damage.
    HostObject ok(loadObjectBytes(good, "good.thost", testHostLibrary().registry(), why));
    ASSERT_NE(ok.obj, nullptr) << why;
  }
  struct Case {
    const char* label;
    std::vector<unsigned char> bytes;
    const char* says;
  };
  std::vector<Case> cases;
  // Each case changes its own copy of the good bytes, so the damages don't add up and a message
  // belongs to one change.
  auto damaged = [&](const char* label, const char* says, auto change) {
    std::vector<unsigned char> b = good;
    change(b);
    cases.push_back({label, b, says});
  };
  damaged("not a host file", "not a host object file", [](auto& b) { b[0] = 'X'; });
  damaged("object count beyond the file", "claims 1000000 objects", [](auto& b) { put32(b, 12 + 6, 1000000); });
  // The good file holds 2 objects, so a count of 3 is small enough to look plausible and must be
  // caught when the objects run out.
  damaged("a count above the objects saved", "holds 2 of the 3 objects", [](auto& b) { put32(b, 12 + 6, 3); });
  // Offset 2 of a chunk is its length field; the new value reaches far beyond the file.
  damaged("chunk longer than the file", "claims", [](auto& b) { put32(b, chunkAt(b, 0x0200) + 2, 0x7FFFFFF0); });
  damaged("unknown class", "unknown class", [&](auto& b) { put32(b, chunkAt(b, 0x0201) + 6 + 4, 0x12345678); });
  damaged("reference to a missing object", "references object 9", [&](auto& b) {
    // The data of this chunk starts with the number of references, followed by the object numbers.
    // The first number is therefore at 6 (chunk header) + 4 (count).
    size_t refs = chunkAt(b, 0x0203);
    put32(b, refs + 6 + 4, 9);
  });
  damaged("reference to the root", "names the file's first object", [&](auto& b) {
    size_t refs = chunkAt(b, 0x0203);
    // Objects are numbered from 0, so 0 is the root itself, and an object that refers to it would
    // close a loop.
    put32(b, refs + 6 + 4, 0);
  });
  // Changes the count instead of an object number: 2 references where the class has room for 1.
  damaged("more references than the class takes", "its class takes 1", [&](auto& b) { put32(b, chunkAt(b, 0x0203) + 6, 2); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    why.clear();
    // Held as a plain pointer because null is the expected result. An object loaded against
    // expectation is deleted below, and the remaining cases still run.
    ReferenceTarget* obj = loadObjectBytes(c.bytes, "bad.thost", testHostLibrary().registry(), why);
    EXPECT_EQ(obj, nullptr);
    if (obj) obj->DeleteMe();
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // message begins with the file's name.
    EXPECT_EQ(why.rfind("bad.thost: ", 0), 0u) << why;
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
  }
  // Every truncation of the file is refused, none reads past the end.
  for (size_t n = 0; n < good.size(); n++) {
    // Covers each length from 0, the empty file, to one byte short of the whole.
    std::vector<unsigned char> cut(good.begin(), good.begin() + long(n));
    why.clear();
    ReferenceTarget* obj = loadObjectBytes(cut, "cut.thost", testHostLibrary().registry(), why);
    EXPECT_EQ(obj, nullptr) << n;
    if (obj) obj->DeleteMe();
    ASSERT_EQ(why.rfind("cut.thost: ", 0), 0u) << n << ": " << why;
  }
}

// The host's photometric light: saved and loaded back (its class is the
// host's, no library's), a settings chunk of another size refused, and a
// library class that claims its identifiers refused.
TEST(HostFile, TheHostsPhotometricLightRoundTripsAndIsNoLibrarysToClaim) {
  auto* light = new LightscapeLight;
  light->SetWebFile(MaxSDK::AssetManagement::assetOf("C:\\lights\\w.ies", MaxSDK::AssetManagement::kPhotometricAsset));
  light->SetIntensity(0, 123);
  light->SetWebRotateY(7);
  light->SetTDist(0, -50);
  light->SetRGBFilter(0, Point3(1, 0.5f, 0));
  std::string why;
  const std::vector<unsigned char> bytes = saveObjectBytes(light, why);
  // The original is gone before the load, so the checks below can't be reading it.
  light->DeleteMe();
  ASSERT_FALSE(bytes.empty()) << why;
  HostObject back(loadObjectBytes(bytes, "light.thost", testHostLibrary().registry(), why));
  ASSERT_NE(back.obj, nullptr) << why;
  // Must hold before the casts below, which don't check the object's type themselves.
  ASSERT_EQ(back.obj->ClassID(), lightscapeLightClassID());
  auto* loaded = static_cast<LightscapeLight*>(static_cast<GenLight*>(back.obj));
  EXPECT_EQ(loaded->GetWebFile().GetFileName(), "C:\\lights\\w.ies");
  EXPECT_EQ(loaded->GetWebFile().GetType(), MaxSDK::AssetManagement::kPhotometricAsset);
  EXPECT_EQ(loaded->settings().intensity, 123);
  EXPECT_EQ(loaded->GetWebRotateY(), 7);
  EXPECT_EQ(loaded->settings().targetDistance, -50);
  EXPECT_EQ(loaded->settings().filter[1], 0.5f);
  EXPECT_TRUE(loaded->calls.empty());

  ChunkWriter shortChunk;
  shortChunk.BeginChunk(0x100);
  // Eight bytes of data, a size that doesn't match the light's settings.
  const uint32_t two[2] = {1, 2};
  ULONG n = 0;
  shortChunk.Write(two, sizeof two, &n);
  shortChunk.EndChunk();
  ChunkReader in(shortChunk.fileBytes(), "short.thost");
  // Asserted first, so that the IO_ERROR below comes from the chunk and not from a bad file
  // header.
  ASSERT_TRUE(in.checkHeader());
  LightscapeLight fresh;
  EXPECT_EQ(fresh.Load(&in), IO_ERROR);

  // Shares just the two identifiers with the host's light. Its name differs, so a refusal must
  // rest on the identifiers.
  struct Claimer : ClassDesc {
    int IsPublic() override { return TRUE; }
    Animatable* Create(BOOL) override { return nullptr; }
    const MCHAR* ClassName() override { return "NotPhotometric"; }
    SClass_ID SuperClassID() override { return LIGHT_CLASS_ID; }
    Class_ID ClassID() override { return lightscapeLightClassID(); }
    const MCHAR* Category() override { return ""; }
  } claimer;
  // Nothing was added to this registry before, so the refusal shows that the host's own class
  // counts without being registered by a library.
  HostClassRegistry classes;
  EXPECT_FALSE(classes.add(&claimer, "claimer.so", why));
  EXPECT_NE(why.find("\"LightscapeLight\" of (host)"), std::string::npos) << why;
}

}  // namespace
