// The SSS2 pre-pass map owner with the core's stored map: registering or
// sharing by prepass_id, the per-frame file written in the autosave mode and
// read back in the from-file mode into the same tree, and the messages of a
// file that cannot be read or written.
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/testing/TempFolder.h"
#include "shading/sss/SSSLightMap.h"
#include "shading/sss/SSSPrepassID.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

using namespace TUtils;

namespace {

struct ConstantSampler : IrradianceSampler {
  // Colour and packed bytes are fixed and set separately, neither computed from the other, so the
  // samples of a map all hold the same light and differ by where they lie.
  Color estimate(Color& result, TeskContext&, IrradianceSampleRecord& record) override {
    result = Color(0.5f, 0.25f, 0.125f);
    record.rgbe[0] = 64, record.rgbe[1] = 32, record.rgbe[2] = 16, record.rgbe[3] = 128;
    return result;
  }
};

// A frame: the renderer with a recording log at frame `number`.
struct Frame {
  explicit Frame(int number) {
    renderer.getSequenceData().progress = &log;
    renderer.getFrameData().frameNumber = number;
  }
  // Declared before the renderer, which keeps a pointer to it: members are destroyed in reverse
  // order, so the log outlives the renderer.
  RecordingProgress log;
  TeskRenderer renderer;
};

// One frame of the owner: its map made, a pre-pass of three samples, done.
int runFrame(SSSLightMap& owner, Frame& f, bool prepass) {
  // The frame must be known before the map is made, since the from-file mode reads its file inside
  // newIrradianceMap and the file's name carries the frame number.
  owner.frame = &f.renderer;
  auto* map = static_cast<DefaultIrradianceMap*>(owner.newIrradianceMap());
  if (prepass) {
    map->beginPrepass();
    ConstantSampler s;
    // Three points at x = 0, 1 and 2, each with a fresh context and its own pixel column; this is
    // the 3 that the autosave test expects back from the file.
    for (int i = 0; i < 3; i++) {
      TeskContext rc;
      rc.rayresult.wpoint = Vector(float(i), 0, 0);
      rc.imageX = i;
      map->interpolate(rc, s, 0, Color(1.0f));
    }
  }
  // Done comes before delete, as it still needs the samples to write the file and build the tree.
  // The tree stays with the owner, and the tests read it after the map is gone.
  const int r = owner.irradianceMapDone(map);
  owner.deleteIrradianceMap(map);
  return r;
}

TEST(SSSLightMapTest, AutosaveWritesTheFramesFileThatFromFileReadsBack) {
  TempFolder dir;
  SSSLightMap writer, reader;
  writer.file_name = dir.file("a.trsssmap").c_str();
  writer.prepass_mode = prepassAutosave;
  Frame twelve(12);
  EXPECT_EQ(runFrame(writer, twelve, true), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.file("a0012.trsssmap")));
  ASSERT_NE(writer.illumination.getRoot(), nullptr);
  reader.file_name = writer.file_name;
  reader.prepass_mode = prepassFromFile;
  reader.frame = &twelve.renderer;
  // Made by hand instead of with runFrame, so that the map can be looked at before it is deleted.
  // irradianceMapDone is not called on the reader, so its tree can only come from the load.
  auto* map = static_cast<DefaultIrradianceMap*>(reader.newIrradianceMap());
  EXPECT_EQ(map->enumerate(nullptr), 3);
  EXPECT_EQ(map->params.fromFile, 1) << "the pre-pass traces nothing for it";
  const IlluminationNode *a = writer.illumination.getRoot(), *b = reader.illumination.getRoot();
  ASSERT_NE(b, nullptr) << "the tree is built at load time";
  // The bytes are compared, so the reloaded sums must match bit for bit, with no tolerance.
  EXPECT_EQ(std::memcmp(&a->irradiance, &b->irradiance, sizeof a->irradiance), 0);
  EXPECT_EQ(std::memcmp(&a->weightedPosition, &b->weightedPosition, sizeof a->weightedPosition), 0);
  EXPECT_EQ(a->count, b->count);
  reader.deleteIrradianceMap(map);
  EXPECT_TRUE(twelve.log.entries().empty());
}

TEST(SSSLightMapTest, FilesThatCannotBeReadOrWritten) {
  TempFolder dir;
  struct Case {
    const char* label;
    int mode;
    std::string name;
    const char* says;
    // What irradianceMapDone returns: a failed read still gives 0 and leaves an empty tree, a
    // failed write gives 1.
    int result;
  } cases[] = {
      {"a missing file", prepassFromFile, dir.file("missing.trsssmap"), "Unable to read SSS irradiance map file", 0},
      {"an empty name", prepassFromFile, "", "Unable to read SSS irradiance map file \"0003\"", 0},
      {"an unwritable folder", prepassAutosave, dir.file("no/such/folder/a.trsssmap"),
       "Unable to write SSS irradiance map to file", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SSSLightMap owner;
    owner.file_name = c.name.c_str();
    owner.prepass_mode = c.mode;
    // A new frame and log for each case, so that a message of an earlier case cannot satisfy a
    // later one.
    Frame f(3);
    EXPECT_EQ(runFrame(owner, f, c.mode == prepassAutosave), c.result);
    bool said = false;
    for (const auto& e : f.log.entries()) said = said || e.text.find(c.says) != std::string::npos;
    EXPECT_TRUE(said);
    if (c.mode == prepassFromFile) {
      EXPECT_EQ(owner.illumination.getRoot(), nullptr) << "an empty tree";
    }
  }
  // No file for this owner (the host's material editor): nothing read or written, nonzero.
  SSSLightMap quiet;
  quiet.no_file = 1;
  quiet.prepass_mode = prepassAutosave;
  quiet.file_name = dir.file("q.trsssmap").c_str();
  Frame f(1);
  EXPECT_NE(runFrame(quiet, f, true), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.file("q0001.trsssmap")));
}

// The frame of an interactive render.
struct RTFrame : RTModeRecord {
  int isRTMode() override { return 1; }
};

TEST(SSSLightMapTest, InteractiveFrameNamesTheFileWithoutANumber) {
  Frame f(7);
  RTFrame rt;
  TeskFrameData& fdata = f.renderer.getFrameData();
  // The frame data's own record goes first, so that the lookup meets the interactive one.
  fdata.removeInterface(&fdata.rtMode);
  fdata.addInterface(&rt, 0);
  SSSLightMap owner;
  owner.file_name = "maps/a.trsssmap";
  owner.frame = &f.renderer;
  char name[512];
  owner.frameFileName(name);
  EXPECT_STREQ(name, "maps/a.trsssmap");
  // rt is taken out before it is destroyed at the end of the test; with no interactive record
  // left, frame 7 is numbered again.
  fdata.removeInterface(&rt);
  owner.frameFileName(name);
  EXPECT_STREQ(name, "maps/a0007.trsssmap");
}

TEST(SSSLightMapTest, SharingByPrepassId) {
  // In the first render a attaches ownA, and the others then use that registry whatever they pass;
  // in the second a is gone and b attaches ownB. That is why c and dark can both be given ownC.
  SSSPrepassID ownA, ownB, ownC;
  auto a = std::make_unique<SSSLightMap>();
  SSSLightMap b, c, dark;
  dark.params.front_lighting = dark.params.back_lighting = 0;
  for (int render = 0; render < 2; render++) {
    SCOPED_TRACE(render);
    TeskRenderer renderer;
    if (a) a->setup(&renderer, 3, ownA);
    b.setup(&renderer, 3, ownB);
    c.setup(&renderer, 0, ownC);
    dark.setup(&renderer, 3, ownC);
    if (a) {
      EXPECT_EQ(a->map_index, 0);
      EXPECT_EQ(a->shared_map, a.get());
      EXPECT_EQ(b.map_index, -1) << "the second with id 3 registers nothing";
      EXPECT_EQ(b.shared_map, a.get());
      EXPECT_EQ(c.map_index, 1) << "id 0 registers each";
    } else {
      EXPECT_EQ(b.map_index, 0) << "the next render registers afresh";
      EXPECT_EQ(b.shared_map, &b);
      EXPECT_EQ(c.map_index, 1);
    }
    EXPECT_EQ(c.shared_map, &c);
    EXPECT_EQ(dark.map_index, -1) << "no lighting: no map";
    EXPECT_EQ(dark.shared_map, nullptr);
    // Render end: the owners go out, the registry's owner detaches it.
    for (SSSLightMap* o : {a.get(), &b, &c, &dark})
      if (o) o->release();
    for (SSSPrepassID* r : {&ownA, &ownB, &ownC}) r->detach(&renderer);
    EXPECT_EQ(renderer.getInterface(EXT_SSS_PREPASS), nullptr);
    a.reset();  // ASan: nothing of the next render touches it
  }
}

}  // namespace
