// The channel buffer of one camera sample: a slot per channel of the
// renderer's channel table (the index a callback was appended at), each in
// its callback's value format. The render loop lays it out once per render
// thread, zeroes it before each sample (zeroValue), fills the render
// channels the renderer feeds, and lends it to the sample's context while
// the intersection-shader chain shades it (ChannelBufferLoan); the shaders
// add their values by channel index (add: the callback's mergeValue). A
// channel of another type than channelTypeElement also has the sample's
// stored value: what the renderer wrote to the render channel of its type
// (storedValue, laid out as channelValueBytes(format, type) says), which a
// shader may rewrite in its element part before the loop merges the stored
// value into the slot (mergeStored). The loop then hands each slot to the
// pixel's sums.
//
// Ownership and threads: one buffer per render thread, its storage made at
// layout; add, zero and slot allocate nothing and take no lock.
#pragma once
#include "framework/base/TeskCoreApi.h"

#include <vector>

namespace TUtils {

class RegionChannelCallback;
class RenderChannelWriter;
class TeskContext;

class TESK_CORE_API TeskChannelBuffer {
public:
  // A slot per callback, sized by its value format and channel type; false
  // (and no slots) when a format has no size.
  bool layout(RegionChannelCallback* const* callbacks, int count);
  // The sample's render channels, which the stored values come from (may
  // be null: nothing is stored); they must outlive the buffer's use.
  void setRenderChannels(const RenderChannelWriter* sample) { renderChannels = sample; }
  int count() const { return int(callbacks.size()); }
  // Every slot its callback's zero value.
  void zero();
  // `value` into the slot of channel `index` through its callback's
  // mergeValue; an index outside the table adds nothing.
  void add(int index, const void* value);
  // The slot of channel `index`, or null outside the table.
  void* slot(int index);
  // The element part of the sample's stored value of channel `index` (for
  // a bumped-normal channel the part after the renderer's normal, which
  // starts as that normal): null for a channel the element fills itself,
  // outside the table, or when the sample's shading wrote nothing to the
  // channel's render channel.
  void* storedValue(int index);
  // The stored value of channel `index` (zero when the sample wrote none)
  // into its slot through the callback's mergeValue.
  void mergeStored(int index);

private:
  // The stored value of channel `index` made from the render channels once
  // per sample; false when the sample wrote none.
  bool fillStored(int index);

  std::vector<RegionChannelCallback*> callbacks;
  std::vector<int> offsets;
  std::vector<int> types;     // each channel's type (getChannelId)
  std::vector<char> stored;   // per channel: 0 not made this sample, 1 made, 2 none written
  std::vector<unsigned char> storage;  // float-aligned: every format is made of 4-byte words
  std::vector<unsigned char> storedStorage;  // the stored values, at the slots' offsets
  const RenderChannelWriter* renderChannels = nullptr;
};

// The buffer of the sample `context` shades, or null outside its loan.
TESK_CORE_API TeskChannelBuffer* channelBufferOf(const TeskContext& context);

// Lends a buffer to one context on this thread for the loan's life (the
// render loop's, around the shader chain of a camera sample).
class TESK_CORE_API ChannelBufferLoan {
public:
  ChannelBufferLoan(const TeskContext& context, TeskChannelBuffer* buffer);
  ~ChannelBufferLoan();
  ChannelBufferLoan(const ChannelBufferLoan&) = delete;
  ChannelBufferLoan& operator=(const ChannelBufferLoan&) = delete;

private:
  const TeskContext* previousContext;
  TeskChannelBuffer* previousBuffer;
};

}  // namespace TUtils
