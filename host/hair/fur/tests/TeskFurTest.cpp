// The fur object through the host's loader: its class and blocks
// (hostprobe -list and -dump against the stored listing), its references,
// sub-animatables and interfaces, the FurParams record at two times, and
// save, load and clone of every block and reference, with cut files refused.
#include "host/hair/fur/tests/TeskFurFixture.h"
#include "platform/host/HostObjectFile.h"
#include "platform/host/HostProbe.h"
#include "platform/host/sdk/RemapDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// A file that can't be opened gives an empty string, not an error, so a missing stored listing
// shows up as a mismatch in the comparison that uses it.
std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The tests compare fur objects through this text, so two objects count as equal when they dump
// alike; a value the dump leaves out would need a check of its own.
std::string dumped(ReferenceTarget* obj) {
  std::ostringstream out;
  dumpHostObject(obj, out);
  return out.str();
}

// The test host library's classes beside the fur's (a saved fur holds its maps).
const HostClassRegistry& withTestMaps() {
  // The static's initialiser runs once per process, so the library is loaded a single time however
  // many tests and maps ask for it.
  static const bool loaded = [] {
    std::ostringstream log;
    const bool ok = furLibrary().loadLibrary(std::string(TESK_HOST_TEST_PLUGIN_DIR) + "/hosttest2011.so", log);
    EXPECT_TRUE(ok) << log.str();
    return ok;
  }();
  (void)loaded;
  // The same registry as the fur's, now with the test classes added: loading a saved fur has to
  // find both TeskFur and the maps it holds in one place.
  return furLibrary().registry();
}

// Each call makes a new map, or null when the class isn't registered; callers have to check that a
// map really arrived.
Texmap* newChecker() {
  const HostClass* c = withTestMaps().find("TestChecker");
  return c ? static_cast<Texmap*>(c->desc->Create(FALSE)) : nullptr;
}

}  // namespace

TEST(TeskFur, ListsItsClassAndDumpsItsBlocksAsStored) {
  int status = 0;
  const std::string list = hostprobe("-list", status);
  ASSERT_EQ(status, 0) << list;
  // Matched to the exact column spacing, but searched for within the listing, so other classes may
  // be listed around it.
  EXPECT_NE(list.find("TeskFur                  geometric object   (0x527763c6, 0x26b35193)  category \"Tesk\" "
                      "internal \"TeskFur\" public"),
            std::string::npos)
      << list;
  const std::string dump = hostprobe("TeskFur -ranges", status);
  ASSERT_EQ(status, 0) << dump;
  // The whole output is compared, so any change to what the dump prints for the fur's blocks needs
  // the stored TeskFur.dump changed with it.
  EXPECT_EQ(dump, fileText(furData("TeskFur.dump")));
}

TEST(TeskFur, AnswersItsBlocksSubsAndRenderSide) {
  Fur f;
  ASSERT_TRUE(f.fur && f.params() && f.maps() && f.display());
  TeskFur* fur = f.fur;
  EXPECT_EQ(fur->SuperClassID(), GEOMOBJECT_CLASS_ID);
  EXPECT_EQ(fur->ClassID(), Class_ID(0x527763c6, 0x26b35193));
  EXPECT_STREQ(fur->GetObjectName(), "Object");
  CStr name;
  fur->InitNodeName(name);
  EXPECT_STREQ(name.data(), "TeskFur");
  ASSERT_EQ(fur->NumRefs(), 3);
  const char* titles[] = {"Parameters", "Maps", "Viewport display"};
  IParamBlock2* blocks[] = {f.params(), f.maps(), f.display()};
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(titles[i]);
    EXPECT_EQ(fur->GetReference(i), blocks[i]);
    EXPECT_EQ(fur->SubAnim(i), blocks[i]);
    EXPECT_EQ(fur->GetParamBlock(i), blocks[i]);
    // Block IDs run 0, 1, 2 in the order of the references, so one index serves for reference,
    // sub-animatable and block ID alike.
    EXPECT_EQ(fur->GetParamBlockByID(BlockID(i)), blocks[i]);
    EXPECT_EQ(blocks[i]->ID(), BlockID(i));
    EXPECT_STREQ(fur->SubAnimName(i).data(), titles[i]);
  }
  EXPECT_EQ(fur->GetReference(3), nullptr);
  EXPECT_STREQ(fur->SubAnimName(3).data(), "");
  EXPECT_EQ(fur->GetParamBlockByID(BlockID(7)), nullptr);
  // A target of another kind does not take a block's place.
  HeldMap* map = new HeldMap;
  // The refused map stays the test's own, which is why it is deleted here after the check that the
  // parameter block still sits at 0.
  fur->SetReference(0, map);
  EXPECT_EQ(fur->GetReference(0), f.params());
  map->DeleteThis();

  void* render = fur->GetInterface(ULONG(0x20122002));
  // The interface comes back as a bare void pointer, so it must equal the address of the
  // TRenderObject base, which can differ from the address of the fur itself.
  EXPECT_EQ(render, static_cast<TUtils::TRenderObject*>(fur));
  EXPECT_EQ(fur->GetInterface(ULONG(0x1234)), nullptr);
  // Without a core (no motion blur) a node renders through the static instance.
  TUtils::TRenderInstance* instance = fur->newRenderInstance(nullptr, nullptr, 0);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->motion, 0);
  EXPECT_EQ(instance->object, static_cast<TUtils::TRenderObject*>(fur));
  // Handed back to the fur that made it, not deleted directly.
  fur->deleteRenderInstance(instance);
  EXPECT_EQ(fur->Eval(0).obj, fur);
  EXPECT_EQ(fur->GetCreateMouseCallBack(), nullptr);

  ClassDesc* desc = furLibrary().registry().find("TeskFur")->desc;
  EXPECT_EQ(desc->InitialRollupPageState(), DWORD(0x7FFFFFFF));
  EXPECT_STREQ(desc->Category(), "Tesk");
  EXPECT_EQ(desc->HasClassParams(), FALSE);
}

// The record at two times of keyed parameters; a map whose switch is off is
// null though assigned; `materialID` counts from 1, the record from 0.
TEST(TeskFur, FurParamsFollowTheBlocksAtTheirTime) {
  Fur f;
  ASSERT_TRUE(f.fur);
  IParamBlock2* p = f.params();
  // Two keys, at 0 and 160, make the middle case a test of interpolation: at 80 thickness is 0.4 +
  // (0.8 - 0.4) * 80 / 160 = 0.6, and gravity and length likewise reach -4 and 20.
  p->SetValue(fp_thickness, 0, 0.4f);
  p->SetValue(fp_thickness, 160, 0.8f);
  p->SetValue(fp_gravity, 0, -2.0f);
  p->SetValue(fp_gravity, 160, -6.0f);
  p->SetValue(fp_length, 0, 10.0f);
  p->SetValue(fp_length, 160, 30.0f);
  p->SetValue(fp_materialID, 0, 1);
  p->SetValue(fp_lod_on, 0, 1);
  HeldMap* lengthMap = new HeldMap;
  HeldMap* densityMap = new HeldMap;
  f.maps()->SetValue(fp_map_length, 0, lengthMap);
  f.maps()->SetValue(fp_map_density, 0, densityMap);
  // Only the density switch is turned off; the length map's is left alone, so finding that map in
  // the record also shows its switch starts on.
  f.maps()->SetValue(fp_map_density_on, 0, 0);
  f.maps()->SetValue(fp_map_base_chan, 0, 2);
  const float areas[2] = {0.5f, 1.5f};
  f.fur->referenceFaceCount = 2;
  f.fur->referenceAreas.reset(new float[2]{areas[0], areas[1]});

  struct Case {
    TimeValue t;
    float thickness, gravity, length;
  } cases[] = {{0, 0.4f, -2.0f, 10.0f}, {80, 0.6f, -4.0f, 20.0f}, {160, 0.8f, -6.0f, 30.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    // A fresh record for each time, so no value left from the previous case can satisfy a check.
    FurParams r;
    f.fur->readFurParams(r, c.t);
    EXPECT_FLOAT_EQ(r.thickness, c.thickness);
    EXPECT_FLOAT_EQ(r.gravity[0], 0);
    EXPECT_FLOAT_EQ(r.gravity[1], 0);
    // The single gravity parameter lands in the z component; x and y stay 0.
    EXPECT_FLOAT_EQ(r.gravity[2], c.gravity);
    EXPECT_FLOAT_EQ(r.length, c.length);
    // Apart from lodOn, the values from here to flatNormals were not set above, so these are the
    // blocks' defaults.
    EXPECT_EQ(r.numKnots, 8);
    EXPECT_EQ(r.lodOn, 1);
    EXPECT_FLOAT_EQ(r.bend, 1.0f);
    EXPECT_FLOAT_EQ(r.lodStartDistance, 1000.0f);
    EXPECT_EQ(r.distribution, int(furPerArea));
    EXPECT_EQ(r.perFace, 1);
    EXPECT_FLOAT_EQ(r.perArea, 0.2f);
    EXPECT_FLOAT_EQ(r.directionVar, 0.2f);
    EXPECT_EQ(r.flatNormals, 1);
    EXPECT_EQ(r.materialIndex, 0);
    EXPECT_EQ(r.referenceFaceCount, 2);
    // The record points at the fur's own array and doesn't copy it, so it is usable only while the
    // fur keeps that array.
    EXPECT_EQ(r.referenceAreas, f.fur->referenceAreas.get());
    EXPECT_EQ(r.lengthMap, lengthMap);
    EXPECT_EQ(r.densityMap, nullptr);
    EXPECT_EQ(r.directionMap, nullptr);
    EXPECT_EQ(r.baseMapChannel, 2);
  }
  p->SetValue(fp_materialID, 0, 5);
  // Switching on brings back the map assigned earlier without assigning it again: the switch hides
  // a map and doesn't clear it.
  f.maps()->SetValue(fp_map_density_on, 0, 1);
  f.maps()->SetValue(fp_map_length_on, 0, 0);
  FurParams r;
  f.fur->readFurParams(r, 0);
  EXPECT_EQ(r.materialIndex, 4);
  EXPECT_EQ(r.densityMap, densityMap);
  EXPECT_EQ(r.lengthMap, nullptr);
}

// Save and load, and clone, keep every block and reference; a file cut
// anywhere is refused with one message naming it.
TEST(TeskFur, SaveLoadAndCloneKeepEveryBlock) {
  Fur f;
  ASSERT_TRUE(f.fur);
  IParamBlock2* p = f.params();
  // Values are changed in all three blocks, some clearly off their defaults (12 knots against 8,
  // per face against per area), so a block that came back fresh would dump differently.
  p->SetValue(fp_numKnots, 0, 12);
  p->SetValue(fp_thickness, 0, 0.5f);
  p->SetValue(fp_thickness, 160, 0.7f);
  p->SetValue(fp_distribution, 0, int(furPerFace));
  p->SetValue(fp_placement, 0, int(furByMaterialID));
  p->SetValue(fp_materialID, 0, 4);
  p->SetValue(fp_referenceFrame, 0, 320);
  f.maps()->SetValue(fp_map_bend_on, 0, 0);
  f.maps()->SetValue(fp_map_base_chan, 0, 3);
  for (ParamID map : {fp_map_length, fp_map_thickness, fp_map_initialDirection}) f.maps()->SetValue(map, 0, newChecker());
  // Without this a null from newChecker would go unnoticed, since furs without maps would also
  // dump alike.
  ASSERT_NE(f.maps()->GetTexmap(fp_map_thickness, 0), nullptr);
  f.display()->SetValue(fp_viewport_maxHairs, 0, 250);
  f.display()->SetValue(fp_iconText_on, 0, 0);
  const std::string before = dumped(f.fur);

  std::string why;
  const std::vector<unsigned char> bytes = saveObjectBytes(f.fur, why);
  ASSERT_FALSE(bytes.empty()) << why;
  ReferenceTarget* loaded = loadObjectBytes(bytes, "fur.thost", withTestMaps(), why);
  ASSERT_NE(loaded, nullptr) << why;
  EXPECT_EQ(dumped(loaded), before);
  // Makes sure the dump names the maps at all; otherwise equal dumps would say nothing about them.
  EXPECT_NE(before.find("TestChecker"), std::string::npos) << before;
  auto* back = static_cast<TeskFur*>(static_cast<Object*>(loaded));
  EXPECT_EQ(back->GetParamBlock(2)->GetInt(fp_viewport_maxHairs, 0), 250);
  loaded->DeleteMe();

  RemapDir remap;
  ReferenceTarget* clone = remap.CloneRef(f.fur);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(dumped(clone), before);
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    ASSERT_NE(clone->GetReference(i), nullptr);
    // Equal text alone would also pass if the clone shared the original's blocks, and then an edit
    // to one fur would change the other.
    EXPECT_NE(clone->GetReference(i), f.fur->GetReference(i));
  }
  clone->DeleteMe();

  // One byte short, half, and two cuts near the start; the fixed sizes rely on the saved fur being
  // at least 40 bytes long.
  for (size_t cut : {bytes.size() - 1, bytes.size() / 2, size_t(40), size_t(12)}) {
    SCOPED_TRACE(cut);
    std::vector<unsigned char> cutBytes(bytes.begin(), bytes.begin() + long(cut));
    std::string message;
    ReferenceTarget* none = loadObjectBytes(cutBytes, "cut.thost", withTestMaps(), message);
    EXPECT_EQ(none, nullptr);
    // The check above doesn't end the test, so an object loaded by mistake is released here and
    // the remaining cuts still run.
    if (none) none->DeleteMe();
    EXPECT_NE(message.find("cut.thost"), std::string::npos) << message;
  }
}
