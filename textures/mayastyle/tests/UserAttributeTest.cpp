// TexUserColor and TexUserScalar linked in, on shade data of the test's own
// that answers one user attribute: the texts' values as a table, the
// defaults, the cache's entries (separate for texts that share a
// beginning, one per text when 16 threads miss at once), and the
// comma-decimal locale.
#include "framework/DefaultTeskShadeData.h"
#include "framework/PluginDescList.h"
#include "framework/TeskShadeData.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"
#include "platform/core/ThreadManager.h"
#include "platform/testing/RenderTestSupport.h"
#include "platform/testing/TempFolder.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "textures/mayastyle/TexUserColor.h"
#include "textures/mayastyle/UserAttributeText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace TUtils;

// Shade data whose object has one user attribute; counts the questions.
struct AttributeShadeData : TeskShadeData, DefaultTeskShadeData {
  std::string name, text;
  bool has = true;
  std::atomic<int> asked{0};
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_DEFAULT_SHADE_DATA ? static_cast<DefaultTeskShadeData*>(this) : nullptr;
  }
  PluginBase* getPlugin() override { return nullptr; }
  int getInstanceID() override { return 0; }
  int queryMaterial(TeskContext&, void*, void*) override { return 0; }
  const char* getUserAttribute(const char* n) override {
    asked++;
    return has && name == n ? text.c_str() : nullptr;
  }
};

// Shade data that answers no user attributes.
struct PlainShadeData : TeskShadeData {
  PluginInterface* getInterface(PluginInterfaceId) override { return nullptr; }
};

struct ConstantColor : TextureInterface {
  AColor c{0.1f, 0.2f, 0.3f, 0.4f};
  PluginBase* getPlugin() override { return nullptr; }
  AColor getTexColor(TeskContext&) override { return c; }
  void getTexColorBounds(AColor& lo, AColor& hi) override { lo = AColor(-1, 0.5f, 0, 0.2f), hi = AColor(2, 0.6f, 1, 3); }
};
struct ConstantFloat : TextureFloatInterface {
  PluginBase* getPlugin() override { return nullptr; }
  float getTexFloat(TeskContext&) override { return 0.25f; }
};

// Both textures on one renderer of `threads` render threads.
struct UserAttributeRig {
  explicit UserAttributeRig(int threads = 1) : manager(threads) {
    renderer.getSequenceData().threadManager = &manager;
    color = static_cast<TexUserColor*>(colorDesc.newPlugin(nullptr));
    scalar = static_cast<TexUserScalar*>(scalarDesc.newPlugin(nullptr));
    color->userAttribute = "tint";
    scalar->userAttribute = "tint";
    color->renderBegin(&renderer);
    scalar->renderBegin(&renderer);
    data.name = "tint";
  }
  ~UserAttributeRig() {
    colorDesc.deletePlugin(color);
    scalarDesc.deletePlugin(scalar);
  }
  ShadingTestContext on(const std::string& text, int thread = 0) {
    data.text = text;
    ShadingTestContext c;
    c.threadIndex = thread;
    c.rayresult.shadeData = &data;
    return c;
  }

  ThreadManager manager;
  TeskRenderer renderer;
  PluginClassDesc<TexUserColor> colorDesc{2011052501, "TexUserColor", {EXT_TEXTURE, EXT_TESK_PLUGIN}};
  PluginClassDesc<TexUserScalar> scalarDesc{2011052601, "TexUserScalar", {EXT_TEXTURE, EXT_TESK_PLUGIN}};
  TexUserColor* color = nullptr;
  TexUserScalar* scalar = nullptr;
  AttributeShadeData data;
};

void expectColor(const AColor& a, const AColor& e) {
  EXPECT_FLOAT_EQ(a.color.r, e.color.r);
  EXPECT_FLOAT_EQ(a.color.g, e.color.g);
  EXPECT_FLOAT_EQ(a.color.b, e.color.b);
  EXPECT_FLOAT_EQ(a.alpha, e.alpha);
}

struct TextCase {
  const char* label;
  std::string text;
  AColor color;
  float scalar;
};

std::vector<TextCase> textCases() {
  const std::string longText = "0.25," + std::string(300, '7');
  return {
      {"three fields", "0.2,0.4,0.6", AColor(0.2f, 0.4f, 0.6f, 1), 0.4f},
      {"one field", "0.5", AColor(0.5f, 0.5f, 0.5f, 1), 0.5f},
      {"two fields", "1,2", AColor(1, 2, 0, 1), 1.5f},
      {"five fields", "1,2,3,4,5", AColor(1, 2, 3, 4), 4},
      {"a beginning of 1,0,0", "1", AColor(1, 1, 1, 1), 1},
      {"1,0,0", "1,0,0", AColor(1, 0, 0, 1), 1.0f / 3},
      {"spaces, signs and exponents", " +1e-1,\t-2.5E0, 3x", AColor(0.1f, -2.5f, 3, 1), (0.1f - 2.5f + 3) / 3},
      {"hexadecimal", "0x10,0X1p-1", AColor(16, 0.5f, 0, 1), 8.25f},
      {"no numbers", "red,green", AColor(0, 0, 0, 1), 0},
      {"empty fields", ",,", AColor(0, 0, 0, 1), 0},
      {"a comma decimal", "0,5", AColor(0, 5, 0, 1), 2.5f},
      {"beyond a double", "1e400,-1e400,1e-400", AColor(INFINITY, -INFINITY, 0, 1), NAN},
      // The digits run past the 255th character: the second field is
      // cut there, 250 sevens.
      {"300 characters", longText, AColor(0.25f, float(std::stod(std::string(250, '7'))), 0, 1),
       (0.25f + float(std::stod(std::string(250, '7')))) * 0.5f},
  };
}

void expectTextCases(UserAttributeRig& rig) {
  for (const TextCase& c : textCases()) {
    SCOPED_TRACE(c.label);
    ShadingTestContext rc = rig.on(c.text);
    expectColor(rig.color->getTexColor(rc), c.color);
    if (std::isnan(c.scalar))
      EXPECT_TRUE(std::isnan(rig.scalar->getTexFloat(rc)));
    else
      EXPECT_FLOAT_EQ(rig.scalar->getTexFloat(rc), c.scalar);
  }
}

TEST(UserAttributeTextures, TextsReadAsTheirFields) {
  UserAttributeRig rig;
  expectTextCases(rig);
  // Each text is an entry of its own, "1" beside "1,0,0" and "1,2,3,4,5"
  // beside "1,2"; asked again, every one is answered from its entry.
  const int texts = int(textCases().size());
  EXPECT_EQ(rig.color->cachedTexts(), texts);
  EXPECT_EQ(rig.scalar->cachedTexts(), texts);
  expectTextCases(rig);
  EXPECT_EQ(rig.color->cachedTexts(), texts);
}

TEST(UserAttributeTextures, LongTextIsCachedUnderItsWholeText) {
  UserAttributeRig rig;
  const std::string a = std::string(255, '1') + "2", b = std::string(255, '1') + "3";
  ShadingTestContext ra = rig.on(a);
  const float va = rig.scalar->getTexFloat(ra);
  ShadingTestContext rb = rig.on(b);
  EXPECT_EQ(rig.scalar->getTexFloat(rb), va) << "both parsed from the same 255 characters";
  EXPECT_EQ(rig.scalar->cachedTexts(), 2);
}

TEST(UserAttributeTextures, DefaultsWithoutTheAttribute) {
  UserAttributeRig rig;
  ConstantColor defaultColor;
  ConstantFloat defaultValue;
  PlainShadeData plain;
  struct Case {
    const char* label;
    bool connected;
    int hit;  // 0 no shade data, 1 no user attributes, 2 attribute missing, 3 empty text
  };
  for (const Case& c : {Case{"no shade data", false, 0}, Case{"no user attributes", false, 1},
                        Case{"missing attribute", false, 2}, Case{"empty text", false, 3},
                        Case{"no shade data, defaults", true, 0}, Case{"missing, defaults", true, 2}}) {
    SCOPED_TRACE(c.label);
    rig.color->defaultColor = c.connected ? &defaultColor : nullptr;
    rig.scalar->defaultValue = c.connected ? &defaultValue : nullptr;
    ShadingTestContext rc = rig.on(c.hit == 3 ? "" : "0.9");
    rig.data.has = c.hit != 2;
    if (c.hit == 0) rc.rayresult.shadeData = nullptr;
    if (c.hit == 1) rc.rayresult.shadeData = &plain;
    expectColor(rig.color->getTexColor(rc), c.connected ? defaultColor.c : AColor(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(rig.scalar->getTexFloat(rc), c.connected ? 0.25f : 0.0f);
  }
  rig.data.has = true;
  EXPECT_EQ(rig.color->cachedTexts(), 0);

  // An empty name gives the default without asking the shade data.
  rig.color->userAttribute = "";
  rig.scalar->userAttribute = "";
  rig.color->defaultColor = nullptr;
  rig.scalar->defaultValue = nullptr;
  rig.data.asked = 0;
  ShadingTestContext rc = rig.on("0.9");
  expectColor(rig.color->getTexColor(rc), AColor(0.5f, 0.5f, 0.5f, 1));
  EXPECT_EQ(rig.scalar->getTexFloat(rc), 0.0f);
  EXPECT_EQ(rig.data.asked, 0);
}

// A default that is the texture itself ends instead of recursing for ever.
TEST(UserAttributeTextures, DefaultThatIsItself) {
  UserAttributeRig rig;
  rig.color->defaultColor = rig.color;
  rig.scalar->defaultValue = rig.scalar;
  rig.data.has = false;
  ShadingTestContext rc = rig.on("0.9");
  expectColor(rig.color->getTexColor(rc), AColor(0.5f, 0.5f, 0.5f, 1));
  EXPECT_EQ(rig.scalar->getTexFloat(rc), 0.0f);
}

TEST(UserAttributeTextures, Bounds) {
  UserAttributeRig rig;
  AColor lo, hi;
  rig.color->getTexColorBounds(lo, hi);
  expectColor(lo, AColor(0, 0, 0, 0));
  expectColor(hi, AColor(1, 1, 1, 1));
  ConstantColor d;
  rig.color->defaultColor = &d;
  rig.color->getTexColorBounds(lo, hi);
  expectColor(lo, AColor(-1, 0, 0, 0));
  expectColor(hi, AColor(2, 1, 1, 3));
  float l, h;
  rig.scalar->getTexFloatBounds(l, h);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(h, 1);
}

// A context beyond the render threads the lock was made for parses
// without the cache.
TEST(UserAttributeTextures, ThreadWithoutSlotParsesUncached) {
  UserAttributeRig rig(2);
  ShadingTestContext rc = rig.on("0.5,1", 7);
  expectColor(rig.color->getTexColor(rc), AColor(0.5f, 1, 0, 1));
  EXPECT_EQ(rig.color->cachedTexts(), 0);
}

std::string textNumber(int i) { return std::to_string(i % 97) + "." + std::to_string(i) + "," + std::to_string(i); }

// 16 threads shading 1000 texts in different orders give the answers of
// one thread, and the cache holds each text once.
TEST(UserAttributeTextures, SixteenThreadsShareOneEntryPerText) {
  constexpr int threads = 16, texts = 1000;
  UserAttributeRig one, many(threads);
  std::vector<AColor> expected(texts);
  for (int i = 0; i < texts; i++) {
    ShadingTestContext rc = one.on(textNumber(i));
    expected[i] = one.color->getTexColor(rc);
  }
  std::vector<AttributeShadeData> data(threads);
  std::atomic<int> wrong{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; t++)
    workers.emplace_back([&, t] {
      AttributeShadeData& d = data[size_t(t)];
      d.name = "tint";
      ShadingTestContext rc;
      rc.threadIndex = t;
      rc.rayresult.shadeData = &d;
      for (int k = 0; k < texts; k++) {
        const int i = (k * (2 * t + 1) + t * 37) % texts;  // each thread its own order
        d.text = textNumber(i);
        const AColor c = many.color->getTexColor(rc);
        if (!(c == expected[size_t(i)])) wrong++;
      }
    });
  for (std::thread& w : workers) w.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(many.color->cachedTexts(), texts);
}

// Texts read with a '.' decimal point under a locale whose decimal
// separator is ',' (a locale of the test's own, de_DE.UTF-8 by name).
TEST(UserAttributeTextures, CommaDecimalLocaleReadsTheSame) {
  TempFolder dir;
  const std::string source =
      dir.write("numeric.src", "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n");
  runProgram("localedef -c -i '" + source + "' -f UTF-8 '" + dir.file("de_DE.UTF-8") + "' >/dev/null 2>&1");
  setenv("LOCPATH", dir.path.c_str(), 1);
  const char* set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  unsetenv("LOCPATH");
  ASSERT_NE(set, nullptr) << "localedef (package locales) could not make the locale";
  EXPECT_EQ(std::atof("0.5"), 0.0) << "the locale reads ',' as its decimal point";
  UserAttributeRig rig;
  expectTextCases(rig);
  std::setlocale(LC_NUMERIC, "C");
}

}  // namespace
