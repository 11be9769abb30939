// The library as the core sees it after dlopen: its name and description,
// the descriptor walk (last made first, a refusing callback ends it), the
// identifiers and the interfaces the descriptors answer (the BSDF and
// plug-in interfaces only).
#include "framework/base/TeskPlugin.h"
#include "platform/testing/LoadedLibrary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace TUtils;

namespace {

struct Recorder : EnumPluginDescCallback {
  explicit Recorder(int answer) : answer(answer) {}
  int onDesc(PluginDesc* desc) override {
    names.emplace_back(desc->getName());
    return answer;
  }
  int answer;
  std::vector<std::string> names;
};

TEST(GlossyLibraryTest, DescriptorsAndInterfaces) {
  LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_BRDFBlinn.so");
  ASSERT_TRUE(lib.ok());
  PluginLibDesc* desc = lib.libDesc();
  ASSERT_NE(desc, nullptr);
  EXPECT_STREQ(desc->getName(), "BRDFGlossy");
  EXPECT_STREQ(desc->getDescription(), "Glossy BRDFs for Tesk");
  EXPECT_EQ(desc->enumPluginDescs(nullptr), 3);
  Recorder all(1);
  EXPECT_EQ(desc->enumPluginDescs(&all), 3);
  EXPECT_EQ(all.names, (std::vector<std::string>{"BRDFCookTorrance", "BRDFWard", "BRDFBlinn"}));
  Recorder refusing(0);
  EXPECT_EQ(desc->enumPluginDescs(&refusing), 1);
  EXPECT_EQ(refusing.names.size(), 1u);

  struct Expected {
    const char* name;
    int id;
  } expected[] = {{"BRDFBlinn", 2004101903}, {"BRDFWard", 2007012601}, {"BRDFCookTorrance", 2011111601}};
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    PluginDesc* d = lib.find(e.name);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getPluginID(), e.id);
    EXPECT_TRUE(d->supportsInterface(EXT_BSDF));
    EXPECT_TRUE(d->supportsInterface(EXT_TESK_PLUGIN));
    // Blinn's and Ward's real-time part is their objects', never the descriptor's.
    EXPECT_FALSE(d->supportsInterface(EXT_RTMTL));
    EXPECT_FALSE(d->supportsInterface(EXT_MATERIAL));
  }
}

}  // namespace
