// The renderer for the host during one render, as the host render elements
// see it: the table of region-channel callbacks the render feeds (an
// element appends its own when it is attached; the append position is the
// channel index), the head of the intersection-shader chain (an element
// that shades puts itself there and keeps the previous head as its next
// shader; TeskIntersectionShader.h) and the render's stamp; and the frame
// record an element reads at each frame start. Owned by whoever runs the
// render (tesk-render's HostRenderElement road); main thread.
#pragma once
#include "framework/base/Table.h"

namespace TUtils {

class RegionChannelCallback;
class TeskIntersectionShader;

class TRenderer {
public:
  Table<RegionChannelCallback*> channelCallbacks;
  TeskIntersectionShader* intersectionShader = nullptr;  // the chain's head; null: the default shading alone
  int renderStamp = 0;  // which render of the process this is; elements copy it
};

// The render context of one frame: its time in ticks and its number.
struct TRenderFrame {
  double time = 0;
  int frameNumber = 0;
};

}  // namespace TUtils
