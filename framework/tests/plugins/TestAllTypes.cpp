// A test-only plug-in library: one class with a parameter of every type, a
// class without a parameter description, and a static geometry source, all in
// the library's descriptor list. Used by the framework's and paramdump's tests.
#include "framework/PluginDescList.h"
#include "framework/TeskStaticGeomSource.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"

using namespace TUtils;

namespace {

class TextureInterfaceStub : public PluginInterface {};

struct AllTypesParams : TeskParameterListDesc {
  AllTypesParams() {
    addParamInt("int_value", 7, -1, "An integer");
    addParamFloat("float_value", 0.5f, -1, "A float");
    addParamDouble("double_value", 2.25, -1, "A double");
    addParamBool("bool_value", true, -1, "A bool");
    addParamVector("vector_value", Vector(1, 2, 3), -1, "A vector");
    addParamColor("color_value", Color(0.25f, 0.5f, 0.75f), -1, "A colour");
    addParamAColor("acolor_value", AColor(0.1f, 0.2f, 0.3f, 0.4f), -1, "A colour with alpha");
    addParamMatrix("matrix_value", Matrix::identity(), -1, "A matrix");
    addParamTransform("transform_value", Transform::identity(), -1, "A transform");
    addParamString("string_value", "text", -1, "A string", "attributes: file");
    addParamPlugin("plugin_value", EXT_TESK_PLUGIN, -1, "A plug-in");
    addParamTexture("texture_value", AColor(1, 1, 1, 1), -1, "A texture");
    addParam("list_value", PARAM_LIST, 0, "A list of any length");
    addParamTextureFloat("float_texture", -1, "A float texture without default");
    addParamTextureFloat("float_texture_default", 0.5f, -1, "A float texture with default");
    addParamTextureInt("int_texture", 3, -1, "An integer texture");
    addParamTextureVector("vector_texture", -1, "A vector texture");
    addParamTextureMatrix("matrix_texture", -1, "A matrix texture");
    addParamTextureTransform("transform_texture", -1, "A transform texture");
    addParamVector("vectors", Vector(0, 0, 0), 0, "A list of vectors");
    addParamInt("four_ints", 0, 4, "Exactly four integers");
    addOutputParamTexture("out_color", "The colour output");
    addOutputParamTextureFloat("out_float", "The float output");
    addOutputParamTextureInt("out_int", nullptr);
    addOutputParamTextureVector("out_vector", nullptr);
    addOutputParamTextureMatrix("out_matrix", nullptr);
    addOutputParamTextureTransform("out_transform", nullptr);
  }
} allTypesParams;

struct FloatTextureParams : TeskParameterListDesc {
  FloatTextureParams() {
    addParamTextureFloat("input", -1, "A float texture input");
    addOutputParamTextureFloat("out_value", "A float texture output");
  }
} floatTextureParams;

class TestAllTypes : public TeskPlugin {
public:
  explicit TestAllTypes(TeskPluginDesc* desc) : TeskPlugin(desc) {
    paramList->setParamCache("int_value", &intValue);
    paramList->setParamCache("float_value", &floatValue);
    paramList->setParamCache("vector_value", &vectorValue);
    paramList->setParamCache("string_value", &stringValue);
  }
  int intValue = 0;
  float floatValue = 0;
  Vector vectorValue;
  CharString stringValue;
};

class TestNoParams : public TeskPlugin {
public:
  explicit TestNoParams(TeskPluginDesc* desc) : TeskPlugin(desc) {}
};

class TestFloatTexture : public TeskPlugin {
public:
  explicit TestFloatTexture(TeskPluginDesc* desc) : TeskPlugin(desc) {}
};

class TestGeomSource : public TeskStaticGeomSource {
public:
  explicit TestGeomSource(TeskPluginDesc* desc) : TeskStaticGeomSource(desc) {}
  BaseInstance* newInstance(MaterialInterface* material, BSDFInterface* bsdf, int renderID, PluginBase* registry,
                            LightListInterface* lightList, const Transform& tm, int objectID,
                            const char* userAttributes, int primaryVisibility) override {
    return new BaseInstance(static_cast<TeskPlugin*>(this), material, bsdf, renderID, registry, lightList,
                            TraceTransform(tm), objectID, userAttributes, primaryVisibility);
  }
};

ListLibDesc libDesc("TestAllTypes", "Test plug-ins with a parameter of every type");
PluginClassDesc<TestAllTypes> allTypesDesc(2026121601, "TestAllTypes", &allTypesParams, {EXT_TESK_PLUGIN}, true);
PluginClassDesc<TestNoParams> noParamsDesc(2026121602, "TestNoParams", nullptr, {EXT_TESK_PLUGIN}, true);
PluginClassDesc<TestFloatTexture> floatTextureDesc(2026121603, "TestFloatTexture", &floatTextureParams,
                                                   {EXT_TESK_PLUGIN}, true);
PluginClassDesc<TestGeomSource> geomSourceDesc(2026121604, "TestGeomSource", nullptr,
                                               {EXT_TESK_PLUGIN, EXT_STATIC_GEOM_SOURCE}, true);

}  // namespace

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &libDesc; }
