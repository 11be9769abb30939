// tesk_TestProjectionPlugins: what the projection's tests hand it.
// TestBitmapBuffer answers EXT_BITMAP_BUFFER with a bitmap of `width` by
// `height` pixels, for the bitmap fitting before any bitmap texture exists;
// its pixels are the colours of `texels` (row by row from the top, read at
// frame start), or black when the list does not hold width x height of them. TestProjectionCamera is a camera-settings plug-in
// whose projection set-up installs a ProjectionTestCamera in the record's
// camera slot (camera type 0).
#include "cameras/uvwgenprojection/tests/plugins/ProjectionTestCamera.h"
#include "framework/ParamBlock.h"
#include "framework/PluginDescList.h"
#include "framework/base/TeskPlugin.h"
#include "platform/core/BitmapTexels.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskSequenceData.h"
#include "platform/core/TeskTexture.h"
#include "raycast/settingsbase/TeskRenderSettings.h"

namespace TUtils {

namespace {

class TestBitmapBuffer : public TeskPlugin, public BitmapBufferInterface {
public:
  explicit TestBitmapBuffer(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  static void declareParams(ParamBlock<TestBitmapBuffer> p) {
    p.Int("width", 2, "The bitmap's width in pixels").bind(&TestBitmapBuffer::width);
    p.Int("height", 1, "The bitmap's height in pixels").bind(&TestBitmapBuffer::height);
    p.List("texels", "The pixels' colours, row by row from the top");
  }
  void frameBegin(TeskRenderer* renderer) override {
    TeskPlugin::frameBegin(renderer);
    pixels = BitmapTexels();
    TeskPluginParameter* list = getParameter("texels");
    const long count = long(width) * long(height);
    if (!list || width <= 0 || height <= 0 || list->getCount() != count) return;
    pixels = BitmapTexels(width, height);
    for (int i = 0; i < count; i++) pixels.texels[size_t(i)] = AColor(list->getColor(i), 1);
  }
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_BITMAP_BUFFER) return static_cast<BitmapBufferInterface*>(this);
    return TeskPlugin::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  void getBitmapSize(int& w, int& h) override {
    w = width;
    h = height;
  }
  AColor getPixel(float x, float y, int) override { return pixels.read(x, y); }
  int width = 2, height = 1;
  BitmapTexels pixels;
};

class TestProjectionCamera : public TeskRenderSettings {
public:
  explicit TestProjectionCamera(TeskPluginDesc* desc) : TeskRenderSettings(desc), projection(*this) {}
  static void declareParams(ParamBlock<TestProjectionCamera>) {}
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_TESK_SETUP_FOR_PROJECTION) return &projection;
    return TeskRenderSettings::getInterface(id);
  }
  // As the core's settings object it changes nothing.
  void setupSequenceData(TeskSequenceData&) override {}

  class Projection : public TeskSetupForProjectionInterface {
  public:
    explicit Projection(TestProjectionCamera& owner) : owner(owner) {}
    PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(&owner); }
    void setupSequenceData(TeskSequenceData& sdata) override {
      sdata.camera = &owner.camera;
      sdata.cameraType = 0;
    }
    void setupFrameData(TeskFrameData&) override {}
    TestProjectionCamera& owner;
  };

  ProjectionTestCamera camera;
  Projection projection;
};

PluginClassDesc<TestBitmapBuffer> testBitmapBufferDesc(2026121749, "TestBitmapBuffer",
                                                       {EXT_TESK_PLUGIN, EXT_BITMAP_BUFFER}, true);
PluginClassDesc<TestProjectionCamera> testProjectionCameraDesc(2026121748, "TestProjectionCamera",
                                                               {EXT_TESK_PLUGIN, EXT_RENDER_SETTINGS}, true);
ListLibDesc libDesc("TestProjectionPlugins", "Test bitmap buffer and projection camera");

}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
