// The host's bitmap texture map: its size through the bitmap interface (as
// a shader's texture-size lookup reaches it), its pixels at uvw, and one
// line naming a file it cannot read.
#include "platform/core/TeskContext.h"
#include "platform/host/sdk/BitmapTex.h"
#include "platform/host/sdk/RenderGlobalContext.h"
#include "platform/host/trender/TeskShadeContext.h"
#include "platform/imagefile/ImageFile.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The size lookup of a shader's texture: width and height of the map's
// bitmap storage at the context's time, zeros without interface or bitmap.
void bitmapSize(Texmap* map, ShadeContext& sc, float size[2]) {
  size[0] = size[1] = 0;
  auto* tex = static_cast<IBitmapTex*>(static_cast<Animatable*>(map)->GetInterface(BITMAPTEX_INTERFACE));
  Bitmap* b = tex ? tex->GetBitmap(sc.CurTime()) : nullptr;
  BitmapStorage* s = b ? b->Storage() : nullptr;
  if (!s) return;
  size[0] = float(s->Width());
  size[1] = float(s->Height());
}

struct HostBitmap : testing::Test {
  TUtils::TempFolder dir;
  TUtils::TeskContext rc;
  RenderGlobalContext global;
  TUtils::TeskShadeContext sc{rc, &global, 0};
  BitmapTex* map = NewDefaultBitmapTex();
  ~HostBitmap() override { map->DeleteMe(); }

  // A 5 x 3 image whose pixel (x, y) is (x, y, 0.5, 1).
  std::string writeImage(const std::string& name) {
    TUtils::Image image(5, 3);
    for (int y = 0; y < 3; y++)
      for (int x = 0; x < 5; x++) {
        float* p = image.pixel(x, y);
        p[0] = float(x), p[1] = float(y), p[2] = 0.5f, p[3] = 1;
      }
    std::string why;
    EXPECT_TRUE(TUtils::writeEXR(dir.file(name), image, why)) << why;
    return dir.file(name);
  }
};

TEST_F(HostBitmap, AnswersTheSizeAndPixelsOfAnExr) {
  map->SetMapName(writeImage("five.exr").c_str());
  float size[2];
  bitmapSize(map, sc, size);
  EXPECT_EQ(size[0], 5);
  EXPECT_EQ(size[1], 3);
  // v runs up: the top row is v near 1.
  sc.uvw = Point3(0.1f, 0.9f, 0);
  EXPECT_EQ(map->EvalColor(sc), AColor(0, 0, 0.5f, 1));
  sc.uvw = Point3(0.95f, 0.1f, 0);
  EXPECT_EQ(map->EvalColor(sc), AColor(4, 2, 0.5f, 1));
  sc.uvw = Point3(1.3f, -0.5f, 0);  // wrapped to (0.3, 0.5)
  EXPECT_EQ(map->EvalColor(sc), AColor(1, 1, 0.5f, 1));
}

TEST_F(HostBitmap, AFileItCannotReadIsOneLineNamingIt) {
  const std::string png = dir.write("image.png", "not really");
  struct Case {
    const char* label;
    std::string file;
    const char* says;
  } cases[] = {
      {"missing file", dir.file("none.exr"), "none.exr: "},
      {"not an exr", png, "image.png: not an OpenEXR file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    map->SetMapName(c.file.c_str());
    testing::internal::CaptureStderr();
    float size[2];
    bitmapSize(map, sc, size);
    sc.uvw = Point3(0.5f, 0.5f, 0);
    const AColor color = map->EvalColor(sc);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(size[0], 0);
    EXPECT_EQ(size[1], 0);
    EXPECT_EQ(color, AColor(0, 0, 0, 1));
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
}

TEST_F(HostBitmap, WithoutAFileThereIsNoBitmapAndNoMessage) {
  testing::internal::CaptureStderr();
  float size[2];
  bitmapSize(map, sc, size);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(size[0], 0);
  EXPECT_EQ(map->GetMapName(), std::string());
}

}  // namespace
