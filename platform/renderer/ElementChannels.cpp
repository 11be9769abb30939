/*
 * Joins the enabled render elements to one channel table and turns their per-sample values into an
 * image per channel. attach fills the table and the element list in the same order, and that
 * shared index ties each callback to its sums, slots and image in every later loop. allocate must
 * have sized the images before a pixel is finished. Each ElementFeed then works on buffers sized
 * once in its constructor: beginPixel, then beginSample and addSample for each sample, then
 * finishPixel.
 */
#include "platform/renderer/ElementChannels.h"

#include "platform/renderer/HostRenderElement.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <filesystem>

namespace TUtils {

static_assert(sizeof(Color) == 3 * sizeof(float), "a colour channel's value is three floats");

Color RenderColorMapper::mapped(const Color& in) const {
  // The clamp acts on the exposed value: 0.5 at exposure 4 becomes 2, which a clampLevel of 1 cuts
  // to 1. Only the upper side is cut; negative values pass.
  Color c = in * exposure;
  if (clamp) {
    c.r = std::min(c.r, clampLevel);
    c.g = std::min(c.g, clampLevel);
    c.b = std::min(c.b, clampLevel);
  }
  return c;
}

namespace {

// The element name as a part of a file name in the output's folder: every
// character that could leave the folder or confuse a shell becomes "_".
std::string fileNamePart(const char* name) {
  std::string s = name ? name : "";
  for (char& c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == '+')) c = '_';
  // A null or empty name becomes "_", and one made only of dots gets a leading underscore (".."
  // becomes "_.."), so it can't name a folder.
  if (s.empty() || s.find_first_not_of('.') == std::string::npos) s.insert(0, "_");
  return s;
}

// Atomic and shared by the whole process, so that renders attaching at the same time get different
// stamps; the first stamp is 1.
std::atomic<int> renderCount{0};

// Whether tesk-render writes values of the format as an image.
bool writableFormat(int format) {
  return format == channelValueFloat || format == channelValueColor || format == channelValueVector;
}

}  // namespace

bool ElementChannels::attach(const std::vector<HostRenderElement*>& list, std::string& error) {
  renderer.renderStamp = ++renderCount;
  for (HostRenderElement* h : list) {
    TeskRenderElementBase* base = h->elementBase();
    if (!base || !base->isEnabled()) continue;
    const std::string plugin = std::string("plugin \"") + (h->getPluginName() ? h->getPluginName() : "") + "\"";
    // Callbacks are appended to the table, so those from this position on belong to the element
    // attached next.
    const int before = renderer.channelCallbacks.count();
    renderer.shadeContexts = h;
    base->attachToRenderer(&renderer);
    // Recorded before the checks below can fail, so that detach also reaches an element that
    // attach rejects.
    attached.push_back(h);
    if (renderer.channelCallbacks.count() <= before)
      return error = plugin + ": the render element joined no render channel", false;
    base->readOptions();
    for (int index = before; index < renderer.channelCallbacks.count(); index++) {
      Element e;
      e.pluginName = h->getPluginName() ? h->getPluginName() : "";
      e.callback = renderer.channelCallbacks[index];
      if (!e.callback) return error = plugin + ": the render element joined a render channel that is none", false;
      e.channel = e.callback->getChannelId();
      e.format = e.callback->valueKind();
      e.valueBytes = channelValueBytes(e.format, e.channel);
      if (e.valueBytes == 0)
        return error = plugin + ": the render element's values are of the unknown format " + std::to_string(e.format),
               false;
      if (!writableFormat(e.format))
        return error = plugin + ": the render element's values are of the format " + std::to_string(e.format) +
                       ", which tesk-render writes no image of", false;
      if (e.channel < 0)
        return error = plugin + ": the render element shows the render channel " + std::to_string(e.channel) +
                       ", which is none", false;
      e.fileName = fileNamePart(e.callback->channelName());
      // The cleaned names are compared, since they name the files: "a b" and "a/b" both become
      // "a_b" and clash.
      for (const Element& other : elements)
        if (other.fileName == e.fileName)
          return error = plugin + ": the render element's name \"" + e.fileName + "\" is that of plugin \"" +
                         other.pluginName + "\"; give one of them another elementName", false;
      elements.push_back(std::move(e));
    }
  }
  return true;
}

void ElementChannels::allocate(int width, int height) {
  for (Element& e : elements) e.image = Image(width, height);
}

void ElementChannels::frameBegin(const TRenderFrame& frame) {
  for (HostRenderElement* h : attached) h->elementBase()->frameBegin(frame);
}

void ElementChannels::detach() {
  for (HostRenderElement* h : attached)
    if (TeskRenderElementBase* base = h->elementBase()) base->detachFromRenderer();
  attached.clear();
}

std::vector<int> ElementChannels::channelIds() const {
  std::vector<int> ids;
  for (const Element& e : elements)
    if (e.channel != channelTypeElement && std::find(ids.begin(), ids.end(), e.channel) == ids.end())
      ids.push_back(e.channel);
  return ids;
}

namespace {

// A value's bytes rounded up to whole floats, at least one colour's, so
// that an owner's operations never reach past the buffers they are given.
size_t sumBytes(int valueBytes) { return std::max<size_t>(size_t(valueBytes + 3) & ~size_t(3), 3 * sizeof(float)); }

}  // namespace

ElementFeed::ElementFeed(ElementChannels& elements, const SampleChannels& prototype) : channels(&elements) {
  TRenderer& table = elements.renderTable();
  // The layout is taken from the table as it stands, so attach must be complete before a feed is
  // built.
  buffer.layout(table.channelCallbacks.data(), table.channelCallbacks.count());
  buffer.setRenderChannels(&prototype);
  size_t outBytes = 4 * sizeof(float);
  for (const ElementChannels::Element& e : elements.list()) {
    // -1 marks a channel the shaders fill themselves; addSample merges no stored value into it.
    slots.push_back(e.channel == channelTypeElement ? -1 : prototype.indexOf(e.channel));
    sums.emplace_back(sumBytes(e.valueBytes));
    filtered.emplace_back(sumBytes(e.valueBytes));
    outBytes = std::max(outBytes, sumBytes(e.valueBytes));
  }
  out.assign(outBytes, 0);
  const int n = int(sums.size());
  rawSources.resize(size_t(n));
  filteredSources.resize(size_t(n));
  for (int i = 0; i < n; i++) {
    // Each source points into the sums and back at its own array, so none of these vectors may be
    // resized after this loop.
    rawSources[size_t(i)] = ChannelBuffer{sums[size_t(i)].data(), 0, rawSources.data(), n};
    filteredSources[size_t(i)] = ChannelBuffer{filtered[size_t(i)].data(), 1, filteredSources.data(), n};
  }
}

void ElementFeed::beginPixel() {
  const auto& list = channels->list();
  for (size_t i = 0; i < list.size(); i++) list[i].callback->clear(sums[i].data(), 1);
}

void ElementFeed::addSample(const SampleChannels& sample, bool counts, int samples) {
  const auto& list = channels->list();
  // The zeros are still added and the sample still counts in the divisor: three samples of 1 and
  // one that doesn't count average 0.75.
  if (!counts) buffer.zero();
  else {
    buffer.setRenderChannels(&sample);
    for (size_t i = 0; i < list.size(); i++)
      if (slots[i] >= 0) buffer.mergeStored(int(i));
  }
  // finishPixel derives its mode from the sample count too, so both must be given the same number
  // for a pixel.
  const int mode = samples == 1 ? channelAccumulateWhole : channelAccumulateSample;
  const Color one(1.0f);
  for (size_t i = 0; i < list.size(); i++)
    list[i].callback->addWeightedColor(sums[i].data(), buffer.slot(int(i)), one, mode);
}

void ElementFeed::finishPixel(int x, int y, int samples, ColorMapper* mapper) {
  auto& list = channels->list();
  const int mode = samples == 1 ? channelAccumulateWhole : channelAccumulateSample;
  const Color share(samples > 0 ? 1.0f / float(samples) : 0.0f);
  for (size_t i = 0; i < list.size(); i++) {
    // scaleWeighted works in place, so it gets a copy; readPixel needs the unscaled sum as well.
    std::memcpy(filtered[i].data(), sums[i].data(), sums[i].size());
    list[i].callback->scaleWeighted(filtered[i].data(), share, mode);
    rawSources[i].weight = float(samples);
  }
  // A second loop, because readPixel may look at any channel's sources by index, so all filtered
  // values must be ready first.
  for (size_t i = 0; i < list.size(); i++) {
    RegionChannelCallback* cb = list[i].callback;
    // The buffer is shared by all channels; without this, a one-float channel would leave the
    // previous channel's values behind its own.
    std::memset(out.data(), 0, out.size());
    cb->readPixel(0, 0, out.data(), &rawSources[i], &filteredSources[i], int(i), 0);
    cb->mapColor(out.data(), 0, mapper, x, nullptr);
    float v[3];
    std::memcpy(v, out.data(), sizeof v);
    // Colour mapping has already run, so the grey is the mapped first float copied to the other
    // two.
    if (list[i].format == channelValueFloat) v[1] = v[2] = v[0];
    float* p = list[i].image.pixel(x, y);
    p[0] = v[0], p[1] = v[1], p[2] = v[2], p[3] = 1;
  }
}

}  // namespace TUtils
