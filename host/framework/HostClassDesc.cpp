#include "host/framework/HostClassDesc.h"

#include "host/framework/HostLibrary.h"
#include "platform/host/sdk/HostResources.h"
#include "platform/host/trender/TeskShadeContext.h"

#include <vector>

namespace hostkit {

namespace {
constexpr int kIconSize = 11, kIconListInitial = 5, kIconListGrowth = 0;
}  // namespace

HINSTANCE HostClassDesc::HInstance() { return moduleHandle(); }

MtlClassDesc::MtlClassDesc(const ClassRow& row, RendererAcceptance accepts, BrowserIcons icons)
    : HostClassDesc(row), accepts(accepts), icons(icons) {
  init(*this);
}

MtlClassDesc::~MtlClassDesc() {
  if (imageList) ImageList_Destroy(imageList);
}

bool MtlClassDesc::IsCompatibleWithRenderer(ClassDesc& renderer) {
  return accepts == RendererAcceptance::anyRenderer || renderer.ClassID() == TUtils::teskRendererClassID();
}

bool MtlClassDesc::GetCustomMtlBrowserIcon(HIMAGELIST& list, int& inactive, int& active, int& disabled) {
  if (!imageList) {
    HBITMAP strip = LoadBitmapA(moduleHandle(), MAKEINTRESOURCEA(icons.strip));
    HBITMAP mask = LoadBitmapA(moduleHandle(), MAKEINTRESOURCEA(icons.mask));
    imageList = ImageList_Create(kIconSize, kIconSize, ILC_COLOR24 | ILC_MASK, kIconListInitial, kIconListGrowth);
    const int added = ImageList_Add(imageList, strip, mask);
    if (strip) DeleteObject(strip);
    if (mask) DeleteObject(mask);
    // A list without its icons is not kept: every later request answers
    // false as this one does, and the host keeps its own icons.
    if (added == -1) {
      ImageList_Destroy(imageList);
      imageList = nullptr;
      return false;
    }
  }
  list = imageList;
  inactive = 0, active = 1, disabled = 2;
  return true;
}

void registerFlatBrowserIcons(HINSTANCE module, const BrowserIcons& icons, const uint32_t (&colours)[3]) {
  constexpr int size = 11, count = 3;
  // The host keeps pointers to the pixels: they live as long as the library.
  static std::vector<uint32_t> strip(size_t(count * size * size)), mask(strip.size(), 0);
  for (size_t i = 0; i < strip.size(); i++) strip[i] = colours[(i % (count * size)) / size];
  hostRegisterBitmapResource(module, icons.strip, count * size, size, strip.data());
  hostRegisterBitmapResource(module, icons.mask, count * size, size, mask.data());
}

}  // namespace hostkit
