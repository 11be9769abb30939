/*
 * Adds the shaded colour of selected camera samples to a render channel of its own, with two
 * coverage channels beside it in Raw mode. attachToRenderer has to run first: it appends the
 * channels, keeps their indices and hooks the element into the shader chain. frameBegin then takes
 * the selection settings from the parameter block, and shade uses both for each sample. Save and
 * Load carry a flag besides the effect's own data, and proc uses it after loading to decide
 * whether the colour mapping parameter counts.
 */
#include "host/lights/mattechannels/TeskObjectSelectElement.h"

#include "host/lights/mattechannels/MatteSample.h"
#include "platform/core/TeskChannelBuffer.h"
#include "platform/host/sdk/ILoad.h"
#include "platform/host/sdk/ISave.h"

#include <string>

using TUtils::TRenderer;
using TUtils::TRenderFrame;
using TUtils::TeskContext;
using TUtils::TeskChannelBuffer;
using TUtils::channelBufferOf;
using TUtils::runDefaultShading;
using TUtils::channelTypeElement;
using TUtils::mattePropertiesSet;
using TUtils::matteRayFlag;
using TUtils::hitMaterialId;
using TUtils::hitObjectId;
using TUtils::re_colorMapping;
using TUtils::TeskRenderElement;

TeskObjectSelectElement::TeskObjectSelectElement(ClassDesc2* cd, const MCHAR* title) : TeskRenderElement(cd, title) {}

TeskObjectSelectElement::~TeskObjectSelectElement() = default;

void TeskObjectSelectElement::attachToRenderer(TRenderer* renderer) {
  // When joining fails, the element returns before it appends a channel or changes the shader
  // chain.
  if (!joinRender(renderer)) return;
  mode = pblock ? pblock->GetInt(os_mode) : objectSelectNormal;
  antialias = pblock ? pblock->GetInt(os_consider_for_antialiasing) : 0;
  const bool mapping = colorMappingValid && pblock && pblock->GetInt(re_colorMapping);
  const std::string name = ElementName();
  elementNameText = name.c_str();
  colorChannel.name = elementNameText;
  colorChannel.type = channelTypeElement;
  colorChannel.colorMapping = mapping;
  if (mode == objectSelectRaw) {
    filterNameText = (name + "_filter").c_str();
    filterChannel.name = filterNameText;
    filterChannel.type = channelTypeElement;
    filterChannel.colorMapping = false;
    alphaNameText = (name + "_alpha").c_str();
    alphaChannel.name = alphaNameText;
  }
  indexA = renderer->channelCallbacks.append(&colorChannel);
  if (mode == objectSelectRaw) {
    alphaChannel.antialias = antialias;
    indexB = renderer->channelCallbacks.append(&filterChannel);
    indexC = renderer->channelCallbacks.append(&alphaChannel);
    // C's index exists only once C has been appended, so the link that makes channel A divide is
    // set after it.
    colorChannel.alphaChannel = indexC;
  } else {
    indexB = indexC = -1;
    // Clears what an earlier Raw set-up may have left, else channel A would go on dividing by a
    // stale index.
    colorChannel.alphaChannel = -1;
  }
  colorChannel.antialias = antialias;
  nextShader = renderer->intersectionShader;
  renderer->intersectionShader = this;
}

void TeskObjectSelectElement::frameBegin(const TRenderFrame& frame) {
  TeskRenderElement::frameBegin(frame);
  if (!pblock) return;
  objectId = pblock->GetInt(os_object_id, 0);
  useMaterialId = pblock->GetInt(os_use_material_id, 0);
  affectMatte = pblock->GetInt(os_affect_matte_objects, 0);
  invert = pblock->GetInt(os_invert_selection, 0);
}

void TeskObjectSelectElement::shade(TeskContext& rc) {
  // The rest of the chain runs first, because the colour read from rc.mtlresult below is the
  // result of that shading.
  if (nextShader) nextShader->shade(rc);
  else runDefaultShading(rc);
  TeskChannelBuffer* buffer = channelBufferOf(rc);
  if (!buffer) return;
  // Matte by the surface properties' flag, else by the ray flags' bit.
  const bool matte = mattePropertiesSet(rc) || (rc.rayFlags & matteRayFlag) != 0;
  if (matte && !affectMatte) return;
  const int id = useMaterialId ? hitMaterialId(rc) : hitObjectId(rc);
  // Id 0 matches nothing, although samples without an object also report 0. Inverted, it therefore
  // selects every sample that got past the matte test.
  const bool match = objectId != 0 && id == objectId;
  // Skips the sample when the two agree. With object id 1, a hit on id 2 gives no match and is
  // dropped, but it is kept when invert is 1.
  if (match == (invert != 0)) return;
  const TUtils::Color colour = rc.mtlresult.color;
  buffer->add(indexA, &colour);
  if (mode == objectSelectRaw) {
    // A selected sample counts as 1, so two of four equally weighted samples average to a coverage
    // of 0.5. C holds one float and is handed just the first component.
    const TUtils::Color covered(1.0f);
    buffer->add(indexB, &covered);
    buffer->add(indexC, &covered.r);
  }
}

IOResult TeskObjectSelectElement::Save(ISave* isave) {
  isave->BeginChunk(kObjectSelectFxChunk);
  name = CStr(ElementName());
  SpecialFX::Save(isave);  // its result is the effect's own business
  isave->EndChunk();
  isave->BeginChunk(kColorMappingValidChunk);
  ULONG written = 0;
  // Four bytes whatever the platform's int, the same size Load reads back.
  const int32_t flag = colorMappingValid;
  isave->Write(&flag, sizeof flag, &written);
  isave->EndChunk();
  return IO_OK;
}

IOResult TeskObjectSelectElement::Load(ILoad* iload) {
  // Stays 0 unless the flag chunk is found, which is how proc recognises a file without one.
  colorMappingValid = 0;
  iload->RegisterPostLoadCallback(this);
  if (iload->PeekNextChunkID() != kObjectSelectFxChunk) return SpecialFX::Load(iload);  // the old layout
  IOResult r = IO_OK;
  for (;;) {
    r = iload->OpenChunk();
    if (r == IO_END) break;
    if (r != IO_OK) return IO_ERROR;
    if (iload->CurChunkID() == kObjectSelectFxChunk) {
      if (SpecialFX::Load(iload) != IO_OK) {
        iload->CloseChunk();
        return IO_ERROR;
      }
    } else if (iload->CurChunkID() == kColorMappingValidChunk) {
      int32_t flag = 0;
      ULONG got = 0;
      if (iload->Read(&flag, sizeof flag, &got) != IO_OK) {
        iload->CloseChunk();
        return IO_ERROR;
      }
      colorMappingValid = flag;
    }
    // Chunks with other ids are closed unread, so they don't stop the load.
    r = iload->CloseChunk();
    if (r != IO_OK) return r;
  }
  return IO_OK;
}

void TeskObjectSelectElement::proc(ILoad*) {
  if (!colorMappingValid && pblock) pblock->SetValue(re_colorMapping, 0, 0);
  // From here on the parameter itself decides about colour mapping, and the next Save writes the
  // flag as 1.
  colorMappingValid = 1;
}
