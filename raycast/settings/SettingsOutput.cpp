/*
 * Declares the output parameters and spreads their values over the sequence data at render set-up
 * and over the frame data at frame set-up. The sequence part fills the options record, expands the
 * frames list in two passes, sets the naming of render elements and updates the frame stamp. The
 * frame part overrides region and bitmap values only where the scene gave them. A frame stamp
 * created during set-up stays attached until renderEnd removes it.
 */
#include "raycast/settings/SettingsOutput.h"

#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskImageWriter.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"
#include "raycast/settings/EnvironmentVariables.h"

#include <cstdint>

namespace TUtils {

void SettingsOutput::declareParams(ParamBlock<SettingsOutput> p) {
  using S = SettingsOutput;
  p.Int("img_width", 640, "Output image width").hint("displayName=(Image width)").bind(&S::imgWidth);
  p.Int("img_height", 480, "Output image height").hint("displayName=(Image height)").bind(&S::imgHeight);
  p.Float("img_pixelAspect", 1.0f, "Output image pixel aspect")
      .hint("displayName=(Pixel aspect)").bind(&S::pixelAspect);
  p.String("img_file", "", "Output image file").hint("displayName=(File name)").bind(&S::fileName);
  p.String("img_dir", "", "Output image dir").hint("displayName=(Dir name)").bind(&S::folder);
  p.Bool("img_file_needFrameNumber", false, "If true, the frame number is added to the image file name")
      .bind(&S::needFrameNumber);
  p.Bool("img_separateAlpha", false, "If true, the alpha channel will be written to a separate file")
      .bind(&S::separateAlpha);
  p.Bool("img_noAlpha", false, "If true, the alpha channel will not be written the final image").bind(&S::noAlpha);
  p.Bool("img_dontSaveRgbChannel", false, "If true, the RGB channel will not be saved to disk").bind(&S::noRGB);
  p.Bool("img_rawFile", false, "If true, Tesk will render to a tiled file format (.trimg or .exr). This is "
                               "automatically turned on for file formats that only support tiled writing (like .trimg)")
      .bind(&S::rawFile);
  p.Int("img_rawFileFrameBuffer", 1, "If writing to a tiled file format, specifies whether a memory frame buffer "
                                     "window should be displayed (0 - no memory frame buffer, 1 - full memory frame "
                                     "buffer, 2 - preview)").bind(&S::rawFileFrameBuffer);
  p.Double("anim_start", 0.0, "Start of animation range in time units")
      .hint("displayName=(Start animation)").bind(&S::animStart);
  p.Double("anim_end", 1.0, "End of animation range in time units")
      .hint("displayName=(End animation)").bind(&S::animEnd);
  p.Int("anim_frame_padding", 4, "Animation Frame Name Padding")
      .hint("displayName=(Frame Padding)").bind(&S::framePadding);
  p.Bool("anim_renumber_on", false, "If true, frame renumbering is used").bind(&S::renumberOn);
  p.Float("anim_renumber_start", 0.0f, "Start number for renumber frames")
      .hint("displayName=(Renumber start number)").bind(&S::renumberStart);
  p.Float("anim_renumber_step", 1.0f, "Renumber frames step")
      .hint("displayName=(Renumber frames step)").bind(&S::renumberStep);
  p.Float("anim_ren_frame_start", 0.0f, "First frame of animation range")
      .hint("displayName=(First frame of animation range)").bind(&S::renumberFirstFrame);
  p.Int("frame_start", 0, "The frame number at the start of the animation range")
      .hint("displayName=(Frame start)").bind(&S::frameStart);
  p.Float("frames_per_second", 1.0f, "Number of frames per unit time")
      .hint("displayName=(Frames per unit time)").bind(&S::framesPerSecond);
  // Bound to the parameter itself and not to an int, since an element may be a nested list that
  // setupFrameList has to open.
  p.Int("frames", 0, "List of frames to be rendered. May contain intervals in the form of lists with start and end "
                     "frame").list().bind(&S::frames);
  // The defaults of the region and bitmap parameters do not reach the frame: setupFrameData copies
  // each of them only if the scene gave it.
  p.Float("rgn_left", 0.0f, "Image output region left coord")
      .hint("displayName=(Image output region left coord)").bind(&S::regionLeft);
  p.Float("rgn_width", 640.0f, "Image output region width")
      .hint("displayName=(Image output region width)").bind(&S::regionWidth);
  p.Float("rgn_top", 0.0f, "Image output region top coord")
      .hint("displayName=(Image output region top coord)").bind(&S::regionTop);
  p.Float("rgn_height", 480.0f, "Image output region height")
      .hint("displayName=(Image output region height)").bind(&S::regionHeight);
  p.Int("bmp_width", 640, "Output bitmap width").hint("displayName=(Bitmap width)").bind(&S::bitmapWidth);
  p.Int("bmp_height", 480, "Output bitmap height").hint("displayName=(Bitmap height)").bind(&S::bitmapHeight);
  p.Int("r_left", 0, "Bitmap output region left coord")
      .hint("displayName=(Bitmap output region left coord)").bind(&S::bitmapRegionLeft);
  p.Int("r_width", 640, "Bitmap output region width")
      .hint("displayName=(Bitmap output region width)").bind(&S::bitmapRegionWidth);
  p.Int("r_top", 0, "Bitmap output region top coord")
      .hint("displayName=(Bitmap output region top coord)").bind(&S::bitmapRegionTop);
  p.Int("r_height", 480, "Bitmap output region height")
      .hint("displayName=(Bitmap output region height)").bind(&S::bitmapRegionHeight);
  p.Bool("frame_stamp_enabled", false, "true to enable the frame-buffer frame stamp").bind(&S::frameStampEnabled);
  p.String("frame_stamp_text", "", "Frame stamp text").bind(&S::frameStampText);
  p.Bool("relements_separateFolders", false, "true to save render elements in separate folders")
      .bind(&S::separateFolders);
  p.String("relements_divider", ".", "Render elements name separator").bind(&S::elementSeparator);
  p.Float("film_offset_x", 0.0f, "Horizontal film offset").bind(&S::filmOffsetX);
  p.Float("film_offset_y", 0.0f, "Vertical film offset").bind(&S::filmOffsetY);
}

namespace {

// Sets or clears one bit and keeps the others: flags 6 with bit 4 switched off gives 2.
void setFlag(uint32_t& flags, uint32_t bit, bool on) { flags = on ? flags | bit : flags & ~bit; }

}  // namespace

void SettingsOutput::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  readGivenValues(*this);
  sdata.animStart = animStart;
  sdata.animEnd = animEnd;
  auto* options = static_cast<OutputOptionsRecord*>(sdata.getInterface(EXT_SDATA_OUTPUT_OPTIONS));
  if (!options) {
    // Without the options record only the animation range and the frame stamp are set; sizes,
    // names, flags and the frame list are skipped.
    reportWarning(sdata, "[SettingsOutput] Cannot get EXT_SDATA_OUTPUT_OPTIONS interface.\n");
  } else {
    options->imgWidth = imgWidth;
    options->imgHeight = imgHeight;
    // The expanded text is a temporary, so the pointer passed here is good only until the end of
    // the statement.
    options->setFileName(expandEnvironmentVariables(fileName.ptr()).c_str());
    options->setFolder(expandEnvironmentVariables(folder.ptr()).c_str());
    // Four bits of flags are written here and below; the rest stay as found. A needed frame number
    // (4), no separate alpha (2) and no RGB (32) together give 38.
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
    // Reversed sense: bit 2 is set when the alpha channel does not go to a separate file.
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
  // With no list given the count is 0, so neither loop runs and the null `frames` is never
  // dereferenced.
  const int n = frames ? frames->getCount(0) : 0;
  const int elements = n < 0 ? 1 : n;  // a single value is a list of one frame
  // Both passes call interval on the same elements; the flag keeps a malformed element from being
  // reported twice.
  bool firstPass = true;
  // Returns false if element i is not a list, and the caller then takes it as a single frame.
  // Otherwise it reads the bounds and closes the sub-list again, so that the next element is
  // looked up at the outer level.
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
      // An end below the start makes an empty interval. The result is still true, so the element
      // is not taken for a single frame either.
      start = 1;
      end = 0;
    }
    return true;
  };
  int64_t total = 0;
  for (int i = 0; i < elements; i++) {
    int64_t start, end;
    // Both ends count: [10, 14] adds 14 - 10 + 1 = 5 frames, and a reversed [5, 3] adds none.
    if (interval(i, start, end)) total += end >= start ? end - start + 1 : 0;
    else total += 1;
    // Stopping here keeps the total small: one interval of ints adds at most 2^32, far below the
    // 64-bit limit.
    if (total > maxFrames) break;
  }
  if (total > maxFrames) {
    if (sdata.progress)
      sdata.progress->warning("[SettingsOutput] The frames list names more than %lld frames; no frames are set.\n", maxFrames);
    // A list that is too long is refused as a whole, not cut short. The zero goes on to
    // setFrameCount, and past this point the total always fits an int.
    total = 0;
  }
  // An empty list replaces the earlier one too, so that no stale frames are rendered.
  options.setFrameCount(int(total));
  if (total <= 0 || !options.frames) return;
  firstPass = false;
  // The second pass reads what the first counted; the bound keeps it inside the list regardless.
  int64_t k = 0;
  // Writes the frames in list order, without sorting or removing duplicates: 3, [1, 3] becomes 3,
  // 1, 2, 3.
  for (int i = 0; i < elements && k < total; i++) {
    int64_t start, end;
    if (interval(i, start, end)) {
      for (int64_t f = start; f <= end && k < total; f++) options.frames[k++] = int(f);
    } else {
      options.frames[k++] = frames->getInt(i, 0);
    }
  }
}

// Needs an image writer already present in the options, and one that offers the render-element
// interface; otherwise the naming values are dropped silently.
void SettingsOutput::setupRenderElementNaming(OutputOptionsRecord& options) {
  if (!options.imageWriter) return;
  PluginBase* writer = options.imageWriter->getPlugin();
  auto* naming = writer ? static_cast<ImageWriterRenderElements*>(writer->getInterface(EXT_IMAGE_WRITER_RENDER_ELEMENTS)) : nullptr;
  if (!naming) return;
  naming->setFramePadding(framePadding);
  const char* divider = elementSeparator.ptr();
  // Only the first character counts: "_x" gives '_', and a null or empty text falls back to '.'.
  naming->setSeparator(divider && divider[0] ? divider[0] : '.');
  naming->setSeparateFolders(separateFolders != 0 ? 1 : 0);
}

// Reuses the stamp on the sequence data if there is one. Text and switch are written in both
// cases, so a reused stamp does not keep its earlier values.
void SettingsOutput::setupFrameStamp(TeskSequenceData& sdata) {
  auto* stamp = static_cast<SequenceDataFrameStamp*>(sdata.getInterface(EXT_SDATA_FRAMESTAMP));
  if (!stamp) {
    // The member records that this object owns the stamp; renderEnd goes by it and leaves a stamp
    // that came from elsewhere alone.
    stamp = createdFrameStamp = new FrameStamp;
    sdata.addInterface(stamp, 0);
  }
  stamp->setText(frameStampText.ptr() ? frameStampText.ptr() : "");
  stamp->enabled = frameStampEnabled;
}

// Detaches before deleting, or the sequence data would be left with a dangling pointer. Clearing
// the member makes a repeated call do nothing. Without a renderer there is nothing to detach from,
// so the stamp is kept.
void SettingsOutput::renderEnd(TeskRenderer* renderer) {
  if (!createdFrameStamp || !renderer) return;
  renderer->getSequenceData().removeInterface(createdFrameStamp);
  delete createdFrameStamp;
  createdFrameStamp = nullptr;
}

// Evaluates nothing itself, so the members must already hold their evaluated values. A value the
// scene did not give leaves the frame's own in place; the pixel aspect is written regardless.
void SettingsOutput::setupFrameData(TeskFrameData& fdata) {
  FrameOutputFields& out = fdata.output;
  out.pixelAspect = pixelAspect;
  if (isGiven(*this, regionLeft)) out.regionLeft = regionLeft;
  if (isGiven(*this, regionTop)) out.regionTop = regionTop;
  if (isGiven(*this, regionWidth)) out.regionWidth = regionWidth;
  if (isGiven(*this, regionHeight)) out.regionHeight = regionHeight;
  // Added after the region is settled, so it shifts a given region and the frame's own alike: a
  // left edge of 10 with an offset of 2.5 becomes 12.5.
  out.regionLeft += filmOffsetX;
  out.regionTop += filmOffsetY;
  if (auto* film = static_cast<FilmOffsetRecord*>(fdata.getInterface(EXT_FDATA_FILM_OFFSET))) {
    film->filmOffsetX = filmOffsetX;
    film->filmOffsetY = filmOffsetY;
  }
  // The image size is taken only while the frame has no bitmap size, tested separately for width
  // and height. This must precede the bitmap assignments below: with a bitmap width of 0,
  // img_width 800 and bmp_width 640 both take effect, while in the other order the 800 would be
  // ignored.
  if (out.bitmapWidth == 0 && isGiven(*this, imgWidth)) out.imgWidth = imgWidth;
  if (out.bitmapHeight == 0 && isGiven(*this, imgHeight)) out.imgHeight = imgHeight;
  if (isGiven(*this, bitmapWidth)) out.bitmapWidth = bitmapWidth;
  if (isGiven(*this, bitmapHeight)) out.bitmapHeight = bitmapHeight;
  if (isGiven(*this, bitmapRegionLeft)) out.bitmapRegionLeft = bitmapRegionLeft;
  if (isGiven(*this, bitmapRegionWidth)) out.bitmapRegionWidth = bitmapRegionWidth;
  if (isGiven(*this, bitmapRegionTop)) out.bitmapRegionTop = bitmapRegionTop;
  if (isGiven(*this, bitmapRegionHeight)) out.bitmapRegionHeight = bitmapRegionHeight;
}

}  // namespace TUtils
