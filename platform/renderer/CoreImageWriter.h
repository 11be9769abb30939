// The core's image writer: the object the output options name, whose
// plug-in answers the writer interfaces that the output and image-format
// settings hand their choices to (render-element naming, EXR, PNG, JPEG,
// TIFF, SGI, TGA). It only records what they ask; the program writes the
// files with `options()` and the element naming.
// Owned by the render loop for one render; set up and read on the thread
// that runs the settings' set-ups, never while regions render.
#pragma once
#include "framework/base/PluginBase.h"
#include "platform/core/TeskImageWriter.h"
#include "platform/imagefile/ImageWriteOptions.h"

#include <initializer_list>

namespace TUtils {

class ProgressCallback;

class CoreImageWriter : public PluginBase {
public:
  // Values the writer cannot write are reported through `progress` (may be
  // null) with the value used instead.
  explicit CoreImageWriter(ProgressCallback* progress);
  PluginInterface* getInterface(PluginInterfaceId id) override;
  // The interface the output options hold.
  PluginInterface* outputInterface() { return &elements; }
  const ImageWriteOptions& options() const { return written; }
  const ElementFileNaming& naming() const { return elementNaming; }

private:
  template <class Interface>
  struct Part : Interface {
    explicit Part(CoreImageWriter& owner) : owner(owner) {}
    PluginBase* getPlugin() override { return &owner; }
    CoreImageWriter& owner;
  };
  struct Elements final : Part<ImageWriterRenderElements> {
    using Part::Part;
    void setSeparator(char separator) override;
    void setFramePadding(int padding) override;
    void setSeparateFolders(int on) override { owner.elementNaming.separateFolders = on != 0; }
  };
  struct EXR final : Part<ImageWriterEXR> {
    using Part::Part;
    void setCompression(int compression) override;
    void setBitsPerChannel(int bits) override;
    void setExtraAttributes(const CharString* attributes) override;
    void setCameraHeader(const EXRCameraHeader* header) override;
  };
  struct PNG final : Part<ImageWriterPNG> {
    using Part::Part;
    void setCompression(int compression) override;
    void setBitsPerChannel(int bits) override;
  };
  struct JPEG final : Part<ImageWriterJPEG> {
    using Part::Part;
    void setQuality(int quality) override;
  };
  struct TIFF final : Part<ImageWriterTIFF> {
    using Part::Part;
    void setBitsPerChannel(int bits) override;
  };
  struct SGI final : Part<ImageWriterSGI> {
    using Part::Part;
    void setBitsPerChannel(int bits) override;
  };
  struct TGA final : Part<ImageWriterTGA> {
    using Part::Part;
    void setCompression(int compression) override;
  };

  // `value` when it is one of `allowed`, else `fallback`, reported.
  int checked(const char* what, int value, std::initializer_list<int> allowed, int fallback);

  ProgressCallback* progress;
  ImageWriteOptions written;
  ElementFileNaming elementNaming;
  Elements elements{*this};
  EXR exr{*this};
  PNG png{*this};
  JPEG jpeg{*this};
  TIFF tiff{*this};
  SGI sgi{*this};
  TGA tga{*this};
};

}  // namespace TUtils
