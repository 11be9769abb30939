/*
 * Writes a geometric quantity of the shaded hit into the element's channel. The settings cached by
 * frameBegin feed shade, which lets the rest of the shader chain finish the sample before it
 * evaluates and weights its own value. The bumped-normal type rewrites a value already stored for
 * the sample, and addScaled later merges that same half. The format and channel queries read the
 * block instead of the cache, so they can answer before a frame has begun.
 */
#include "host/textures/samplerinfo/TeskSamplerInfoElement.h"

#include "platform/core/TeskChannelBuffer.h"
#include "platform/core/TeskContext.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/trender/TeskShadeContext.h"

#include <algorithm>
#include <cmath>

using TUtils::TRenderFrame;
using TUtils::TRenderer;
using TUtils::TeskChannelBuffer;
using TUtils::TeskContext;

namespace {

// The floats of one colour or vector.
constexpr int kComponents = 3;

bool bumpedNormalType(int type) { return type == samplerInfoBumpedNormal; }

}  // namespace

TeskSamplerInfoElement::TeskSamplerInfoElement(ClassDesc2* cd, const MCHAR* title) : TeskRenderElement(cd, title) {}

TeskSamplerInfoElement::~TeskSamplerInfoElement() = default;

void TeskSamplerInfoElement::attachToRenderer(TRenderer* renderer) {
  TeskRenderElement::attachToRenderer(renderer);
  if (!renderer) return;
  shadeContexts = renderer->shadeContexts;
  // The old head is saved before it is replaced; without it shade could not reach the shaders
  // attached earlier.
  nextShader = renderer->intersectionShader;
  renderer->intersectionShader = this;
}

void TeskSamplerInfoElement::frameBegin(const TRenderFrame& frame) {
  TeskRenderElement::frameBegin(frame);
  // Truncation goes toward zero, so 10.7 reads at 10 and -10.7 at -10. No interval is passed
  // because the next frame reads everything again.
  settings.read(pblock, TimeValue(std::trunc(frame.time)), nullptr);
}

int TeskSamplerInfoElement::valueKind() {
  const int type = pblock ? pblock->GetInt(si_type) : samplerInfoPoint;
  const int output = pblock ? pblock->GetInt(si_output) : outputSigned;
  if (type == samplerInfoPoint || type == samplerInfoUVW || output == outputUnsigned) return TUtils::channelValueColor;
  return TUtils::channelValueVector;
}

int TeskSamplerInfoElement::getChannelId() {
  const int type = pblock ? pblock->GetInt(si_type) : samplerInfoPoint;
  return bumpedNormalType(type) ? TUtils::channelScreenNormal : TUtils::channelTypeElement;
}

void TeskSamplerInfoElement::addScaled(void* acc, const void* value) {
  float* a = static_cast<float*>(acc);
  const float* v = static_cast<const float*>(value) + (bumpedNormalType(settings.type) ? kComponents : 0);
  for (int k = 0; k < kComponents; k++) a[k] += v[k] * multiplier;
}

void TeskSamplerInfoElement::shade(TeskContext& rc) {
  // This has to come first: the transparency and the stored bumped normal used below are results
  // of that shading.
  if (nextShader) nextShader->shade(rc);
  else TUtils::runDefaultShading(rc);
  TeskChannelBuffer* buffer = TUtils::channelBufferOf(rc);
  // A sample that met no surface has no point to describe.
  if (!buffer || !shadeContexts || !(rc.hitFlags & TUtils::hitFlagSurface)) return;
  const bool bumped = bumpedNormalType(settings.type);
  float* stored = bumped ? static_cast<float*>(buffer->storedValue(channelIndex)) : nullptr;
  const Point3 input = stored ? Point3(stored[0], stored[1], stored[2]) : Point3(0, 0, 0);
  TUtils::TeskShadeContext sc = shadeContexts->shadeContextOf(rc);
  const Point3 v = samplerInfoValue(sc, settings, input);
  const TUtils::Color& t = rc.mtlresult.transparency;
  if (stored) {
    // One mean factor scales the three components alike and so keeps the normal's direction:
    // transparency (0.3, 0.6, 0.9) gives 0.4 for each.
    const float opacity = 1.0f - (t.r + t.g + t.b) / 3.0f;
    stored[0] = v.x * opacity, stored[1] = v.y * opacity, stored[2] = v.z * opacity;
    return;
  }
  // Laid out as the channel's values are, so that the merge finds its part.
  float value[2 * kComponents] = {};
  float* part = value + (bumped ? kComponents : 0);
  // Here each component has its own weight, held at zero or above: a transparency of 1.2 gives 0,
  // not -0.2.
  part[0] = v.x * std::max(0.0f, 1.0f - t.r);
  part[1] = v.y * std::max(0.0f, 1.0f - t.g);
  part[2] = v.z * std::max(0.0f, 1.0f - t.b);
  buffer->add(channelIndex, value);
}

IRenderElementParamDlg* TeskSamplerInfoElement::CreateParamDialog(IRendParams* ip) {
  IRenderElementParamDlg* dlg = TeskRenderElement::CreateParamDialog(ip);
  refreshUI();
  return dlg;
}

void TeskSamplerInfoElement::refreshUI() {
  Interface* core = GetCOREInterface();
  applySamplerInfoEnableRule(paramMap, pblock, core ? core->GetTime() : 0);
}

RefResult TeskSamplerInfoElement::NotifyRefChanged(Interval changeInt, RefTargetHandle target, PartID& partID,
                                                   RefMessage message) {
  TeskRenderElement::NotifyRefChanged(changeInt, target, partID, message);
  if (message == REFMSG_CHANGE && target == pblock && pblock && paramMap) {
    // Only these two parameters decide which controls are enabled.
    const ParamID changed = pblock->LastNotifyParamID();
    if (changed == si_type || changed == si_coord_system) refreshUI();
  }
  return REF_SUCCEED;
}
