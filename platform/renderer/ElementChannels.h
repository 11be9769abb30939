// The host render elements of a render (HostRenderElement), fed from the
// render channels their callbacks name, as the renderer for the host feeds
// them: attach (attachToRenderer, readOptions) to the render's TRenderer,
// whose table then holds their RegionChannelCallback parts, frameBegin at
// the frame's start, detachFromRenderer at the end. Per pixel each
// element's accumulator is cleared, each camera sample's value of its
// channel added with addScaled, and readPixel reads the pixel from the sum
// and its weight (the sample count) or from the filtered value (the sum
// over the weight: the render's channels are the mean of the pixel's own
// samples, also under an image filter); mapColor then applies the render's
// colour mapping. The values are the callback's: their size comes from its
// valueKind, so other formats add a size and a conversion to the image
// here. Each element's image goes beside the output as
// "<output>.<element name>.exr".
//
// Ownership and threads: the images belong to the render; each render
// thread has its own ElementFeed and writes only the pixels it renders.
#pragma once
#include "platform/core/RegionChannelCallback.h"
#include "platform/host/trender/TRenderer.h"
#include "platform/imagefile/ImageFile.h"
#include "platform/renderer/ChannelImages.h"

#include <string>
#include <vector>

namespace TUtils {

class HostRenderElement;

// The render's colour mapping of output values: the exposure, then the clamp.
class RenderColorMapper final : public ColorMapper {
public:
  RenderColorMapper(const Color& exposure, bool clamp, float clampLevel)
      : exposure(exposure), clamp(clamp), clampLevel(clampLevel) {}
  Color mapped(const Color& c) const;
  void map(Color& result, const Color& in, int, void*) override { result = mapped(in); }

private:
  Color exposure;
  bool clamp;
  float clampLevel;
};

class ElementChannels {
public:
  struct Element {
    std::string pluginName;
    std::string fileName;  // the element name as a file name part
    RegionChannelCallback* callback = nullptr;
    int channel = -1;
    int valueBytes = 0;
    Image image;
  };

  // Attaches the scene's enabled elements (in scene order); false with the
  // message naming the plug-in at fault (an element that joins no channel,
  // whose value format is unknown, or whose name gives another element's
  // file). Detach ends every attached one, also after a failure.
  bool attach(const std::vector<HostRenderElement*>& elements, std::string& error);
  // Each element's image, width x height, black.
  void allocate(int width, int height);
  void frameBegin(const TRenderFrame& frame);
  void detach();

  bool empty() const { return elements.empty(); }
  const std::vector<Element>& list() const { return elements; }
  std::vector<Element>& list() { return elements; }
  // The channels the elements read, each once, in the order they first appear.
  std::vector<int> channelIds() const;

private:
  std::vector<HostRenderElement*> attached;
  std::vector<Element> elements;
  TRenderer renderer;
};

// One render thread's part of the feeding: the elements' accumulators.
class ElementFeed {
public:
  // `slots`: per element, its channel's index among the sample's channels.
  ElementFeed(ElementChannels& elements, const SampleChannels& prototype);
  void beginPixel();
  void addSample(const SampleChannels& sample);
  void finishPixel(int x, int y, int samples, ColorMapper* mapper);

private:
  ElementChannels* channels;
  std::vector<int> slots;
  std::vector<std::vector<unsigned char>> sums, filtered, out;
};

// elementImagePath (ChannelImages.h) names an element's file.

}  // namespace TUtils
