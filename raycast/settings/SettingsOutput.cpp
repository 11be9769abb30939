#include "raycast/settings/SettingsOutput.h"

#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskImageWriter.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"
#include "raycast/settings/EnvironmentVariables.h"

#include <cstdint>

namespace TUtils {

void SettingsOutput::registerParams(TeskParameterListDesc& pd) {
  pd.addParamInt("img_width", 640, -1, "Output image width", "displayName=(Image width)");
  pd.addParamInt("img_height", 480, -1, "Output image height", "displayName=(Image height)");
  pd.addParamFloat("img_pixelAspect", 1.0f, -1, "Output image pixel aspect", "displayName=(Pixel aspect)");
  pd.addParamString("img_file", "", -1, "Output image file", "displayName=(File name)");
  pd.addParamString("img_dir", "", -1, "Output image dir", "displayName=(Dir name)");
  pd.addParamBool("img_file_needFrameNumber", false, -1, "If true, the frame number is added to the image file name");
  pd.addParamBool("img_separateAlpha", false, -1, "If true, the alpha channel will be written to a separate file");
  pd.addParamBool("img_noAlpha", false, -1, "If true, the alpha channel will not be written the final image");
  pd.addParamBool("img_dontSaveRgbChannel", false, -1, "If true, the RGB channel will not be saved to disk");
  pd.addParamBool("img_rawFile", false, -1, "If true, Tesk will render to a tiled file format (.trimg or .exr). This is automatically turned on for file formats that only support tiled writing (like .trimg)");
  pd.addParamInt("img_rawFileFrameBuffer", 1, -1, "If writing to a tiled file format, specifies whether a memory frame buffer window should be displayed (0 - no memory frame buffer, 1 - full memory frame buffer, 2 - preview)");
  pd.addParamDouble("anim_start", 0.0, -1, "Start of animation range in time units", "displayName=(Start animation)");
  pd.addParamDouble("anim_end", 1.0, -1, "End of animation range in time units", "displayName=(End animation)");
  pd.addParamInt("anim_frame_padding", 4, -1, "Animation Frame Name Padding", "displayName=(Frame Padding)");
  pd.addParamBool("anim_renumber_on", false, -1, "If true, frame renumbering is used");
  pd.addParamFloat("anim_renumber_start", 0.0f, -1, "Start number for renumber frames", "displayName=(Renumber start number)");
  pd.addParamFloat("anim_renumber_step", 1.0f, -1, "Renumber frames step", "displayName=(Renumber frames step)");
  pd.addParamFloat("anim_ren_frame_start", 0.0f, -1, "First frame of animation range", "displayName=(First frame of animation range)");
  pd.addParamInt("frame_start", 0, -1, "The frame number at the start of the animation range", "displayName=(Frame start)");
  pd.addParamFloat("frames_per_second", 1.0f, -1, "Number of frames per unit time", "displayName=(Frames per unit time)");
  pd.addParamInt("frames", 0, 0, "List of frames to be rendered. May contain intervals in the form of lists with start and end frame");
  pd.addParamFloat("rgn_left", 0.0f, -1, "Image output region left coord", "displayName=(Image output region left coord)");
  pd.addParamFloat("rgn_width", 640.0f, -1, "Image output region width", "displayName=(Image output region width)");
  pd.addParamFloat("rgn_top", 0.0f, -1, "Image output region top coord", "displayName=(Image output region top coord)");
  pd.addParamFloat("rgn_height", 480.0f, -1, "Image output region height", "displayName=(Image output region height)");
  pd.addParamInt("bmp_width", 640, -1, "Output bitmap width", "displayName=(Bitmap width)");
  pd.addParamInt("bmp_height", 480, -1, "Output bitmap height", "displayName=(Bitmap height)");
  pd.addParamInt("r_left", 0, -1, "Bitmap output region left coord", "displayName=(Bitmap output region left coord)");
  pd.addParamInt("r_width", 640, -1, "Bitmap output region width", "displayName=(Bitmap output region width)");
  pd.addParamInt("r_top", 0, -1, "Bitmap output region top coord", "displayName=(Bitmap output region top coord)");
  pd.addParamInt("r_height", 480, -1, "Bitmap output region height", "displayName=(Bitmap output region height)");
  pd.addParamBool("frame_stamp_enabled", false, -1, "true to enable the frame-buffer frame stamp");
  pd.addParamString("frame_stamp_text", "", -1, "Frame stamp text");
  pd.addParamBool("relements_separateFolders", false, -1, "true to save render elements in separate folders");
  pd.addParamString("relements_divider", ".", -1, "Render elements name separator");
  pd.addParamFloat("film_offset_x", 0.0f, -1, "Horizontal film offset");
  pd.addParamFloat("film_offset_y", 0.0f, -1, "Vertical film offset");
}

SettingsOutput::SettingsOutput(TeskPluginDesc* desc) : TeskRenderSettings(desc) {
  paramList->setParamCache("img_width", &imgWidth);
  paramList->setParamCache("img_height", &imgHeight);
  paramList->setParamCache("img_pixelAspect", &pixelAspect);
  paramList->setParamCache("img_file", &fileName);
  paramList->setParamCache("img_dir", &folder);
  paramList->setParamCache("img_file_needFrameNumber", &needFrameNumber);
  paramList->setParamCache("img_separateAlpha", &separateAlpha);
  paramList->setParamCache("img_noAlpha", &noAlpha);
  paramList->setParamCache("img_dontSaveRgbChannel", &noRGB);
  paramList->setParamCache("img_rawFile", &rawFile);
  paramList->setParamCache("img_rawFileFrameBuffer", &rawFileFrameBuffer);
  paramList->setParamCache("anim_start", &animStart);
  paramList->setParamCache("anim_end", &animEnd);
  paramList->setParamCache("anim_frame_padding", &framePadding);
  paramList->setParamCache("anim_renumber_on", &renumberOn);
  paramList->setParamCache("anim_renumber_start", &renumberStart);
  paramList->setParamCache("anim_renumber_step", &renumberStep);
  paramList->setParamCache("anim_ren_frame_start", &renumberFirstFrame);
  paramList->setParamCache("frame_start", &frameStart);
  paramList->setParamCache("frames_per_second", &framesPerSecond);
  paramList->setParamCache("rgn_left", &regionLeft);
  paramList->setParamCache("rgn_width", &regionWidth);
  paramList->setParamCache("rgn_top", &regionTop);
  paramList->setParamCache("rgn_height", &regionHeight);
  paramList->setParamCache("bmp_width", &bitmapWidth);
  paramList->setParamCache("bmp_height", &bitmapHeight);
  paramList->setParamCache("r_left", &bitmapRegionLeft);
  paramList->setParamCache("r_width", &bitmapRegionWidth);
  paramList->setParamCache("r_top", &bitmapRegionTop);
  paramList->setParamCache("r_height", &bitmapRegionHeight);
  paramList->setParamCache("frame_stamp_enabled", &frameStampEnabled);
  paramList->setParamCache("frame_stamp_text", &frameStampText);
  paramList->setParamCache("relements_separateFolders", &separateFolders);
  paramList->setParamCache("relements_divider", &elementSeparator);
  paramList->setParamCache("film_offset_x", &filmOffsetX);
  paramList->setParamCache("film_offset_y", &filmOffsetY);
}

namespace {

void setFlag(uint32_t& flags, uint32_t bit, bool on) { flags = on ? flags | bit : flags & ~bit; }

}  // namespace

void SettingsOutput::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  sdata.animStart = animStart;
  sdata.animEnd = animEnd;
  auto* options = static_cast<OutputOptionsRecord*>(sdata.getInterface(EXT_SDATA_OUTPUT_OPTIONS));
  if (!options) {
    reportWarning(sdata, "[SettingsOutput] Cannot get EXT_SDATA_OUTPUT_OPTIONS interface.\n");
  } else {
    options->imgWidth = imgWidth;
    options->imgHeight = imgHeight;
    options->setFileName(expandEnvironmentVariables(fileName.ptr()).c_str());
    options->setFolder(expandEnvironmentVariables(folder.ptr()).c_str());
    setFlag(options->flags, 4, needFrameNumber != 0);
    options->rawFile = rawFile;
    options->rawFileFrameBuffer = rawFileFrameBuffer;
    options->frameStart = frameStart;
    options->framesPerSecond = framesPerSecond;
    options->framePadding = framePadding;
    options->renumberOn = renumberOn != 0 ? 1 : 0;
    options->renumberStart = renumberStart;
    options->renumberStep = renumberStep;
    options->renumberFirstFrame = renumberFirstFrame;
    options->pixelAspect = pixelAspect;
    setFlag(options->flags, 2, separateAlpha == 0);
    setFlag(options->flags, 8, noAlpha == 1);
    setFlag(options->flags, 32, noRGB != 0);
    setupFrameList(sdata, *options);
    setupRenderElementNaming(*options);
  }
  setupFrameStamp(sdata);
}

// `frames` holds single frames and [start, end] intervals. Counted in 64
// bits, so that no interval can wrap the count around.
void SettingsOutput::setupFrameList(TeskSequenceData& sdata, OutputOptionsRecord& options) {
  TeskPluginParameter* frames = paramList->getParam("frames");
  const int n = frames ? frames->getCount(0) : 0;
  const int elements = n < 0 ? 1 : n;  // a single value is a list of one frame
  bool firstPass = true;
  auto interval = [&](int i, int64_t& start, int64_t& end) {
    if (!frames->openList(i, 0)) return false;
    const int values = frames->getCount(0);
    start = frames->getInt(0, 0);
    end = frames->getInt(1, 0);
    frames->closeList();
    if (values != 2) {
      if (firstPass && sdata.progress)
        sdata.progress->warning("[SettingsOutput] Element %d of frames is a list of %d values, not a start and an end frame; it adds no frames.\n",
                                i, values);
      start = 1;
      end = 0;
    }
    return true;
  };
  int64_t total = 0;
  for (int i = 0; i < elements; i++) {
    int64_t start, end;
    if (interval(i, start, end)) total += end >= start ? end - start + 1 : 0;
    else total += 1;
    if (total > maxFrames) break;
  }
  if (total > maxFrames) {
    if (sdata.progress)
      sdata.progress->warning("[SettingsOutput] The frames list names more than %lld frames; no frames are set.\n", maxFrames);
    total = 0;
  }
  // An empty list replaces the earlier one too, so that no stale frames are rendered.
  options.setFrameCount(int(total));
  if (total <= 0 || !options.frames) return;
  firstPass = false;
  // The second pass reads what the first counted; the bound keeps it inside the list regardless.
  int64_t k = 0;
  for (int i = 0; i < elements && k < total; i++) {
    int64_t start, end;
    if (interval(i, start, end)) {
      for (int64_t f = start; f <= end && k < total; f++) options.frames[k++] = int(f);
    } else {
      options.frames[k++] = frames->getInt(i, 0);
    }
  }
}

void SettingsOutput::setupRenderElementNaming(OutputOptionsRecord& options) {
  if (!options.imageWriter) return;
  PluginBase* writer = options.imageWriter->getPlugin();
  auto* naming = writer ? static_cast<ImageWriterRenderElements*>(writer->getInterface(EXT_IMAGE_WRITER_RENDER_ELEMENTS)) : nullptr;
  if (!naming) return;
  naming->setFramePadding(framePadding);
  const char* divider = elementSeparator.ptr();
  naming->setSeparator(divider && divider[0] ? divider[0] : '.');
  naming->setSeparateFolders(separateFolders != 0 ? 1 : 0);
}

void SettingsOutput::setupFrameStamp(TeskSequenceData& sdata) {
  auto* stamp = static_cast<SequenceDataFrameStamp*>(sdata.getInterface(EXT_SDATA_FRAMESTAMP));
  if (!stamp) {
    stamp = createdFrameStamp = new FrameStamp;
    sdata.addInterface(stamp, 0);
  }
  stamp->setText(frameStampText.ptr() ? frameStampText.ptr() : "");
  stamp->enabled = frameStampEnabled;
}

void SettingsOutput::renderEnd(TeskRenderer* renderer) {
  if (!createdFrameStamp || !renderer) return;
  renderer->getSequenceData().removeInterface(createdFrameStamp);
  delete createdFrameStamp;
  createdFrameStamp = nullptr;
}

void SettingsOutput::setupFrameData(TeskFrameData& fdata) {
  FrameOutputFields& out = fdata.output;
  out.pixelAspect = pixelAspect;
  if (isGiven("rgn_left")) out.regionLeft = regionLeft;
  if (isGiven("rgn_top")) out.regionTop = regionTop;
  if (isGiven("rgn_width")) out.regionWidth = regionWidth;
  if (isGiven("rgn_height")) out.regionHeight = regionHeight;
  out.regionLeft += filmOffsetX;
  out.regionTop += filmOffsetY;
  if (auto* film = static_cast<FilmOffsetRecord*>(fdata.getInterface(EXT_FDATA_FILM_OFFSET))) {
    film->filmOffsetX = filmOffsetX;
    film->filmOffsetY = filmOffsetY;
  }
  if (out.bitmapWidth == 0 && isGiven("img_width")) out.imgWidth = imgWidth;
  if (out.bitmapHeight == 0 && isGiven("img_height")) out.imgHeight = imgHeight;
  if (isGiven("bmp_width")) out.bitmapWidth = bitmapWidth;
  if (isGiven("bmp_height")) out.bitmapHeight = bitmapHeight;
  if (isGiven("r_left")) out.bitmapRegionLeft = bitmapRegionLeft;
  if (isGiven("r_width")) out.bitmapRegionWidth = bitmapRegionWidth;
  if (isGiven("r_top")) out.bitmapRegionTop = bitmapRegionTop;
  if (isGiven("r_height")) out.bitmapRegionHeight = bitmapRegionHeight;
}

}  // namespace TUtils
