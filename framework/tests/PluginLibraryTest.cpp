// The plug-in library protocol, through the built test library.
#include "platform/testing/LoadedLibrary.h"

#include "framework/TeskStaticGeomSource.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginHost.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace TUtils;

namespace {

// The three callbacks write to one list, so the relative order of the announcements can be checked
// and not just their number.
class RecordingHost : public TeskPluginHost {
public:
  int registerPluginDesc(PluginDesc* desc) override {
    events.push_back(std::string("register ") + desc->getName());
    return 1;
  }
  int unregisterPluginDesc(PluginDesc* desc) override {
    events.push_back(std::string("unregister ") + desc->getName());
    return 1;
  }
  int parametersRegistered(PluginDesc* desc, TeskParameterListDesc*) override {
    events.push_back(std::string("parameters ") + desc->getName());
    return 1;
  }
  std::vector<std::string> events;
};

// Collects names in the order in which the library presents its descriptors.
struct CountingCallback : EnumPluginDescCallback {
  std::vector<std::string> names;
  int onDesc(PluginDesc* desc) override {
    names.push_back(desc->getName());
    return 0;  // library descriptors ignore the answer
  }
};

class PluginLibraryTest : public ::testing::Test {
protected:
  // Loaded anew for each test and released after its body. Descriptors and objects come from the
  // library's code, so a test must delete its objects before it ends.
  LoadedLibrary lib{testPluginPath("TestAllTypes")};
};

TEST_F(PluginLibraryTest, LibraryDescriptorEnumeratesEveryClass) {
  ASSERT_TRUE(lib.ok());
  PluginLibDesc* desc = lib.libDesc();
  ASSERT_NE(desc, nullptr);
  // Asking twice gives the same descriptor, not a new one.
  EXPECT_EQ(desc, lib.libDesc());
  EXPECT_STREQ(desc->getName(), "TestAllTypes");
  // Without a callback the call only counts the classes.
  EXPECT_EQ(desc->enumPluginDescs(nullptr), 4);
  CountingCallback cb;
  EXPECT_EQ(desc->enumPluginDescs(&cb), 4);
  // Newest first: each descriptor joined the list at its construction.
  EXPECT_EQ(cb.names, (std::vector<std::string>{"TestGeomSource", "TestFloatTexture", "TestNoParams", "TestAllTypes"}));
}

TEST_F(PluginLibraryTest, RegistrationAnnouncesBeforeParameters) {
  PluginDesc* desc = lib.find("TestAllTypes");
  ASSERT_NE(desc, nullptr);
  RecordingHost host;
  desc->registerDesc(&host);
  desc->unregisterDesc(&host);
  // The class is announced first and its parameters follow, so a host already knows the descriptor
  // when the parameters arrive.
  EXPECT_EQ(host.events, (std::vector<std::string>{"register TestAllTypes", "parameters TestAllTypes",
                                                   "unregister TestAllTypes"}));
  desc->registerDesc(nullptr);  // a null host is ignored
  desc->unregisterDesc(nullptr);

  RecordingHost bare;
  lib.find("TestNoParams")->registerDesc(&bare);
  // A class without a parameter description skips the second announcement.
  EXPECT_EQ(bare.events, (std::vector<std::string>{"register TestNoParams"}));
}

TEST_F(PluginLibraryTest, SupportsOnlyDeclaredInterfaces) {
  PluginDesc* geom = lib.find("TestGeomSource");
  EXPECT_EQ(geom->supportsInterface(EXT_STATIC_GEOM_SOURCE), 1);
  EXPECT_EQ(geom->supportsInterface(EXT_TESK_PLUGIN), 1);
  EXPECT_EQ(geom->supportsInterface(EXT_BSDF), 0);
  // The identifier is pinned as a number, so a changed one is noticed here.
  EXPECT_EQ(geom->getPluginID(), 2026121604);
}

TEST_F(PluginLibraryTest, ObjectLifeCycleWithBoundMembers) {
  PluginDesc* desc = lib.find("TestAllTypes");
  Plugin* plugin = desc->newPlugin(nullptr);
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->getPluginDesc(), desc);
  // The cast is unchecked and rests on the identifier: whatever answers to EXT_TESK_PLUGIN must be
  // a TeskPluginInterface.
  auto* tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
  ASSERT_NE(tesk, nullptr);
  EXPECT_EQ(tesk->getPlugin(), plugin);
  EXPECT_STREQ(tesk->getName(), "EXT_TESK_PLUGIN");

  // Null although a default of 7 is declared: only values set on the object are returned.
  EXPECT_EQ(tesk->getParameter("int_value"), nullptr);  // not given by the scene
  // An animated value with keys 1.0 at time 0 and 3.0 at time 1; the answer 1 means that it was
  // accepted.
  EXPECT_EQ(tesk->setParameter(new TeskPluginParameter(
                "float_value", std::vector<TeskPluginParameter::Key>{{0.0, TeskParamValue::ofFloat(1.0)},
                                                                     {1.0, TeskParamValue::ofFloat(3.0)}})),
            1);
  // A name the class did not declare is refused with 0.
  EXPECT_EQ(tesk->setParameter(new TeskPluginParameter("no_such_parameter", TeskParamValue::ofInt(1))), 0);
  ASSERT_NE(tesk->getParameter("float_value"), nullptr);

  TeskRenderer renderer;
  // Between the keys the value is interpolated: 1 + 0.25 * (3 - 1) = 1.5.
  renderer.getFrameData().t = 0.25;
  tesk->frameBegin(&renderer);
  // Reads the members through the parameter list of the object's own class.
  float bound = 0;
  int boundInt = 0;
  // The test cannot see the members of the library's class, so it points the two parameters at its
  // own variables. These must stay alive for as long as frames are begun on the object.
  tesk->paramList->setParamCache("float_value", &bound);
  tesk->paramList->setParamCache("int_value", &boundInt);
  // A second call is needed, since the first one ran before the variables were attached.
  tesk->frameBegin(&renderer);
  EXPECT_FLOAT_EQ(bound, 1.5f);
  EXPECT_EQ(boundInt, 7);  // the declared default

  plugin->setPluginName("first");
  plugin->setPluginName("second");
  EXPECT_STREQ(plugin->getPluginName(), "second");
  desc->deletePlugin(plugin);
  desc->deletePlugin(nullptr);
}

TEST_F(PluginLibraryTest, ObjectWithoutParameterDescription) {
  PluginDesc* desc = lib.find("TestNoParams");
  Plugin* plugin = desc->newPlugin(nullptr);
  auto* tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
  // No description means no list at all, so code that reaches for paramList directly has to expect
  // null. The calls below still work without one.
  EXPECT_EQ(tesk->paramList, nullptr);
  EXPECT_EQ(tesk->getParameter("anything"), nullptr);
  TeskPluginParameter* p = new TeskPluginParameter("anything", TeskParamValue::ofInt(1));
  EXPECT_EQ(tesk->setParameter(p), 0);
  // The refused parameter was not taken over by the object, so the caller frees it.
  delete p;
  tesk->frameBegin(nullptr);
  desc->deletePlugin(plugin);
}

TEST_F(PluginLibraryTest, StaticGeometrySourceAnswersBothParts) {
  PluginDesc* desc = lib.find("TestGeomSource");
  Plugin* plugin = desc->newPlugin(nullptr);
  // Two interfaces of one object, fetched by identifier. Both lead back to the same plug-in, and
  // an identifier the class does not offer gives null.
  auto* geom = static_cast<StaticGeomSourceInterface*>(plugin->getInterface(EXT_STATIC_GEOM_SOURCE));
  auto* tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
  ASSERT_NE(geom, nullptr);
  ASSERT_NE(tesk, nullptr);
  EXPECT_EQ(geom->getPlugin(), plugin);
  EXPECT_EQ(tesk->getPlugin(), plugin);
  EXPECT_EQ(plugin->getInterface(EXT_BSDF), nullptr);
  BaseInstance* instance = geom->newInstance(nullptr, nullptr, 0, nullptr, nullptr, Transform::identity(), 0, "", 1);
  // An instance goes back to the source that made it, and before that source is deleted.
  geom->deleteInstance(instance);
  geom->deleteInstance(nullptr);
  desc->deletePlugin(plugin);
}

}  // namespace
