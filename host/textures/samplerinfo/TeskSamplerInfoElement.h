// TeskSamplerInfoElement, the render element "TeskSamplerInfo": one channel
// holding, for every camera sample, what the sampler-info map gives at the
// sample's hit (SamplerInfoValue.h) weighted by the sample's opacity, or,
// as type 5, the normal after bump mapping that the renderer stores in the
// bumped-normal channel (131), in the element's frame and encoding. Its
// channel is the base's own (its index kept at set-up); its format is a
// colour for positions, coordinates and unsigned vectors and a signed
// vector otherwise; type 5 makes it a channel of type 131, whose six-float
// value the element rewrites in its second half and whose merge adds that
// half. Set-up also puts the element at the head of the renderer's
// intersection-shader chain; shade adds to the sample's channel buffer
// after the shader it replaced has shaded the sample.
//
// Ownership: the element owns its block; the renderer's table and chain
// only point at it. Threads: set-up, frameBegin and the host operations on
// the main thread; shade and the channel operations on every render thread
// at once, reading only what set-up and frameBegin wrote.
#pragma once
#include "host/textures/samplerinfo/SamplerInfoValue.h"
#include "platform/core/TeskIntersectionShader.h"
#include "platform/host/trender/TeskRenderElement.h"

class TeskSamplerInfoElement : public TUtils::TeskRenderElement, public TUtils::TeskIntersectionShader {
public:
  TeskSamplerInfoElement(ClassDesc2* cd, const MCHAR* title);
  ~TeskSamplerInfoElement() override;

  // setupChannels: the base's channel, then the chain.
  void attachToRenderer(TUtils::TRenderer* renderer) override;
  void frameBegin(const TUtils::TRenderFrame& frame) override;
  void shade(TUtils::TeskContext& context) override;

  // valueFormat and channelType, from the block at time 0.
  int valueKind() override;
  int getChannelId() override;
  // mergeValue: the bumped-normal type adds the value's second half.
  void addScaled(void* acc, const void* value) override;

  IRenderElementParamDlg* CreateParamDialog(IRendParams* ip) override;
  RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle target, PartID& partID, RefMessage message) override;
  // The enabling rule on the open rollout at the host's current time.
  void refreshUI();

  TUtils::TeskIntersectionShader* nextShader = nullptr;
  TUtils::TRenderShadeContexts* shadeContexts = nullptr;  // the render's, while attached
  SamplerInfoSettings settings;  // cached at every frame start
};
