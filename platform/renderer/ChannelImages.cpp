/*
 * Gathers the colours that shading writes to a chosen list of channel ids and averages them into
 * one image per channel. Values and written flags sit in arrays parallel to the ids, so one index
 * means the same channel in all of them. For each pixel, addSample sums the samples and
 * finishPixel then divides those sums in place, so it must run once, after the last sample.
 * takeImages ends the collecting by moving the images out.
 */
#include "platform/renderer/ChannelImages.h"

#include <filesystem>

namespace TUtils {

SampleChannels::SampleChannels(const std::vector<int>& ids)
    : ids(ids), values(ids.size()), written(ids.size(), 0) {}

int SampleChannels::slot(int channel) const {
  for (size_t i = 0; i < ids.size(); i++)
    if (ids[i] == channel) return int(i);
  return -1;
}

void SampleChannels::writeChannel(int channel, const Color& value) {
  const int i = slot(channel);
  if (i < 0) return;
  values[size_t(i)] = value;
  written[size_t(i)] = 1;
}

bool SampleChannels::readChannel(int channel, Color& value) const {
  const int i = slot(channel);
  if (i < 0 || !written[size_t(i)]) return false;
  value = values[size_t(i)];
  return true;
}

Color* SampleChannels::getColorBuffer(int channel) {
  const int i = slot(channel);
  if (i < 0) return nullptr;
  // clear() resets only the flags, so the slot may still hold an earlier sample's colour, which a
  // caller that adds into the buffer would pick up.
  if (!written[size_t(i)]) values[size_t(i)] = Color(0.0f);
  written[size_t(i)] = 1;
  return &values[size_t(i)];
}

void SampleChannels::merge(const RenderChannelWriter& other, const Color& weight) {
  for (size_t i = 0; i < ids.size(); i++) {
    Color c;
    if (!other.readChannel(ids[i], c)) continue;
    // value(i) reads black for an unwritten channel, so the sum never starts from a stale colour.
    values[i] = value(i) + c * weight;
    written[i] = 1;
  }
}

void SampleChannels::scaleColor(const Color& x) {
  for (size_t i = 0; i < ids.size(); i++)
    if (written[i]) values[i] = values[i] * x;
}

bool SampleChannels::hasData() const {
  for (char w : written)
    if (w) return true;
  return false;
}

void SampleChannels::clear() { std::fill(written.begin(), written.end(), 0); }

ChannelImages::ChannelImages(const std::vector<int>& ids, int width, int height) : ids(ids) {
  images.reserve(ids.size());
  for (size_t i = 0; i < ids.size(); i++) images.emplace_back(width, height);
}

void ChannelImages::addSample(int x, int y, const SampleChannels& sample) {
  for (size_t i = 0; i < images.size() && i < sample.count(); i++) {
    float* p = images[i].pixel(x, y);
    const Color c = sample.value(i);
    p[0] += c.r;
    p[1] += c.g;
    p[2] += c.b;
  }
}

void ChannelImages::finishPixel(int x, int y, int samples) {
  // Four samples give k = 0.25; with none the pixel becomes black instead of dividing by zero.
  const float k = samples > 0 ? 1.0f / float(samples) : 0.0f;
  for (Image& image : images) {
    float* p = image.pixel(x, y);
    p[0] *= k;
    p[1] *= k;
    p[2] *= k;
    p[3] = 1;
  }
}

std::vector<Image> ChannelImages::takeImages() {
  // Emptying the ids makes empty() true once the images are gone.
  ids.clear();
  return std::move(images);
}

std::string elementImagePath(const std::string& output, const std::string& fileName,
                             const ElementFileNaming& naming) {
  std::filesystem::path p = output;
  // Drops only the last extension: "scene.0001.png" keeps "scene.0001" as its stem.
  p.replace_extension();
  const std::string name = p.filename().string() + naming.separator + fileName + ".exr";
  return ((naming.separateFolders ? p.parent_path() / fileName : p.parent_path()) / name).string();
}

std::string channelImagePath(const std::string& output, int channel, const ElementFileNaming& naming) {
  return elementImagePath(output, std::to_string(channel), naming);
}

}  // namespace TUtils
