// The plain skeleton shell's defaults, on a map of the shell that answers a
// fixed colour, and its base chunk saved and read back.
#include "host/framework/SkeletonTexmap.h"
#include "platform/host/ChunkFile.h"
#include "platform/host/tests/PlainShadeContext.h"
#include "platform/host/ChunkFile.h"

#include <gtest/gtest.h>

namespace {

// A map with the least an object of the shell needs here, a class id and a colour, so what the
// cases below read comes from the shell's defaults.
class FixedMap : public hostkit::SkeletonTexmap<> {
public:
  Class_ID ClassID() override { return Class_ID(0x51e1e700, 1); }
  // The mean of red, green and blue is (0.3 + 0.6 + 0.9) / 3 = 0.6, the value both mono calls must
  // give; the alpha of 0.5 takes no part.
  AColor EvalColor(ShadeContext&) override { return AColor(0.3f, 0.6f, 0.9f, 0.5f); }
};

TEST(SkeletonShell, Defaults) {
  struct Case {
    const char* label;
    ULONG mapGbufID;
    int contextGbufBefore, contextGbufAfter;
  } cases[] = {{"map without an id leaves the context's", 0, 4, 4}, {"map with an id sets it", 12, 4, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto* map = new FixedMap;
    map->SetGBufferID(c.mapGbufID);
    PlainShadeContext sc;
    sc.out.gbufId = c.contextGbufBefore;
    EXPECT_NEAR(map->EvalMono(sc), 0.6f, 1e-6f);
    EXPECT_EQ(sc.out.gbufId, c.contextGbufAfter);
    // The id is put back before each call, since the one before may have written 12 over the 4 and
    // would hide whether this call sets it itself.
    sc.out.gbufId = c.contextGbufBefore;
    EXPECT_EQ(map->EvalNormalPerturb(sc), Point3(0, 0, 0));
    EXPECT_EQ(sc.out.gbufId, c.contextGbufAfter);
    sc.out.gbufId = c.contextGbufBefore;
    EXPECT_NEAR(map->EvalMonoFromColor(sc), 0.6f, 1e-6f);
    EXPECT_EQ(sc.out.gbufId, c.contextGbufBefore);  // the colour's mean only

    // Starts from a scale of (2, 3, 4), so that the identity rows can only come from
    // GetUVTransform writing all four.
    Matrix3 uv = ScaleMatrix(Point3(2, 3, 4));
    map->GetUVTransform(uv);
    for (int r = 0; r < 4; r++) EXPECT_EQ(uv.GetRow(r), Matrix3().GetRow(r)) << r;
    EXPECT_EQ(map->GetInterface(ULONG(I_SUBMAP)), static_cast<ISubMap*>(map));
    EXPECT_EQ(map->GetInterface(ULONG(0x1151)), nullptr);
    EXPECT_EQ(map->GetInterface(Interface_ID(0x1150, 0)), nullptr);
    EXPECT_TRUE(map->IsSubClassOf(Class_ID(0x51e1e700, 1)));
    // Both halves of the class id count: the same first half with 2 for 1 is another class.
    EXPECT_FALSE(map->IsSubClassOf(Class_ID(0x51e1e700, 2)));
    map->DeleteMe();
  }
}

// The base chunk holds the map's name; a chunk of another id is skipped.
TEST(SkeletonShell, SavesAndLoadsTheBaseChunk) {
  auto* saved = new FixedMap;
  saved->SetName(CStr("kept"));
  ChunkWriter w;
  ASSERT_EQ(saved->Save(&w), IO_OK);
  // Written after the map's own data, so Load meets it last and must still end with IO_OK.
  w.BeginChunk(0x7777);
  const int payload = 5;
  ULONG n = 0;
  w.Write(&payload, sizeof payload, &n);
  w.EndChunk();
  ChunkReader r(w.fileBytes(), "shell");
  ASSERT_TRUE(r.checkHeader());
  // A fresh map, so the name "kept" can only come from the bytes read.
  auto* loaded = new FixedMap;
  EXPECT_EQ(loaded->Load(&r), IO_OK);
  EXPECT_STREQ(loaded->GetName().data(), "kept");
  saved->DeleteMe();
  loaded->DeleteMe();
}

}  // namespace
