// TeskObjectSelectElement, the render element "TeskObjectSelect": the
// shaded colour of exactly those camera samples whose object G-buffer id
// (or material id) is the selected one, optionally inverted. In Raw mode
// it adds two coverage channels (name + "_filter", name + "_alpha") and
// its colour channel is read divided by the coverage. It does not register
// the base's own channel: setupChannels appends its channels A (and B, C)
// to the renderer's table and puts the element at the head of the
// renderer's intersection-shader chain; shade adds to the sample's channel
// buffer after the shader it replaced has shaded the sample.
//
// Ownership: the element owns its three channel callbacks; the renderer's
// table and chain only point at them (they never leave them). Threads:
// set-up, frameBegin, Save and Load on the main thread; shade on every
// render thread at once, reading only what set-up and frameBegin wrote.
#pragma once
#include "host/lights/mattechannels/ObjSelectChannelCallback.h"
#include "platform/core/TeskIntersectionShader.h"
#include "platform/host/sdk/PostLoadCallback.h"
#include "platform/host/trender/TeskRenderElement.h"

enum TeskObjectSelectParam : ParamID {
  os_invert_selection = 13,
  os_consider_for_antialiasing = 25,
  os_affect_matte_objects = 30,
  os_object_id = 100,
  os_use_material_id = 101,
  os_mode = 102,
};

// The mode parameter's values.
enum TeskObjectSelectMode { objectSelectNormal = 0, objectSelectRaw = 1 };

// The chunks of a saved element.
constexpr USHORT kObjectSelectFxChunk = 0x6431;
constexpr USHORT kColorMappingValidChunk = 0x2328;  // 9000

class TeskObjectSelectElement : public TUtils::TeskRenderElement,
                                public TUtils::TeskIntersectionShader,
                                public PostLoadCallback {
public:
  TeskObjectSelectElement(ClassDesc2* cd, const MCHAR* title);
  ~TeskObjectSelectElement() override;

  // setupChannels.
  void attachToRenderer(TUtils::TRenderer* renderer) override;
  void frameBegin(const TUtils::TRenderFrame& frame) override;
  void shade(TUtils::TeskContext& context) override;
  int getChannelId() override { return TUtils::channelTypeElement; }

  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;
  // Post-load: a file without chunk 9000 turns color_mapping off.
  void proc(ILoad* iload) override;

  TUtils::TeskIntersectionShader* nextShader = nullptr;
  int objectId = 1, useMaterialId = 0, affectMatte = 1, antialias = 0, invert = 0, mode = objectSelectNormal;
  int colorMappingValid = 1;
  TUtils::ObjSelectChannelCallback colorChannel;
  TUtils::ObjSelectAlphaChannelCallback alphaChannel;
  TUtils::ObjSelectFilterChannelCallback filterChannel;
  int indexA = -1, indexB = -1, indexC = -1;
  TUtils::CharString elementNameText, filterNameText, alphaNameText;
};
