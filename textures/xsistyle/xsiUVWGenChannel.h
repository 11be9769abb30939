// xsiUVWGenChannel: the uvw of textures exported from Softimage XSI. The raw
// transform at a shading point is, in this order of preference, the
// transform of the `uvwgen` generator, on a hair segment hit (primitive
// types 2336 and 4128) the strand's colour as uvw (zero matrix), the
// surface's map channel `uvw_channel`, or the identity. The initial
// transform of UVWGenBase follows; then, in place of the base's wrap, crop,
// `tex_transform` and `duvw_scale` stage (registered, read by nothing here),
// the XSI stage on the offset: wrap to the unit tile, crop, coverage,
// alternate (mirrored even) tiles and a remap of each axis into
// [`*_remapMin`, `*_remapMax`]. The matrix passes unchanged.
//
// Flags. The stage reads three words of axis bits (bit 0 x, 1 y, 2 z):
// W = `wrap_u` + 2 `wrap_v` + 4 `wrap_w`, C = `crop_u` + 2 `crop_v` + 4 `crop_w`
// and A = `u_alternate` + 2 `v_alternate`, summed as unsigned integers. The
// parameters are meant to hold 0 or 1; any other value counts by its bits
// in that sum: 2 in `wrap_u` wraps v (and does not mirror u), 2 in
// `u_alternate` alternates v, 4 alternates w.
//
// `channel_type` is stored and read by nothing: 1 ("vertex colors") gives
// the same uvw as 0. A hit typed as hair whose shade data has no
// EXT_MAYA_HAIR_DATA uses the identity.
//
// A `uvwgen` chain that comes back round to a generator is cut where its
// look-ups nest deeper than maxInputNesting on one thread: that point gets
// the identity, flagged invalid, and nothing recurses further.
//
// Fields (bound to the parameters of the same names):
//   uvw_channel              the map channel asked of the surface
//   channel_type             0 uvw, 1 vertex colours (no effect)
//   u_alternate, v_alternate mirror even tiles of u, v
//   x/y/z_remapMin, _remapMax  each axis's output range
//   uvwgen                   the input generator's plug-in, or null
//   inputGenerator           its EXT_UVWGEN part for the frame; not owned
// Threads: the uvw operations run on every render thread at once and read
// only fields fixed for the frame; each writes its own thread's cache slot.
// frameBegin runs on one thread while nothing shades.
#pragma once
#include "platform/core/TeskTexture.h"
#include "textures/framework/UVWGenBase.h"

namespace TUtils {

class xsiUVWGenChannel : public UVWGenBase {
public:
  explicit xsiUVWGenChannel(TeskPluginDesc* desc) : UVWGenBase(desc) {}
  static void declareParams(ParamBlock<xsiUVWGenChannel> p);

  void frameBegin(TeskRenderer* renderer) override;
  Transform computeUVWTransform(TeskContext& rc, bool* valid) override;
  // The cached transform through the initial transform and the XSI stage.
  Transform evalTransform(TeskContext& rc, bool* valid) override;
  // Hands `uvw_channel` on to the caller's object (0 without one).
  int64_t queryChannel(int64_t first, UVWChannelQuery* object, int64_t third, int64_t fourth) override;

  // The XSI stage on an offset; clears *valid for a cropped point whose
  // remapped value leaves [0, 1].
  Vector xsiStage(const Vector& offset, bool* valid) const;

  static constexpr int maxInputNesting = 64;

  int uvw_channel = 1;
  int channel_type = 0;
  int u_alternate = 0, v_alternate = 0;
  float x_remapMin = 0, y_remapMin = 0, z_remapMin = 0;
  float x_remapMax = 1, y_remapMax = 1, z_remapMax = 1;
  PluginBase* uvwgen = nullptr;
  UVWGenInterface* inputGenerator = nullptr;
};

}  // namespace TUtils
