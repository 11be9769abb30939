// The render channels a scene asks for ("channels" in its "render" block):
// SampleChannels collects what the shading of one camera sample writes to
// them (the camera ray's render-channel writer), ChannelImages keeps one
// image per channel, each pixel the mean of its samples' values. A channel
// that a sample's shading did not write counts as black for that sample, as
// a sample that meets nothing does in the colour image.
//
// Ownership and threads: the images belong to the frame's render; each
// render thread has its own SampleChannels and writes only the pixels of
// the regions it renders, so no lock is taken.
#pragma once
#include "platform/core/TeskShading.h"
#include "platform/imagefile/ImageFile.h"

#include <string>
#include <vector>

namespace TUtils {

class SampleChannels final : public RenderChannelWriter {
public:
  // Collects the channels of `ids` (distinct), nothing else.
  explicit SampleChannels(const std::vector<int>& ids);

  // The last write to a channel holds; a float is written as a grey colour.
  void writeChannel(int channel, const Color& value) override;
  void writeChannelExtra(int channel, const Color& value) override { writeChannel(channel, value); }
  void writeChannelFloat(int channel, float value) override { writeChannel(channel, Color(value)); }
  bool readChannel(int channel, Color& value) const override;
  // A buffer counts as written once it is handed out.
  Color* getColorBuffer(int channel) override;
  bool collectsChannel(int channel) const override { return slot(channel) >= 0; }
  void reset(int) override { clear(); }
  // Another writer's channels, those this one collects, times `weight`.
  void merge(const RenderChannelWriter& other, const Color& weight) override;
  void scale(float x) override { scaleColor(Color(x)); }
  void scaleColor(const Color& x) override;
  bool hasData() const override;

  // Forgets every channel's value: a new sample begins (the Fragment's
  // clear(flag) does the same through reset).
  using RenderChannelWriter::clear;
  void clear();
  // The value of the index-th collected channel (black when not written).
  Color value(size_t index) const { return written[index] ? values[index] : Color(0.0f); }
  size_t count() const { return ids.size(); }
  // The index of a collected channel, or -1.
  int indexOf(int channel) const { return slot(channel); }

private:
  int slot(int channel) const;

  std::vector<int> ids;
  std::vector<Color> values;
  std::vector<char> written;
};

class ChannelImages {
public:
  // One width x height image per id of `ids`, in that order; none for an empty list.
  ChannelImages(const std::vector<int>& ids, int width, int height);

  bool empty() const { return ids.empty(); }
  const std::vector<int>& channelIds() const { return ids; }
  // Adds one sample's channels to the pixel's sums.
  void addSample(int x, int y, const SampleChannels& sample);
  // Divides the pixel's sums by its sample count (the pixel is done).
  void finishPixel(int x, int y, int samples);
  // The channels' images, in the order of the ids; the object is left empty.
  std::vector<Image> takeImages();

private:
  std::vector<int> ids;
  std::vector<Image> images;
};

// The file of an element's image beside the output image: "out/scene.png"
// and the element "normals" give "out/scene.normals.exr" (with separate
// folders "out/normals/scene.normals.exr"; the separator as `naming` has it).
std::string elementImagePath(const std::string& output, const std::string& fileName,
                             const ElementFileNaming& naming = {});

// The file of a channel's image beside the output image: "out/scene.png" and
// channel 131 give "out/scene.131.exr" (with separate folders
// "out/131/scene.131.exr"; the separator as `naming` has it).
std::string channelImagePath(const std::string& output, int channel, const ElementFileNaming& naming = {});

}  // namespace TUtils
