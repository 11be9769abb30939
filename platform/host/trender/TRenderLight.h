// The render-side parts of the renderer's host lights, as their descriptors
// for a render carry them: TRenderLight, the host interface part the
// renderer for the host finds through the descriptor's GetInterface
// (renderLightInterfaceIDWithChannels), and TRenderLightWithChannels, which
// adds the render channels the light writes its light into: a table of
// channel ids (growth step 100) that the render fills before shading and
// frees with the light. copyTriple copies three 32-bit values (a colour, a
// point) between records of the light's and the renderer's types.
//
// Ownership: the light part owns its table. Threads: channels are added on
// the main thread before the render; the render threads read the table
// and write the channels of their own context without locks.
#pragma once
#include "framework/base/Table.h"
#include "framework/base/Vector.h"
#include "platform/host/sdk/Animatable.h"

#include <cstring>

namespace TUtils {

class TeskContext;

// The id under which a light descriptor answers its TRenderLightWithChannels part.
inline Interface_ID renderLightWithChannelsID() { return Interface_ID(0x0000FFFF, 0x12122005); }

class TRenderLight : public BaseInterface {
public:
  TRenderLight() = default;
  virtual ~TRenderLight() = default;
  Interface_ID GetID() override { return renderLightWithChannelsID(); }
};

class TRenderLightWithChannels : public TRenderLight {
public:
  static constexpr int kChannelTableStep = 100;
  TRenderLightWithChannels() : channels(kChannelTableStep) {}
  ~TRenderLightWithChannels() override { channels.freeMem(); }

  void addRenderChannel(int channel) { channels.append(channel); }
  int getRenderChannelsCount() const { return channels.count(); }
  // Channel i of the table; -1 outside it.
  int getRenderChannel(int i) const { return i >= 0 && i < channels.count() ? channels[i] : -1; }
  // Adds `light` to each of the light's channels of the context (nothing
  // when the context collects no channels).
  void writeRenderChannels(TeskContext& rc, const Color& light) const;
  // The table, for tests of its growth.
  const Table<int>& channelTable() const { return channels; }

protected:
  Table<int> channels;
};

// Copies the three 32-bit values of `from` into `to`.
template <class To, class From>
void copyTriple(To& to, const From& from) {
  static_assert(sizeof(To) == 3 * sizeof(float) && sizeof(From) == 3 * sizeof(float), "three 32-bit values");
  std::memcpy(static_cast<void*>(&to), &from, 3 * sizeof(float));
}

}  // namespace TUtils
