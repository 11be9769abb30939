#include "platform/renderer/ElementChannels.h"

#include "platform/renderer/HostRenderElement.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>

namespace TUtils {

static_assert(sizeof(Color) == 3 * sizeof(float), "a colour channel's value is three floats");

Color RenderColorMapper::mapped(const Color& in) const {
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
  if (s.empty() || s.find_first_not_of('.') == std::string::npos) s.insert(0, "_");
  return s;
}

std::atomic<int> renderCount{0};

}  // namespace

bool ElementChannels::attach(const std::vector<HostRenderElement*>& list, std::string& error) {
  renderer.renderStamp = ++renderCount;
  for (HostRenderElement* h : list) {
    TeskRenderElementBase* base = h->elementBase();
    if (!base || !base->isEnabled()) continue;
    const std::string plugin = std::string("plugin \"") + (h->getPluginName() ? h->getPluginName() : "") + "\"";
    const int before = renderer.channelCallbacks.count();
    base->attachToRenderer(&renderer);
    attached.push_back(h);
    if (renderer.channelCallbacks.count() != before + 1 || !renderer.channelCallbacks[before])
      return error = plugin + ": the render element joined no render channel", false;
    base->readOptions();
    Element e;
    e.pluginName = h->getPluginName() ? h->getPluginName() : "";
    e.callback = renderer.channelCallbacks[before];
    e.channel = e.callback->getChannelId();
    e.valueBytes = channelValueBytes(e.callback->valueKind());
    if (e.valueBytes == 0)
      return error = plugin + ": the render element's values are of the unknown format " +
                     std::to_string(e.callback->valueKind()), false;
    if (e.channel < 0)
      return error = plugin + ": the render element shows the render channel " + std::to_string(e.channel) +
                     ", which is none", false;
    e.fileName = fileNamePart(e.callback->channelName());
    for (const Element& other : elements)
      if (other.fileName == e.fileName)
        return error = plugin + ": the render element's name \"" + e.fileName + "\" is that of plugin \"" +
                       other.pluginName + "\"; give one of them another elementName", false;
    elements.push_back(std::move(e));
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
    if (std::find(ids.begin(), ids.end(), e.channel) == ids.end()) ids.push_back(e.channel);
  return ids;
}

ElementFeed::ElementFeed(ElementChannels& elements, const SampleChannels& prototype) : channels(&elements) {
  for (const ElementChannels::Element& e : elements.list()) {
    slots.push_back(prototype.indexOf(e.channel));
    sums.emplace_back(size_t(e.valueBytes));
    filtered.emplace_back(size_t(e.valueBytes));
    out.emplace_back(size_t(e.valueBytes));
  }
}

void ElementFeed::beginPixel() {
  const auto& list = channels->list();
  for (size_t i = 0; i < list.size(); i++) list[i].callback->clear(sums[i].data(), 1);
}

void ElementFeed::addSample(const SampleChannels& sample) {
  const auto& list = channels->list();
  for (size_t i = 0; i < list.size(); i++) {
    const Color v = slots[i] >= 0 ? sample.value(size_t(slots[i])) : Color(0.0f);
    list[i].callback->addScaled(sums[i].data(), &v);
  }
}

void ElementFeed::finishPixel(int x, int y, int samples, ColorMapper* mapper) {
  auto& list = channels->list();
  for (size_t i = 0; i < list.size(); i++) {
    RegionChannelCallback* cb = list[i].callback;
    filtered[i] = sums[i];
    cb->multiply(filtered[i].data(), samples > 0 ? 1.0f / float(samples) : 0.0f);
    const ChannelBuffer raw{sums[i].data(), float(samples)}, mean{filtered[i].data(), 1.0f};
    cb->clear(out[i].data(), 1);
    cb->readPixel(0, 0, out[i].data(), &raw, &mean, 0, 0);
    cb->mapColor(out[i].data(), 0, mapper, x, nullptr);
    const float* v = reinterpret_cast<const float*>(out[i].data());
    float* p = list[i].image.pixel(x, y);
    p[0] = v[0], p[1] = v[1], p[2] = v[2], p[3] = 1;
  }
}

}  // namespace TUtils
