// The core's real-time source classes: the text and function table of
// ShaderSource, the bitmaps, float store and include files of OCLData, and
// the dispatch of RTTexInterface::getRTTexInterfaceSource to the writer of
// the plug-in that owns a texture part.
#include "framework/base/InterfaceIds.h"
#include "framework/base/PluginBase.h"
#include "framework/base/PluginDesc.h"
#include "platform/core/OCLData.h"
#include "platform/core/ShaderSource.h"
#include "platform/core/TeskTexture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace TUtils;

namespace {

// The lambdas capture nothing, so they convert to the plain function pointer in the table. Tabs
// belong to the start of a line: the indent level counts when a line's first character is written,
// not when indent() is called.
TEST(ShaderSource, IndentsEachLineItBegins) {
  struct Case {
    const char* label;
    void (*write)(ShaderSource&);
    const char* text;
  };
  const Case cases[] = {
      {"plain lines", [](ShaderSource& s) { s.append("a\nb\n"); }, "a\nb\n"},
      {"printf formats",
       [](ShaderSource& s) { s.printf("bitmap %i\nx %f %s\n", -974, 0.5, "y"); }, "bitmap -974\nx 0.500000 y\n"},
      {"one level",
       [](ShaderSource& s) {
         s.append("{\n");
         s.indent();
         s.append("a;\nb;\n");
         s.deindent();
         s.append("}\n");
       },
       "{\n\ta;\n\tb;\n}\n"},
      {"a line begun before the indent keeps going unindented",
       [](ShaderSource& s) {
         // This opens the line at level 0, so "1;" joins it without tabs. Only "y;", which begins
         // after the newline, gets the two tabs.
         s.append("x = ");
         s.indent(2);
         s.append("1;\ny;\n");
       },
       "x = 1;\n\t\ty;\n"},
      {"deindent stops at level 0",
       [](ShaderSource& s) {
         // One level up and five down must end at level 0, not at -4.
         s.indent();
         s.deindent(5);
         s.append("z\n");
       },
       "z\n"},
      {"null texts write nothing",
       [](ShaderSource& s) {
         // Formatting with a null format is undefined in the C library, so printf has to catch it
         // before formatting.
         s.append(nullptr);
         s.printf(nullptr);
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ShaderSource s;
    c.write(s);
    EXPECT_EQ(s.getText(), c.text);
  }
}

TEST(ShaderSource, LongFormattedTextIsWrittenWhole) {
  // All 5002 characters must come out, so a formatting buffer of fixed size would have to grow or
  // the text would be cut.
  const std::string word(5000, 'w');
  ShaderSource s;
  s.printf("<%s>", word.c_str());
  EXPECT_EQ(s.getText(), "<" + word + ">");
  EXPECT_EQ(ShaderSource(" ").getText(), " ");
}

// A parameter reference names the plug-in by its id, never by its name, and
// stays one line whatever the texts hold.
TEST(ShaderSource, ReferencesAreOneLineWithThePluginsId) {
  // The owner is plug-in and interface in one: printReference gets the interface and reaches the
  // id through getPlugin().
  struct Owner : Plugin, PluginInterface {
    PluginInterfaceId getId() override { return PluginInterfaceId(); }
    PluginBase* getPlugin() override { return this; }
  } owner;
  // The id has its top bit set: printed as a signed int it would read -2147483647 and not
  // 2147483649.
  owner.instanceId = 0x80000001u;
  ShaderSource s;
  s.indent();
  s.printReference("reference", &owner, "reflectionGlossiness");
  // A null owner is written as id 0, and the newline in the name becomes an underscore, since a
  // raw one would split the reference over two lines.
  s.printReference("explicit_reference", nullptr, "weight\nmap");
  EXPECT_EQ(s.getText(), "\treference 2147483649 reflectionGlossiness\n\texplicit_reference 0 weight_map\n");
}

TEST(ShaderSource, FunctionsAreKeptOncePerName) {
  ShaderSource s, body, other;
  body.append("float f1() { return 1.0f; }\n");
  EXPECT_EQ(s.findFunctionIndex("f1"), -1);
  // The answer is the function's index, the same one findFunctionIndex gives later. Adding a known
  // name again answers the old index.
  EXPECT_EQ(s.addFunction("f1", body), 0);
  ShaderSource changed("float f1() { return 2.0f; }\n");
  EXPECT_EQ(s.addFunction("f1", changed), 0);  // the first body stays
  EXPECT_STREQ(s.getFunctionText(0), "float f1() { return 1.0f; }\n");
  // A null name is refused and takes no slot, as the count of 2 further down confirms.
  EXPECT_EQ(s.addFunction(nullptr, body), -1);

  // The other source holds f1 with a different body and a new f2. Merging skips f1, because the
  // name is taken, and appends f2 at index 1.
  other.addFunction("f1", changed);
  other.addFunction("f2", ShaderSource("float f2();\n"));
  s.appendShaderSourceFunctions(other);
  ASSERT_EQ(s.getFunctionCount(), 2);
  EXPECT_STREQ(s.getFunctionName(1), "f2");
  EXPECT_STREQ(s.getFunctionText(0), "float f1() { return 1.0f; }\n");
  EXPECT_EQ(s.findFunctionIndex("f2"), 1);
  // An index just past the end answers null instead of reading beyond the table.
  EXPECT_EQ(s.getFunctionName(2), nullptr);
  EXPECT_TRUE(s.getText().empty());  // functions live apart from the text

  // Clearing must drop the names as well as the bodies, or f1 would still be found and could not
  // be added afresh.
  s.clearFunctions();
  EXPECT_EQ(s.getFunctionCount(), 0);
  EXPECT_EQ(s.findFunctionIndex("f1"), -1);
}

TEST(OCLData, BitmapsAreCopiedAndIndexed) {
  OCLData data;
  // Pixels go in as int and are compared as unsigned below. The first has its top bit set, so the
  // bits must pass through unchanged.
  std::vector<int> pixels = {int(0xFFFF8000u), 0x40FF00FF, 1, 2, 3, 4};
  EXPECT_EQ(data.addBitmapFile(pixels.data(), 3, 2, 1.0f, "tex", 1), 0);
  pixels[0] = 0;  // the caller frees or reuses its pixels
  // A null name is no error here: the bitmap is kept and gets the next index.
  EXPECT_EQ(data.addBitmapFile(pixels.data(), 1, 1, 2.2f, nullptr, 0), 1);
  ASSERT_EQ(data.getBitmaps().size(), 2u);
  const OCLData::Bitmap& b = data.getBitmaps()[0];
  EXPECT_EQ(b.width, 3);
  EXPECT_EQ(b.height, 2);
  EXPECT_EQ(b.pixels[0], 0xFFFF8000u);
  EXPECT_EQ(b.pixels[1], 0x40FF00FFu);
  EXPECT_EQ(b.name, "tex");
  EXPECT_EQ(b.flags, 1);
  EXPECT_FLOAT_EQ(data.getBitmaps()[1].gamma, 2.2f);

  struct Bad {
    const char* label;
    const int* pixels;
    int width, height;
  };
  // The last case asks for 2^40 pixels, a product that wraps to 0 in 32 bits, so the size check
  // needs wider arithmetic. The array holds only six pixels, so a copy would run past it.
  const Bad bad[] = {{"null pixels", nullptr, 1, 1},
                     {"zero width", pixels.data(), 0, 1},
                     {"negative height", pixels.data(), 1, -4},
                     {"too many pixels", pixels.data(), 1 << 20, 1 << 20}};
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(data.addBitmapFile(c.pixels, c.width, c.height, 1.0f, "bad", 1), -1);
  }
  EXPECT_EQ(data.getBitmaps().size(), 2u);
}

TEST(OCLData, FloatArraysLieAtOffsetsInOneStore) {
  OCLData data;
  const float perm[] = {3, 1, 2};
  const float grad[] = {0.5f, -0.5f};
  EXPECT_EQ(data.getFloatArrayOffset("noise_perm"), -1);
  // The single float takes slot 0, so the three of noise_perm fill 1 to 3 and the two of
  // noise_grad 4 and 5.
  EXPECT_EQ(data.addFloat(7.0f), 0);
  EXPECT_EQ(data.addFloatArray("noise_perm", perm, 3), 1);
  EXPECT_EQ(data.addFloatArray("noise_grad", grad, 2), 4);
  EXPECT_EQ(data.getFloatArrayOffset("noise_perm"), 1);
  EXPECT_EQ(data.getFloatArrayOffset("noise_grad"), 4);
  // The second copy is appended at 6 to 8. The first stays where it was, so offsets handed out
  // earlier remain valid.
  EXPECT_EQ(data.addFloatArray("noise_perm", perm, 3), 6);  // added again: the newer one answers
  EXPECT_EQ(data.getFloatArrayOffset("noise_perm"), 6);
  // A null pointer is accepted with a count of 0. The offset is the end of the store, and nothing
  // is added.
  EXPECT_EQ(data.addFloatArray("empty", nullptr, 0), 9);
  EXPECT_EQ(data.addFloatArray(nullptr, perm, 3), -1);
  // With a count above 0 the data must exist. A refused array leaves neither floats nor a name
  // behind.
  EXPECT_EQ(data.addFloatArray("bad", nullptr, 3), -1);
  EXPECT_EQ(data.addFloatArray("bad", perm, -1), -1);
  EXPECT_EQ(data.getFloatArrayOffset("bad"), -1);
  EXPECT_EQ(data.getFloatArrayOffset(nullptr), -1);
  const std::vector<float> want = {7, 3, 1, 2, 0.5f, -0.5f, 3, 1, 2};
  EXPECT_EQ(data.getFloats(), want);
}

TEST(OCLData, IncludeFilesAreNamedOnce) {
  OCLData data;
  data.addIncludeFile("noise.cl");
  data.addIncludeFile("spectrum.cl");
  data.addIncludeFile("noise.cl");
  data.addIncludeFile(nullptr);
  // The order of first adding is kept. The repeated name and the null add nothing.
  const std::vector<std::string> want = {"noise.cl", "spectrum.cl"};
  EXPECT_EQ(data.getIncludeFiles(), want);
}

// A plug-in with a real-time part that writes its name, and a texture part.
class Writer : public PluginBase, public RTTexInterface, public TextureInterface {
public:
  explicit Writer(const char* text) : text(text) {}
  PluginInterface* getInterface(PluginInterfaceId id) override {
    // With several bases the cast decides which base the pointer stands for, so the caller can
    // cast the result back to the interface it asked for.
    if (id == EXT_RTTEX) return static_cast<RTTexInterface*>(this);
    if (id == EXT_TEXTURE) return static_cast<TextureInterface*>(this);
    return PluginBase::getInterface(id);
  }
  PluginBase* getPlugin() override { return this; }
  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData* data) override {
    // One line per call lets the tests see which writer ran and count how often.
    source.printf("%s %s [%s] %s\n", text, output, varName, target);
    // The nested texture follows this writer's own line, so the outermost comes first. Nothing
    // here stops a ring; that is left to the dispatch.
    if (next) getRTTexInterfaceSource(next, output, varName, target, source, data);
    // The added float is the trace by which a test sees that the data object arrived.
    if (data) data->addFloat(1);
    return 1;
  }
  const char* text;
  TextureInterface* next = nullptr;  // a texture this one describes inside its own text
};

// A texture whose plug-in offers no real-time part, so the dispatch finds no writer and answers 0.
class Silent : public PluginBase, public TextureInterface {
public:
  PluginBase* getPlugin() override { return this; }
};

// A texture without an owning plug-in: the dispatch must check getPlugin() for null before asking
// for a writer.
class Orphan : public TextureInterface {
public:
  PluginBase* getPlugin() override { return nullptr; }
};

TEST(RTTexInterface, DispatchesToTheWriterOfTheTexturesOwner) {
  Writer caller("caller"), inner("inner");
  Silent silent;
  Orphan orphan;
  ShaderSource s;
  OCLData data;
  // The text must say "inner": the object the method is called on only dispatches, and the
  // texture's owner writes.
  EXPECT_EQ(caller.getRTTexInterfaceSource(static_cast<TextureInterface*>(&inner), "color", "v", "OCL", s, &data), 1);
  EXPECT_EQ(s.getText(), "inner color [v] OCL\n");
  EXPECT_EQ(data.getFloats().size(), 1u);  // the data object is handed on
  EXPECT_EQ(caller.getRTTexInterfaceSource(&silent, "color", "", "OCL", s, &data), 0);
  EXPECT_EQ(caller.getRTTexInterfaceSource(&orphan, "color", "", "OCL", s, &data), 0);
  EXPECT_EQ(caller.getRTTexInterfaceSource(nullptr, "color", "", "OCL", s, &data), 0);
  // The three calls that answered 0 must not have written even part of a line.
  EXPECT_EQ(s.getText(), "inner color [v] OCL\n");
}

TEST(RTTexInterface, ARingOfReferencesEnds) {
  Writer a("a"), b("b");
  a.next = static_cast<TextureInterface*>(&b);
  b.next = static_cast<TextureInterface*>(&a);
  ShaderSource s;
  // The answer is 1 although the ring is cut, because each writer ignores the result of its nested
  // call. The null data object is allowed too.
  EXPECT_EQ(a.getRTTexInterfaceSource(static_cast<TextureInterface*>(&a), "color", "", "MaterialDescriptor", s,
                                      nullptr),
            1);
  // Each writer entered adds exactly one newline, so the count equals the depth reached.
  size_t lines = 0;
  for (char c : s.getText()) lines += c == '\n';
  EXPECT_EQ(lines, size_t(RTTexInterface::maxSourceNesting));
}

}  // namespace

TEST(ShaderSource, ScopeParameterIdentifiers) {
  ShaderSource s;
  EXPECT_EQ(s.getScopeParamIdent("uvwOffset"), nullptr);
  s.setScopeParamIdent("uvwOffset", "UVWOffset");
  s.setScopeParamIdent("other", "o1");
  ASSERT_NE(s.getScopeParamIdent("uvwOffset"), nullptr);
  EXPECT_STREQ(s.getScopeParamIdent("uvwOffset"), "UVWOffset");
  // Setting a name again replaces its identifier and leaves the others alone. Look-ups distinguish
  // case, so "uvwoffset" is unknown.
  s.setScopeParamIdent("uvwOffset", "offset2");
  EXPECT_STREQ(s.getScopeParamIdent("uvwOffset"), "offset2");
  EXPECT_STREQ(s.getScopeParamIdent("other"), "o1");
  EXPECT_EQ(s.getScopeParamIdent("uvwoffset"), nullptr);
  EXPECT_EQ(s.getScopeParamIdent(nullptr), nullptr);
  // Declaring writes no text.
  EXPECT_EQ(s.getText(), "");
}
