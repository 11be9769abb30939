/*
 * Passes the EXR options on twice at set-up, into the sequence data and to the image writer's EXR
 * interface, and keeps that interface for the frames that follow. Each frame then rebuilds one
 * camera header from the frame data and hands it to the writer. setupFrameData depends on the
 * pointer found by setupSequenceData and does nothing when there is none, as after renderEnd.
 */
#include "raycast/settings/SettingsEXR.h"

#include "framework/base/MathConstants.h"
#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskSequenceData.h"
#include "raycast/settings/ImageWriterLookup.h"

#include <cstring>

namespace TUtils {

void SettingsEXR::declareParams(ParamBlock<SettingsEXR> p) {
  using S = SettingsEXR;
  p.Int("compression", 0, "Compression for OpenEXR output (0 - default, 1 - no compression, 2 - RLE, 3 - ZIPS, 4 - "
                          "ZIP, 5 - PIZ, 6 - pxr24)").bind(&S::compression);
  p.Int("bits_per_channel", 16, "Bits per channel (16 or 32)").bind(&S::bitsPerChannel);
  p.String("extra_attributes", "", "Extra attributes to write in the header").bind(&S::extraAttributes);
  p.Bool("auto_data_window", false, "true to enable auto data window based on the alpha channel when writing "
                                    "scanline-based multichannel OpenEXR files").bind(&S::autoDataWindow);
}

void SettingsEXR::setupSequenceData(TeskSequenceData& sdata) {
  if (paramList) paramList->cacheParams(0.0);
  EXROutputFields& exr = sdata.exr;
  exr.compression = compression;
  // Just the value 16 selects half floats: 32 gives 0, and so would 24.
  exr.halfFloat = bitsPerChannel == 16 ? 1 : 0;
  // The held copy stays valid until the next set-up, whatever the bound string does meanwhile.
  const char* extra = heldExtraAttributes.renew(extraAttributes);
  exr.extraAttributes = extra && extra[0] ? extra : nullptr;
  // Sets or clears this one bit and keeps the other output flags.
  exr.outputFlags = autoDataWindow ? exr.outputFlags | autoDataWindowFlag : exr.outputFlags & ~autoDataWindowFlag;

  exrOptions = static_cast<ImageWriterEXR*>(findImageWriterInterface(sdata, "SettingsEXR", "EXR", EXT_IMAGE_WRITER_EXR));
  if (!exrOptions) return;
  exrOptions->setCompression(compression);
  exrOptions->setBitsPerChannel(bitsPerChannel);
  exrOptions->setExtraAttributes(&extraAttributes);
}

void SettingsEXR::setupFrameData(TeskFrameData& fdata) {
  if (!exrOptions) return;
  EXRCameraHeader& h = cameraHeader;
  h.valid = 1;
  std::memset(h.matrix, 0, sizeof h.matrix);
  const CameraViewFields& cam = fdata.cameraView;
  // The matrix holds the camera axes in its first three rows and the position in the fourth. The
  // third axis becomes the second row and the negated second axis the third: unit axes give
  // (1,0,0), (0,0,1), (0,-1,0), with determinant +1, so handedness is kept.
  const Vector rowsOf[3] = {cam.axes[0], cam.axes[2], -cam.axes[1]};
  for (int r = 0; r < 3; r++)
    for (int k = 0; k < 3; k++) h.matrix[r * 4 + k] = rowsOf[r][k];
  h.matrix[12] = float(cam.position.x) + float(fdata.pointOffset.x);
  h.matrix[13] = float(cam.position.y) + float(fdata.pointOffset.y);
  h.matrix[14] = float(cam.position.z) + float(fdata.pointOffset.z);
  h.matrix[15] = 1.0f;
  h.projection = cam.projection;
  auto* physical = static_cast<PhysicalCameraRecord*>(fdata.getInterface(EXT_FDATA_PHYSICAL_CAMERA));
  h.filmWidth = physical ? physical->filmWidth : 36.0f;
  // Radians to degrees: pi/2 becomes 90.
  h.fov = 180.0f * fdata.fov / pi;
  h.focalDistance = fdata.focalDist;
  h.aperture = fdata.aperture;
  h.pixelAspect = fdata.output.pixelAspect;
  h.clipNear = cam.clipping ? cam.clipNear : 0.0f;
  h.clipFar = cam.clipping ? cam.clipFar : 1e30f;
  h.focalLength = physical ? physical->focalLength : 40.0f;
  h.fNumber = physical ? physical->fNumber : 8.0f;
  // The writer receives the address of a member, so the header outlives this call and is refilled
  // at the next frame.
  exrOptions->setCameraHeader(&h);
}

void SettingsEXR::renderEnd(TeskRenderer* renderer) { exrOptions = nullptr; }

}  // namespace TUtils
