// The host render elements of a render (HostRenderElement) and the
// renderer's channel table they join, fed as the renderer for the host
// feeds them. Attach runs each enabled element's attachToRenderer
// (setupChannels: it appends its region-channel callbacks to the table,
// the append position being the channel index, and may put its
// intersection shader at the head of the chain) and readOptions
// (updateParams); frameBegin starts the frames; detach ends the render.
//
// Per camera sample (ElementFeed) the sample's channel buffer (one slot per
// channel, TeskChannelBuffer) is zeroed; the shader chain shades the
// sample with the buffer lent to its context, the shaders adding to the
// channels they own (type channelTypeElement); channels of another type
// get the sample's stored value of the render channel they name
// (mergeValue), which their shader may have rewritten in its element part
// (TeskChannelBuffer::storedValue; a bumped-normal value is six floats). A sample
// whose object's surface properties say it generates no render elements
// gives every channel zero. Each slot is then added to the pixel's raw sum
// (addWeightedColor, weight 1; a pixel of one sample in the mode
// channelAccumulateWhole). At the pixel's end the filtered value is the raw
// sum scaled by 1 / samples (scaleWeighted), readPixel reads the pixel from
// the raw source (the sum and its sample count) and the filtered one (every
// channel's sources at hand by index), and mapColor applies the render's
// colour mapping. Values of format 1 (one float) are written as grey,
// those of formats 2 and 5 as their three floats; each channel's image
// goes beside the output as "<output>.<channel name>.exr".
//
// Ownership and threads: the images belong to the render; each render
// thread has its own ElementFeed and writes only the pixels it renders;
// nothing is allocated per sample or pixel.
#pragma once
#include "platform/core/RegionChannelCallback.h"
#include "platform/core/TeskChannelBuffer.h"
#include "platform/host/trender/TRenderer.h"
#include "platform/imagefile/ImageFile.h"
#include "platform/renderer/ChannelImages.h"

#include <string>
#include <vector>

namespace TUtils {

class HostRenderElement;
class TeskIntersectionShader;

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
  // One channel of the renderer's table; its index is its place in list().
  struct Element {
    std::string pluginName;  // of the element that registered it
    std::string fileName;    // the channel name as a file name part
    RegionChannelCallback* callback = nullptr;
    int channel = -1;        // its type: channelTypeElement, or the render channel it shows
    int format = 0;          // its valueKind
    int valueBytes = 0;
    Image image;
  };

  // Attaches the scene's enabled elements (in scene order); false with the
  // message naming the plug-in at fault (an element that joins no channel,
  // a channel whose value format tesk-render cannot write, whose type is
  // none, or whose name gives another channel's file). Detach ends every
  // attached one, also after a failure.
  bool attach(const std::vector<HostRenderElement*>& elements, std::string& error);
  // Each channel's image, width x height, black.
  void allocate(int width, int height);
  void frameBegin(const TRenderFrame& frame);
  void detach();

  bool empty() const { return elements.empty(); }
  const std::vector<Element>& list() const { return elements; }
  std::vector<Element>& list() { return elements; }
  // The render channels the channels of another type than
  // channelTypeElement read, each once, in the order they first appear.
  std::vector<int> channelIds() const;
  // The head of the renderer's intersection-shader chain, or null.
  TeskIntersectionShader* shaderChain() const { return renderer.intersectionShader; }
  TRenderer& renderTable() { return renderer; }

private:
  std::vector<HostRenderElement*> attached;
  std::vector<Element> elements;
  TRenderer renderer;
};

// One render thread's part of the feeding: the sample's channel buffer and
// the pixel's sums.
class ElementFeed {
public:
  // `prototype`: the sample's render channels, which the channels of other
  // types read by their index there.
  ElementFeed(ElementChannels& elements, const SampleChannels& prototype);
  void beginPixel();
  // A new camera sample: its channel buffer zeroed.
  void beginSample() { buffer.zero(); }
  // What the sample's context is lent while the chain shades it.
  TeskChannelBuffer* sampleBuffer() { return &buffer; }
  // The sample's render channels into the channels that show them, then
  // every channel into the pixel's sums; `counts` false: the sample gives
  // zero. `samples` is the pixel's sample count.
  void addSample(const SampleChannels& sample, bool counts, int samples);
  void finishPixel(int x, int y, int samples, ColorMapper* mapper);

private:
  ElementChannels* channels;
  TeskChannelBuffer buffer;
  std::vector<int> slots;  // per channel, its render channel's index in the sample, or -1
  std::vector<std::vector<unsigned char>> sums, filtered;
  std::vector<unsigned char> out;
  std::vector<ChannelBuffer> rawSources, filteredSources;
};

// elementImagePath (ChannelImages.h) names a channel's file.

}  // namespace TUtils
