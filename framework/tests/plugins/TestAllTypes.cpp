// A test-only plug-in library: one class with a parameter of every type, a
// class without a parameter description, and a static geometry source, all in
// the library's descriptor list. Used by the framework's and paramdump's tests.
#include "framework/PluginDescList.h"
#include "framework/TeskStaticGeomSource.h"
#include "platform/core/TeskTexture.h"

using namespace TUtils;

namespace {

// The value types, declared by a base class as a family's common block is:
// its block comes first in TestAllTypes's listing.
class TestValueTypes : public TeskPlugin {
public:
  explicit TestValueTypes(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  static void declareParams(ParamBlock<TestValueTypes> p);

  int intValue = 0, boolValue = 0;
  float floatValue = 0;
  double doubleValue = 0;
  Vector vectorValue;
  Color colorValue;
  AColor acolorValue;
  Matrix matrixValue;
  Transform transformValue;
  CharString stringValue;
};

void TestValueTypes::declareParams(ParamBlock<TestValueTypes> p) {
  using T = TestValueTypes;
  // The defaults differ from the fields' initial values, 7 against 0 here and 0.5 against 0 in the
  // next line, so an applied default can be told from a field left untouched.
  p.Int("int_value", 7, "An integer").bind(&T::intValue);
  p.Float("float_value", 0.5f, "A float").bind(&T::floatValue);
  p.Double("double_value", 2.25, "A double").bind(&T::doubleValue);
  // Binds to an int field; the class has no bool member.
  p.Bool("bool_value", true, "A bool").bind(&T::boolValue);
  p.Vector("vector_value", Vector(1, 2, 3), "A vector").bind(&T::vectorValue);
  p.Color("color_value", Color(0.25f, 0.5f, 0.75f), "A colour").bind(&T::colorValue);
  p.AColor("acolor_value", AColor(0.1f, 0.2f, 0.3f, 0.4f), "A colour with alpha").bind(&T::acolorValue);
  p.Matrix("matrix_value", Matrix::identity(), "A matrix").bind(&T::matrixValue);
  p.Transform("transform_value", Transform::identity(), "A transform").bind(&T::transformValue);
  p.String("string_value", "text", "A string").hint("attributes: file").bind(&T::stringValue);
}

// What another plug-in reaches as one of this object's outputs.
class OutputPart : public TextureInterface {
public:
  explicit OutputPart(PluginBase* owner) : owner(owner) {}
  PluginBase* getPlugin() override { return owner; }

private:
  // Not owned: TestAllTypes holds its parts as members and passes itself, so the owner lives as
  // long as the part.
  PluginBase* owner;
};

// The lists read whole.
struct ListValues {
  // Both fields point to the parameter object itself, not to converted values, and start out null.
  TeskPluginParameter* list = nullptr;
  TeskPluginParameter* vectors = nullptr;
};

class TestAllTypes : public TestValueTypes {
public:
  explicit TestAllTypes(TeskPluginDesc* desc) : TestValueTypes(desc) {}
  static void declareParams(ParamBlock<TestAllTypes> p);

  PluginBase* pluginValue = nullptr;
  TextureInterface* textureValue = nullptr;
  TextureFloatInterface *floatTexture = nullptr, *floatTextureDefault = nullptr;
  PluginBase *intTexture = nullptr, *vectorTexture = nullptr, *matrixTexture = nullptr, *transformTexture = nullptr;
  ListValues lists;
  int fourInts = 0;  // the first of the four
  // The parts are built while this object is still under construction, which works because
  // OutputPart's constructor only stores the pointer.
  OutputPart outColor{static_cast<TeskPlugin*>(this)};
  OutputPart outFloat{static_cast<TeskPlugin*>(this)};
};

void TestAllTypes::declareParams(ParamBlock<TestAllTypes> p) {
  using T = TestAllTypes;
  // Has to stay ahead of the other declarations to keep the ten value types at the head of the
  // listing; the block for this class is passed on as one for its base.
  TestValueTypes::declareParams(p);
  p.Plugin("plugin_value", EXT_TESK_PLUGIN, "A plug-in").bind(&T::pluginValue);
  p.Texture("texture_value", AColor(1, 1, 1, 1), "A texture").bind(&T::textureValue);
  // record() steps into the nested struct, so bind() takes a member of ListValues instead of one
  // of TestAllTypes.
  p.record(&T::lists).List("list_value", "A list of any length").bind(&ListValues::list);
  p.TextureFloat("float_texture", "A float texture without default").bind(&T::floatTexture);
  p.TextureFloat("float_texture_default", 0.5f, "A float texture with default").bind(&T::floatTextureDefault);
  p.TextureInt("int_texture", 3, "An integer texture").bind(&T::intTexture);
  p.TextureVector("vector_texture", "A vector texture").bind(&T::vectorTexture);
  p.TextureMatrix("matrix_texture", "A matrix texture").bind(&T::matrixTexture);
  p.TextureTransform("transform_texture", "A transform texture").bind(&T::transformTexture);
  // The same record as for list_value, entered a second time after other parameters. Here list()
  // makes a list out of a typed Vector parameter, while List() above names no element type.
  p.record(&T::lists).Vector("vectors", Vector(0, 0, 0), "A list of vectors").list().bind(&ListValues::vectors);
  p.Int("four_ints", 0, "Exactly four integers").count(4).bind(&T::fourInts);
  p.OutputTexture("out_color", "The colour output").bind(&T::outColor);
  p.OutputTextureFloat("out_float", "The float output").bind(&T::outFloat);
  // The last four outputs have only a name: no description and no bound part, unlike out_color and
  // out_float.
  p.OutputTextureInt("out_int");
  p.OutputTextureVector("out_vector");
  p.OutputTextureMatrix("out_matrix");
  p.OutputTextureTransform("out_transform");
}

// Has no declareParams, so its descriptor below is given nullptr after the name.
class TestNoParams : public TeskPlugin {
public:
  explicit TestNoParams(TeskPluginDesc* desc) : TeskPlugin(desc) {}
};

class TestFloatTexture : public TeskPlugin {
public:
  explicit TestFloatTexture(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  static void declareParams(ParamBlock<TestFloatTexture> p) {
    p.TextureFloat("input", "A float texture input").bind(&TestFloatTexture::input);
    p.OutputTextureFloat("out_value", "A float texture output");
  }
  TextureFloatInterface* input = nullptr;
};

class TestGeomSource : public TeskStaticGeomSource {
public:
  explicit TestGeomSource(TeskPluginDesc* desc) : TeskStaticGeomSource(desc) {}
  BaseInstance* newInstance(MaterialInterface* material, BSDFInterface* bsdf, int renderID, PluginBase* registry,
                            LightListInterface* lightList, const Transform& tm, int objectID,
                            const char* userAttributes, int primaryVisibility) override {
    // A plain BaseInstance without geometry of its own; this class keeps no pointer to it.
    return new BaseInstance(static_cast<TeskPlugin*>(this), material, bsdf, renderID, registry, lightList,
                            TraceTransform(tm), objectID, userAttributes, primaryVisibility);
  }
};

// Defined ahead of the class descriptors because objects of one source file are constructed in the
// order of their definitions, so the list exists by the time they are made.
ListLibDesc libDesc("TestAllTypes", "Test plug-ins with a parameter of every type");
PluginClassDesc<TestAllTypes> allTypesDesc(2026121601, "TestAllTypes", {EXT_TESK_PLUGIN}, true);
PluginClassDesc<TestNoParams> noParamsDesc(2026121602, "TestNoParams", nullptr, {EXT_TESK_PLUGIN}, true);
PluginClassDesc<TestFloatTexture> floatTextureDesc(2026121603, "TestFloatTexture", {EXT_TESK_PLUGIN}, true);
PluginClassDesc<TestGeomSource> geomSourceDesc(2026121604, "TestGeomSource", nullptr,
                                               {EXT_TESK_PLUGIN, EXT_STATIC_GEOM_SOURCE}, true);

}  // namespace

// Stands outside the unnamed namespace to have external linkage. The descriptor returned is a
// static object, which the caller must not delete.
TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &libDesc; }
