#include "platform/core/TeskRenderer.h"

#include "framework/TeskPlugin.h"
#include "platform/core/TeskNode.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskTexture.h"
#include "platform/core/TeskVolume.h"

namespace TUtils {

TextureInterface::~TextureInterface() = default;
TeskVolume::~TeskVolume() = default;
VolumetricInterface::~VolumetricInterface() = default;
LightInterface::~LightInterface() = default;
LightListInterface::~LightListInterface() = default;
GeomGenInterface::~GeomGenInterface() = default;
TeskNodeInterface::~TeskNodeInterface() = default;

BackgroundMapRecord::~BackgroundMapRecord() = default;
VolumeListRecord::~VolumeListRecord() = default;
UnitsInfoRecord::~UnitsInfoRecord() = default;
OutputOptionsRecord::~OutputOptionsRecord() = default;
LightCacheRetraceRecord::~LightCacheRetraceRecord() = default;
CameraMotionBlurRecord::~CameraMotionBlurRecord() = default;
ShutterEfficiencyRecord::~ShutterEfficiencyRecord() = default;
LightTreeReceiver::~LightTreeReceiver() = default;
ExposureRecord::~ExposureRecord() = default;

TeskSceneLights::~TeskSceneLights() = default;

PluginInterface* TeskSceneLights::getInterface(PluginInterfaceId id) {
  if (id == EXT_LIGHT_LIST) return static_cast<LightListInterface*>(this);
  return PluginBase::getInterface(id);
}

TeskNodeInterface* nodeInterfaceOf(TeskPluginInterface* plugin) { return dynamic_cast<TeskNodeInterface*>(plugin); }

TeskSequenceData::TeskSequenceData() {
  addInterface(&backgroundMap, 0);
  addInterface(&volumeList, 0);
  addInterface(&unitsInfo, 0);
  addInterface(&outputOptions, 0);
  addInterface(&lightCacheRetrace, 0);
  addInterface(&cameraMotionBlur, 0);
  addInterface(&shutterEfficiency, 0);
  addInterface(&lightTree, 0);
}

TeskSequenceData::~TeskSequenceData() = default;

TeskFrameData::TeskFrameData() { addInterface(&exposure, 0); }

TeskFrameData::~TeskFrameData() = default;

TeskRenderer::TeskRenderer() { sequenceData.sceneLights = &sceneLights; }

TeskRenderer::~TeskRenderer() = default;

void TeskPluginInterface::frameBegin(TeskRenderer* renderer) {
  if (paramList) paramList->cacheParams(renderer ? renderer->getFrameData().t : 0.0);
}

}  // namespace TUtils
