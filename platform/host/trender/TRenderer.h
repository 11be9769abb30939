// The renderer for the host during one render, as the host render elements
// see it: the table of region-channel callbacks the render feeds (an
// element appends its own when it is attached; the append position is the
// channel index), the head of the intersection-shader chain (an element
// that shades puts itself there and keeps the previous head as its next
// shader; TeskIntersectionShader.h), the render's maker of shade contexts
// (what a host object sees at a shading point, for a shader that evaluates
// as a host map would) and the render's stamp; and the frame
// record an element reads at each frame start. Owned by whoever runs the
// render (tesk-render's HostRenderElement road); main thread.
#pragma once
#include "framework/base/Table.h"

namespace TUtils {

class RegionChannelCallback;
class TeskContext;
class TeskIntersectionShader;
class TeskShadeContext;

// The renderer's shade context of a shading point of the render: the
// hit's point, normals, view, coordinates, node and frames, as the render's
// host maps see them. Called from every render thread at once.
class TRenderShadeContexts {
public:
  virtual TeskShadeContext shadeContextOf(TeskContext& rc) = 0;

protected:
  ~TRenderShadeContexts() = default;
};

class TRenderer {
public:
  Table<RegionChannelCallback*> channelCallbacks;
  TeskIntersectionShader* intersectionShader = nullptr;  // the chain's head; null: the default shading alone
  TRenderShadeContexts* shadeContexts = nullptr;         // null outside a render
  int renderStamp = 0;  // which render of the process this is; elements copy it
};

// The render context of one frame: its time in ticks and its number.
struct TRenderFrame {
  double time = 0;
  int frameNumber = 0;
};

}  // namespace TUtils
