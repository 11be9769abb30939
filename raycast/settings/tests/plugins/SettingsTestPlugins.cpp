// Test-only stand-ins for what the settings and the light linker meet in a
// scene: a light, a scene node with a render identifier, a volumetric, a
// texture, a plug-in that answers EXT_GEOM_GEN without being a node, and an
// image writer that records what the output settings tell it.
#include "framework/PluginDescList.h"
#include "platform/core/TeskLights.h"
#include "platform/core/TeskNode.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskTexture.h"
#include "platform/core/TeskVolume.h"
#include "raycast/settings/tests/plugins/TestImageWriter.h"

#include <cstdio>
#include <cstring>

using namespace TUtils;

namespace {

// A light reduced to its identity: it can be found through EXT_LIGHT and named in a list, but adds
// black and keeps no state.
class TestLight : public TeskPlugin, public LightInterface {
public:
  explicit TestLight(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  // Leads from the light part back to the whole plug-in, for code that holds only a LightInterface
  // pointer.
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  PluginInterface* getInterface(PluginInterfaceId id) override {
    // The cast selects the light part of the object. Callers cast the returned pointer down to the
    // interface they asked for, so it has to point at that part and not at the TeskPlugin side.
    if (id == EXT_LIGHT) return static_cast<LightInterface*>(this);
    return TeskPlugin::getInterface(id);
  }
  // A light that gives no light: the linker tests only name it.
  Color illuminate(TeskContext&, BRDFSampler&, IrradSample*) override { return Color(0.0f); }
  // Channels passed in are dropped and the count stays 0, so a loop over the channels never
  // reaches getRenderChannel.
  void addRenderChannel(int) override {}
  int getRenderChannelCount() override { return 0; }
  int getRenderChannel(int) override { return 0; }
};

// Has both a geometry part and a node part, but getInterface adds an answer only for the geometry
// id. TestNotANode below gives the same answer without the node part.
class TestNode : public TeskPlugin, public GeomGenInterface, public TeskNodeInterface {
public:
  explicit TestNode(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  static void declareParams(ParamBlock<TestNode> p) {
    p.Int("render_id", 0, "The node's render identifier").bind(&TestNode::renderID);
  }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_GEOM_GEN) return static_cast<GeomGenInterface*>(this);
    return TeskPlugin::getInterface(id);
  }
  // The conditional applies to the whole "or": with render_id 7 the result is 7 when the context
  // has neither a volume nor a volume hook, and -1 when it has either one.
  int getRenderID(TeskContext& context) override { return context.volume || context.volumeHook ? -1 : renderID; }
  // Starts at the default that declareParams gives for render_id, so a node reports 0 before a
  // value is read too.
  int renderID = 0;
};

// Answers EXT_GEOM_GEN but has no node part.
class TestNotANode : public TeskPlugin, public GeomGenInterface {
public:
  explicit TestNotANode(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  PluginInterface* getInterface(PluginInterfaceId id) override {
    // The answer looks just like TestNode's, so this id alone does not prove that an object is a
    // node; the code under test has to check for the node part as well.
    if (id == EXT_GEOM_GEN) return static_cast<GeomGenInterface*>(this);
    return TeskPlugin::getInterface(id);
  }
};

// Adds only the id lookup; the volumetric operations stay as the interface defines them.
class TestVolume : public TeskPlugin, public VolumetricInterface {
public:
  explicit TestVolume(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_VOLUMETRIC) return static_cast<VolumetricInterface*>(this);
    return TeskPlugin::getInterface(id);
  }
};

// Like TestVolume, it exists to be recognised by its interface id and overrides no texture
// operation.
class TestTexture : public TeskPlugin, public TextureInterface {
public:
  explicit TestTexture(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_TEXTURE) return static_cast<TextureInterface*>(this);
    return TeskPlugin::getInterface(id);
  }
};

// Each writer interface is a part of its own, so that the operations the
// formats share (compression, bits per channel) are logged by format.
class TestImageWriter : public TeskPlugin, public TestWriterLog {
public:
  explicit TestImageWriter(TeskPluginDesc* desc) : TeskPlugin(desc) {
    // Each part needs the way back to the writer, for getPlugin and for the log. The pointers
    // refer to this very object, so a copied writer would have parts that still log to the first
    // one.
    elements.w = exr.w = png.w = jpeg.w = tiff.w = sgi.w = tga.w = this;
  }
  static void declareParams(ParamBlock<TestImageWriter> p) {
    // The member bound here is the parameter object, not its text, so answers() can ask it for the
    // current string and can tell when there is none.
    p.String("formats", "", "The writer interfaces answered, separated by spaces").bind(&TestImageWriter::formats);
  }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  PluginInterface* getInterface(PluginInterfaceId id) override {
    // Answered whatever `formats` says, so a test can read the log even of a writer that offers no
    // format.
    if (id == EXT_TEST_WRITER_LOG) return static_cast<TestWriterLog*>(this);
    // A format that is not listed falls through to the base class, as if the writer had no such
    // part. The pointer returned is to a member, so it is valid only as long as the writer.
    if (id == EXT_IMAGE_WRITER_RENDER_ELEMENTS && answers("elements")) return &elements;
    if (id == EXT_IMAGE_WRITER_EXR && answers("exr")) return &exr;
    if (id == EXT_IMAGE_WRITER_PNG && answers("png")) return &png;
    if (id == EXT_IMAGE_WRITER_JPEG && answers("jpeg")) return &jpeg;
    if (id == EXT_IMAGE_WRITER_TIFF && answers("tiff")) return &tiff;
    if (id == EXT_IMAGE_WRITER_SGI && answers("sgi")) return &sgi;
    if (id == EXT_IMAGE_WRITER_TGA && answers("tga")) return &tga;
    return TeskPlugin::getInterface(id);
  }

  const std::vector<std::string>& calls() override { return log; }
  const EXRCameraHeader& lastHeader() override { return header; }
  const CharString* lastExtraAttributes() override { return extra; }

  // One log serves the parts together, so the order of calls across formats is kept. A line is the
  // name, a space and the value, as in "png.compression 3"; an empty value leaves the space at the
  // end.
  void add(const char* what, const std::string& value) { log.push_back(std::string(what) + " " + value); }

  struct Elements : ImageWriterRenderElements {
    TestImageWriter* w = nullptr;
    PluginBase* getPlugin() override { return w; }
    // Built as a one-character string, so the log shows the character itself and not its numeric
    // code.
    void setSeparator(char separator) override { w->add("elements.separator", std::string(1, separator)); }
    void setFramePadding(int padding) override { w->add("elements.padding", std::to_string(padding)); }
    void setSeparateFolders(int on) override { w->add("elements.separateFolders", std::to_string(on)); }
  } elements;
  struct Exr : ImageWriterEXR {
    TestImageWriter* w = nullptr;
    PluginBase* getPlugin() override { return w; }
    void setCompression(int c) override { w->add("exr.compression", std::to_string(c)); }
    void setBitsPerChannel(int b) override { w->add("exr.bitsPerChannel", std::to_string(b)); }
    void setExtraAttributes(const CharString* attributes) override {
      // Keeps the caller's pointer, not a copy, so a test can check which string object was
      // passed. That object must still exist when lastExtraAttributes() is used to read it.
      w->extra = attributes;
      // Tells three cases apart in the log: a null pointer gives "<null>", a string without a
      // buffer gives an empty value, and otherwise the text itself is logged.
      w->add("exr.extraAttributes", attributes ? (attributes->ptr() ? attributes->ptr() : "") : "<null>");
    }
    void setCameraHeader(const EXRCameraHeader* h) override {
      // Copied by value, so lastHeader() does not depend on how long the caller's header lives.
      // The pointer must not be null. The log line only marks the call; the contents are read
      // through lastHeader().
      w->header = *h;
      w->add("exr.cameraHeader", "");
    }
  } exr;
  struct Png : ImageWriterPNG {
    TestImageWriter* w = nullptr;
    PluginBase* getPlugin() override { return w; }
    void setCompression(int c) override { w->add("png.compression", std::to_string(c)); }
    void setBitsPerChannel(int b) override { w->add("png.bitsPerChannel", std::to_string(b)); }
  } png;
  struct Jpeg : ImageWriterJPEG {
    TestImageWriter* w = nullptr;
    PluginBase* getPlugin() override { return w; }
    void setQuality(int q) override { w->add("jpeg.quality", std::to_string(q)); }
  } jpeg;
  struct Tiff : ImageWriterTIFF {
    TestImageWriter* w = nullptr;
    PluginBase* getPlugin() override { return w; }
    void setBitsPerChannel(int b) override { w->add("tiff.bitsPerChannel", std::to_string(b)); }
  } tiff;
  struct Sgi : ImageWriterSGI {
    TestImageWriter* w = nullptr;
    PluginBase* getPlugin() override { return w; }
    void setBitsPerChannel(int b) override { w->add("sgi.bitsPerChannel", std::to_string(b)); }
  } sgi;
  struct Tga : ImageWriterTGA {
    TestImageWriter* w = nullptr;
    PluginBase* getPlugin() override { return w; }
    void setCompression(int c) override { w->add("tga.compression", std::to_string(c)); }
  } tga;

private:
  // Reads the value given now, so that the formats hold from the moment the scene sets them.
  bool answers(const char* name) {
    readGivenValues(*this);
    const char* list = formats ? formats->getString() : nullptr;
    if (!list) return false;
    const size_t n = std::strlen(name);
    // Looks for the name as a whole word. In "xpng png" the first hit for "png" follows an x and
    // is rejected; the search resumes one character later and accepts the second, which follows a
    // space and ends the text. Testing p == list first keeps p[-1] from reading before the start.
    for (const char* p = std::strstr(list, name); p; p = std::strstr(p + 1, name))
      if ((p == list || p[-1] == ' ') && (p[n] == 0 || p[n] == ' ')) return true;
    return false;
  }

  TeskPluginParameter* formats = nullptr;
  std::vector<std::string> log;
  EXRCameraHeader header;
  // Null until setExtraAttributes is called, and also after a call that passed null.
  const CharString* extra = nullptr;
};

ListLibDesc libDesc("SettingsTestPlugins", "Scene stand-ins for the settings tests");
// The classes without declareParams pass nullptr as the third argument; TestNode and
// TestImageWriter declare parameters and leave it out.
PluginClassDesc<TestLight> lightDesc(2026121701, "TestLight", nullptr, {EXT_TESK_PLUGIN, EXT_LIGHT}, true);
PluginClassDesc<TestNode> nodeDesc(2026121702, "TestNode", {EXT_TESK_PLUGIN, EXT_GEOM_GEN}, true);
PluginClassDesc<TestNotANode> notANodeDesc(2026121703, "TestNotANode", nullptr, {EXT_TESK_PLUGIN, EXT_GEOM_GEN}, true);
PluginClassDesc<TestVolume> volumeDesc(2026121704, "TestVolume", nullptr, {EXT_TESK_PLUGIN, EXT_VOLUMETRIC}, true);
PluginClassDesc<TestTexture> textureDesc(2026121705, "TestTexture", nullptr, {EXT_TESK_PLUGIN, EXT_TEXTURE}, true);
// Lists only the plug-in interface, since the format interfaces an object answers depend on its
// own `formats` value.
PluginClassDesc<TestImageWriter> writerDesc(2026121706, "TestImageWriter", {EXT_TESK_PLUGIN}, true);

}  // namespace

// The descriptors above have internal linkage, so this exported function is how the loading
// program reaches them. The result points to a static object, which the caller must not delete.
TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &libDesc; }
