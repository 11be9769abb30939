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

class BRDFSampler;
class LightInterface;
class LightSampler;
class TeskContext;
class TeskPhotonContext;

// The id under which a light descriptor answers its TRenderLightWithChannels part.
inline Interface_ID renderLightWithChannelsID() { return Interface_ID(0x0000FFFF, 0x12122005); }

// The operations by which the renderer's side drives a host light in the
// core's light protocol (platform/core/TeskLights.h); the answers below are
// those of a light that gives nothing. Densities as the core's: relative to
// 1/(2 pi), 1e18 for a delta.
class TRenderLight : public BaseInterface {
public:
  TRenderLight() = default;
  virtual ~TRenderLight() = default;
  Interface_ID GetID() override { return renderLightWithChannelsID(); }

  // The light at the context's shading point through the BRDF, after shadows.
  virtual Color directLight(TeskContext& rc, BRDFSampler& brdf);
  // Starts one photon in the photon context; `weight` is its share of the light's power.
  virtual void emitPhoton(TeskPhotonContext& pc, float weight) {}
  // The photons the light asks for of its own (0: as the render decides).
  virtual int getPhotonCount() { return 0; }
  virtual void getEmissionPdfs(TeskContext& rc, float& positionPdf, float& directionPdf) {
    positionPdf = 1e18f;
    directionPdf = 1e18f;
  }
  virtual void getEmissionDirPdf(TeskContext& rc, const Vector& dir, float& directionPdf) { directionPdf = 1e18f; }
  // A sampler for the context's shading point from the calling thread's pool, or null.
  virtual LightSampler* newSampler(TeskContext& rc) { return nullptr; }
  virtual void releaseSampler(TeskContext& rc, LightSampler* sampler) {}
  virtual void addRenderChannel(int channel) {}
  // As LightInterface::getLightKind: 0 other, 1 area, 2 point, 4 directional, 5 dome.
  virtual int getLightKind() { return 0; }
  virtual int getRenderChannelsCount() const { return 0; }
  virtual int getRenderChannel(int i) const { return -1; }

  // The render's light that forwards to this part (the renderer's side sets
  // it), by which the contexts the light makes know whose samples they
  // trace; null outside a render.
  LightInterface* renderLoopLight = nullptr;
};

class TRenderLightWithChannels : public TRenderLight {
public:
  static constexpr int kChannelTableStep = 100;
  TRenderLightWithChannels() : channels(kChannelTableStep) {}
  ~TRenderLightWithChannels() override { channels.freeMem(); }

  void addRenderChannel(int channel) override { channels.append(channel); }
  int getRenderChannelsCount() const override { return channels.count(); }
  // Channel i of the table; -1 outside it.
  int getRenderChannel(int i) const override { return i >= 0 && i < channels.count() ? channels[i] : -1; }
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
