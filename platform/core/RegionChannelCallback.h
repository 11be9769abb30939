// The owner of one render channel as the core's image sampler sees it: the
// core keeps the channel's per-pixel values in buffers of its own and asks
// the callback to clear, accumulate, scale, colour-map and read them out, so
// that the value's format (valueKind) and its arithmetic belong to the
// owner. The host's render elements are such owners
// (platform/host/trender/TeskRenderElement.h); the core finds the callback
// part through EXT_REGION_CHANNEL_CALLBACK.
//
// Threads: the value operations (clear to readPixel) are called by every
// render thread at once; they read only the owner's settings, which change
// outside a frame's rendering, and write only the buffers they are given.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/PluginBase.h"
#include "framework/base/Vector.h"
#include "platform/core/TeskShading.h"

namespace TUtils {

// The formats of a channel's value (valueKind).
constexpr int channelValueFloat = 1;   // one float
constexpr int channelValueColor = 2;   // three floats, red, green, blue
constexpr int channelValueVector = 5;  // a signed vector of three floats

// The bytes one value of a format takes, as the core's size table gives
// them (formats 0 to 5); 0 for a format the core does not know.
inline int channelValueBytes(int kind) {
  constexpr int sizes[] = {0, 4, 12, 8, 4, 12};
  return kind >= 0 && kind < int(sizeof sizes / sizeof sizes[0]) ? sizes[kind] : 0;
}

// The bytes one value of a channel of format `kind` and type `type` takes:
// a value of the bumped-normal channel (channelScreenNormal) holds the
// normal the renderer stores, then the element's own part of the same
// format (which starts as that normal and which the element's merge adds);
// every other channel's value is its format's.
inline int channelValueBytes(int kind, int type) {
  return channelValueBytes(kind) * (type == channelScreenNormal ? 2 : 1);
}
// Where in such a value the element's part begins, in bytes.
inline int channelElementPartOffset(int kind, int type) {
  return type == channelScreenNormal ? channelValueBytes(kind) : 0;
}

// The channel type (getChannelId) of a channel that its owner fills itself,
// through its intersection shader and the sample's channel buffer
// (TeskChannelBuffer.h); any other type names the render channel the
// renderer fills the channel from (channelScreenNormal, 131, ...).
constexpr int channelTypeElement = 1000;

// The mode of addWeightedColor and scaleWeighted: a sample's value added
// with its weight to the pixel's sum, or a value that stands for the whole
// pixel (its only sample, weight 1), which owners may copy as it is.
constexpr int channelAccumulateSample = 0;
constexpr int channelAccumulateWhole = 1;

// The core's sums of one channel at a pixel: the values, and the weight the
// samples were summed with (their count, for the unfiltered sum).
struct ChannelBuffer {
  void* values = nullptr;
  float weight = 0;
  // The sources of the same kind of every channel of the renderer's table,
  // by channel index, so that an owner of several channels reads another of
  // its own (null when the caller gives none).
  const ChannelBuffer* table = nullptr;
  int tableCount = 0;
  // Channel `index`'s source, or null.
  const ChannelBuffer* ofChannel(int index) const {
    return table && index >= 0 && index < tableCount ? table + index : nullptr;
  }
};

// The render's colour mapping of one value (exposure, clamping).
class ColorMapper {
public:
  virtual void map(Color& result, const Color& in, int x, void* data) = 0;

protected:
  ~ColorMapper() = default;
};

// After PluginBase's operations, in slot order. The names beside are those
// the render elements' other callers use.
class RegionChannelCallback : public PluginBase {
public:
  // n values set to zero (clearBuffer).
  virtual void clear(void* buffer, int n) = 0;
  // The zero value into out; 0 (zeroValue).
  virtual int getZero(void* out) = 0;
  // acc += value times the owner's multiplier (mergeValue).
  virtual void addScaled(void* acc, const void* value) = 0;
  // acc += value * weight.
  virtual void addWeighted(void* acc, const void* value, float weight) = 0;
  // acc *= factor (scaleWeighted).
  virtual void multiply(void* acc, float factor) = 0;
  // No effect.
  virtual void reserved() = 0;
  // The value through the render's colour mapping, when the owner maps
  // colours and a mapper is given (applyColorMapping).
  virtual void mapColor(void* colour, int unused, ColorMapper* mapper, int x, void* data) = 0;
  // The pixel's value into out: the unfiltered sum over its weight, or the
  // filtered value, as the owner's filter switch says; nothing when out or
  // the buffer needed is missing. `channel` is the channel's index in the
  // renderer's table.
  virtual void readPixel(int unused0, int unused1, void* out, const ChannelBuffer* unfiltered,
                         const ChannelBuffer* filtered, int channel, int pixel) = 0;
  // The format of the values (valueFormat).
  virtual int valueKind() = 0;
  // The render channel the owner shows.
  virtual int getChannelId() = 0;
  // The channel's name (getName in the element's table; renamed here, since
  // the element's PluginInterface part has a getName of its own).
  virtual const char* channelName() = 0;
  // The core's default channel type, 0 (channelType).
  virtual int channelType() = 0;
  // Four zero words into out (antialiasValue).
  virtual void getZero4(void* out) = 0;

  // What the render loop calls (after the operations above, so that owners
  // written against them keep their slots): a sample's value added to the
  // pixel's sum with a weight per component, and the sum scaled, in a mode
  // above. By default the weight's mean goes to addWeighted and multiply.
  virtual void addWeightedColor(void* acc, const void* value, const Color& weight, int mode) {
    addWeighted(acc, value, (weight.r + weight.g + weight.b) * (1.0f / 3.0f));
  }
  virtual void scaleWeighted(void* acc, const Color& weight, int mode) {
    multiply(acc, (weight.r + weight.g + weight.b) * (1.0f / 3.0f));
  }
  // The four floats the renderer's antialiasing test compares for the
  // pixel's value `value` (antialiasValue); by default zeros (getZero4).
  virtual void antialiasValue(void* out, const void* value) { getZero4(out); }
};

}  // namespace TUtils
