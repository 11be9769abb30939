// The fixture of the DarkTree BRDF's tests: the built tesk_BRDFSimbiont
// loaded through the plug-in manager as "dt", a folder for material files of
// the engine stand-in, a shading context at a camera-ray hit, and the
// stand-in's call log.
#pragma once
#include "platform/darktree/DteWrapper.h"
#include "platform/testing/LoadedPlugin.h"
#include "platform/testing/TempFolder.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "shading/materials/darktree/BRDFSimbiont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace TUtils {

// Lines of the stand-in's call log that start with `prefix`.
inline int callsOf(const std::string& prefix) {
  const auto log = dteCallLog();
  return int(std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

struct Simbiont : ::testing::Test {
  TempFolder dir;
  Testing::LoadedPlugin dt{"tesk_BRDFSimbiont", "BRDFSimbiont", "dt"};
  ShadingTestContext rc;

  void SetUp() override {
    ASSERT_TRUE(dt.ok());
    dteKeepCallLog(true);
    dteClearCallLog();
    rc.renderer = &dt.renderer;
    rc.shadeStamp = 1;
    rc.sampleProbability = 1e18f;  // a camera ray's: the bump is evaluated
  }
  void TearDown() override { unsetenv("DTE_THROW"); }

  BRDFSimbiont* object() const { return static_cast<BRDFSimbiont*>(static_cast<TeskBSDF*>(dt.bsdfs)); }
  // A material file of the stand-in with these lines.
  std::string material(const std::string& lines, const std::string& name = "m.dtm") {
    return dir.write(name, "dtematerial 1\n" + lines + "end\n");
  }
  void frameWith(const std::string& path) {
    dt.set("file", TeskParamValue::ofText(path));
    dt.frame();
  }
  // The layered BSDF behind the wrapper the plug-in lends.
  MyBSDF* take(int flags = 0) {
    auto* w = dt.take<BumpBRDFSampler>(rc, flags);
    return w ? static_cast<MyBSDF*>(w->baseBSDF) : nullptr;
  }
  void giveBack(MyBSDF* b) { dt.giveBack(rc, &b->outerBump); }
  // Log lines holding `text` since the last markLog.
  std::vector<std::string> linesSince(const std::string& text) const {
    std::vector<std::string> found;
    const auto entries = dt.log.entries();
    for (size_t i = mark; i < entries.size(); i++)
      if (entries[i].text.find(text) != std::string::npos) found.push_back(entries[i].text);
    return found;
  }
  void markLog() { mark = dt.log.entries().size(); }
  bool said(const std::string& text) const { return !linesSince(text).empty(); }
  size_t mark = 0;
};

inline void expectColor(const Color& c, const Color& e, const char* what = "", float tol = 1e-4f) {
  SCOPED_TRACE(what);
  EXPECT_NEAR(c.r, e.r, tol);
  EXPECT_NEAR(c.g, e.g, tol);
  EXPECT_NEAR(c.b, e.b, tol);
}

}  // namespace TUtils
