// The channels of the object-select element, each a region-channel
// callback the element appends to the renderer's table:
// ObjSelectChannelCallback (channel A, the shaded colour of the selected
// samples), ObjSelectFilterChannelCallback (channel B, their coverage as a
// colour) and ObjSelectAlphaChannelCallback (channel C, the coverage as one
// float). In Raw mode channel A's pixel is read divided by channel C's
// value, so that an edge pixel shows the selected surface's own colour.
// ColorElementChannelCallback is the colour channel they share: its name,
// type (channelTypeElement), colour-mapping flag and filtered flag.
//
// Ownership: members of the element, which sets them in setupChannels.
// Threads: the value operations run on every render thread at once and
// read only what setupChannels wrote before sampling.
#pragma once
#include "framework/base/CharString.h"
#include "platform/core/RegionChannelCallback.h"

namespace TUtils {

class ColorElementChannelCallback : public RegionChannelCallback {
public:
  ColorElementChannelCallback();
  PluginInterface* getInterface(PluginInterfaceId) override { return nullptr; }

  void clear(void* buffer, int n) override;
  int getZero(void* out) override;
  // acc += value, no multiplier.
  void addScaled(void* acc, const void* value) override;
  void addWeighted(void* acc, const void* value, float weight) override;
  void multiply(void* acc, float factor) override;
  void addWeightedColor(void* acc, const void* value, const Color& w, int mode) override;
  void scaleWeighted(void* acc, const Color& w, int mode) override;
  void reserved() override {}
  void mapColor(void* colour, int, ColorMapper* mapper, int x, void* data) override;
  // The filtered source with the filtered flag, else the raw sum over its weight.
  void readPixel(int, int, void* out, const ChannelBuffer* raw, const ChannelBuffer* filtered, int channel,
                 int pixel) override;
  int valueKind() override { return channelValueColor; }
  int getChannelId() override { return type; }
  const char* channelName() override { return name.isEmpty() ? nullptr : name.ptr(); }
  int channelType() override { return 0; }
  void getZero4(void* out) override;

  CharString name;
  int type = channelTypeElement;
  bool colorMapping = false;
  int filteredRead = 1;
};

// Channel A.
class ObjSelectChannelCallback : public ColorElementChannelCallback {
public:
  ObjSelectChannelCallback() = default;
  // mergeValue: the sample's value is set, not summed.
  void addScaled(void* acc, const void* value) override;
  // Normal mode per component; Raw mode by the weight's mean, mode
  // channelAccumulateWhole copying the value.
  void addWeightedColor(void* acc, const void* value, const Color& w, int mode) override;
  void scaleWeighted(void* acc, const Color& w, int mode) override;
  void addWeighted(void* acc, const void* value, float weight) override;
  void multiply(void* acc, float factor) override;
  // Its filtered value, divided by channel C's in Raw mode (a coverage of 0
  // leaves it undivided).
  void readPixel(int, int, void* out, const ChannelBuffer* raw, const ChannelBuffer* filtered, int channel,
                 int pixel) override;
  void antialiasValue(void* out, const void* value) override;

  int alphaChannel = -1;  // channel C's index in Raw mode, else -1
  int antialias = 0;
};

// Channel B.
class ObjSelectFilterChannelCallback : public ColorElementChannelCallback {
public:
  // mergeValue: set.
  void addScaled(void* acc, const void* value) override;
  void readPixel(int, int, void* out, const ChannelBuffer* raw, const ChannelBuffer* filtered, int channel,
                 int pixel) override;
};

// Channel C.
class ObjSelectAlphaChannelCallback : public RegionChannelCallback {
public:
  ObjSelectAlphaChannelCallback();
  PluginInterface* getInterface(PluginInterfaceId) override { return nullptr; }

  void clear(void* buffer, int n) override;
  int getZero(void* out) override;
  void addScaled(void* acc, const void* value) override;  // set
  void addWeighted(void* acc, const void* value, float weight) override;
  void multiply(void* acc, float factor) override;
  // Mode channelAccumulateWhole: set (add) or unchanged (scale); else by the weight's mean.
  void addWeightedColor(void* acc, const void* value, const Color& w, int mode) override;
  void scaleWeighted(void* acc, const Color& w, int mode) override;
  void reserved() override {}
  void mapColor(void*, int, ColorMapper*, int, void*) override {}
  // The first float of its filtered value.
  void readPixel(int, int, void* out, const ChannelBuffer* raw, const ChannelBuffer* filtered, int channel,
                 int pixel) override;
  int valueKind() override { return channelValueFloat; }
  int getChannelId() override { return channelTypeElement; }
  const char* channelName() override { return name.isEmpty() ? nullptr : name.ptr(); }
  int channelType() override { return 0; }
  void getZero4(void* out) override;
  void antialiasValue(void* out, const void* value) override;

  CharString name;
  int antialias = 0;
};

}  // namespace TUtils
