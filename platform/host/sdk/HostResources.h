// The resources of host libraries and the host's control set-up: each
// library registers its bitmaps (pixel tables of its own) and strings under
// its module handle when it loads, and loads them back as on Windows
// (LoadBitmapA, LoadStringA); image lists hold icons cut from a bitmap
// strip. InitCustomControls and InitCommonControls only count their calls,
// which tests read; so does LoadBitmapA. One table per process (the host
// UI library's); main thread.
#pragma once
#include "platform/host/sdk/HostTypes.h"
#include "platform/host/sdk/WindowTypes.h"

#include <cstdint>

struct HostBitmap;
struct HostImageList;
using HBITMAP = HostBitmap*;
using HIMAGELIST = HostImageList*;

// Image-list flags.
constexpr UINT ILC_MASK = 0x1, ILC_COLOR24 = 0x18;

inline const char* MAKEINTRESOURCEA(int id) { return reinterpret_cast<const char*>(uintptr_t(uint16_t(id))); }

// `pixels`: width × height 0xRRGGBB values, row by row.
HOSTUI_API void hostRegisterBitmapResource(HINSTANCE module, int id, int width, int height, const uint32_t* pixels);
HOSTUI_API void hostRegisterStringResource(HINSTANCE module, int id, const char* text);

// The bitmap resource `name` (MAKEINTRESOURCEA(id)) of the module, or null.
HOSTUI_API HBITMAP LoadBitmapA(HINSTANCE module, const char* name);
HOSTUI_API BOOL DeleteObject(HBITMAP bitmap);
// Copies string `id` into `buffer` (n bytes, always terminated); its length,
// 0 when the module has no such string.
HOSTUI_API int LoadStringA(HINSTANCE module, UINT id, char* buffer, int n);

HOSTUI_API HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
// Adds the strip's images (its width / cx of them); the index of the first,
// or −1 when the list, the image or the mask is missing, or the mask's size
// differs.
HOSTUI_API int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
HOSTUI_API int ImageList_GetImageCount(HIMAGELIST list);
HOSTUI_API BOOL ImageList_Destroy(HIMAGELIST list);

HOSTUI_API void InitCustomControls(HINSTANCE module);
HOSTUI_API void InitCommonControls();

// Counts since the process started.
struct HostResourceCounts {
  int bitmapLoads;
  int customControlInits;
  int commonControlInits;
  int imageListsAlive;
};
HOSTUI_API HostResourceCounts hostResourceCounts();
