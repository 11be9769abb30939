// The test library's render element, on the renderer's element base: it
// shows the screen normal channel (channelScreenNormal, 131), which the
// bump materials write (scenes/bump.json). Its block takes its control
// identifiers from the library's counter.
#pragma once
#include "platform/core/TeskShading.h"
#include "platform/host/trender/TeskRenderElement.h"

class TestChannelElement : public TUtils::TeskRenderElement {
public:
  TestChannelElement();
  static ClassDesc2* classDesc();
  int getChannelId() override { return TUtils::channelScreenNormal; }
};
