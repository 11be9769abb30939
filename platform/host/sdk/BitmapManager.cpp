/*
 * Holds the process's one bitmap manager, built on first call.
 */
#include "platform/host/sdk/Bitmap.h"

BitmapManager* hostBitmapManager() {
  static BitmapManager manager;
  return &manager;
}
