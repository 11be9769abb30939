/*
 * Registers the plug-in's texts with the host, reads them back by number and shows them in message
 * boxes, and sends formatted lines to the debug output. registerStrings must run before a text can
 * be found.
 */
#include "host/hair/hairtrobj/HairTrStrings.h"

#include "host/framework/HostLibrary.h"
#include "platform/host/sdk/DebugOutput.h"
#include "platform/host/sdk/HostDialogs.h"
#include "platform/host/sdk/HostResources.h"

#include <cstdarg>
#include <cstdio>

namespace hairtr {

namespace {

constexpr int textBuffers = 4, textSize = 1024;
char texts[textBuffers][textSize];
int nextText = 0;

}  // namespace

// Called while the library's static objects are initialised, so it asks for moduleBase and not for
// the moduleHandle that loadResString tests for null.
void registerStrings() {
  const HINSTANCE m = hostkit::moduleBase();
  hostRegisterStringResource(m, s_className, "HairTrObject");
  hostRegisterStringResource(m, s_libDescription, "Hair for Tesk");
  hostRegisterStringResource(m, s_noInterface, "Can not retrive Hair FP interface");
  hostRegisterStringResource(m, s_error, "Error");
  hostRegisterStringResource(m, s_exception, "Exception");
  hostRegisterStringResource(m, s_exportFailed, "DRA Export failed");
  hostRegisterStringResource(m, s_exportThrew, "An exeption occured when exporting DRA");
  hostRegisterStringResource(m, s_movingThrew, "An exception occured when creating moving instance [HairTrPrim.dll]");
  hostRegisterStringResource(m, s_staticThrew, "An exception occured when creating static instance [HairTrPrim.dll]");
  hostRegisterStringResource(m, s_pathTooLong, "The hair data path does not fit 259 characters: no hair is exported");
}

const char* loadResString(int id) {
  char* buffer = texts[nextText];
  // Moves on even when the lookup below fails. A fifth call writes over the first call's text, and
  // showMessage uses two buffers each time.
  nextText = (nextText + 1) % textBuffers;
  const HINSTANCE m = hostkit::moduleHandle();
  if (!m) return nullptr;
  // LoadStringA returns the length copied, so an empty text also comes back as null.
  return LoadStringA(m, UINT(id), buffer, textSize) ? buffer : nullptr;
}

void showMessage(int text, int caption) {
  const char* t = loadResString(text);
  const char* c = loadResString(caption);
  MessageBoxA(nullptr, t ? t : "", c ? c : "", MB_OK);
}

void debugPrint(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  // Cuts a line after 1023 characters and still ends it with a terminator.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  OutputDebugStringA(line);
}

}  // namespace hairtr
