// The host's own bitmap texture map (NewDefaultBitmapTex): an image file
// named by SetMapName, looked up at the context's uvw of map channel 1
// (wrapped, nearest pixel, v up). The stand-in reads OpenEXR files only.
// The file is read at the first GetBitmap (or EvalColor) after the name is
// set; a file it cannot read gives one line on standard error naming the
// file (the host's log), and the map then answers no bitmap and opaque
// black. Objects on the host heap, deleted with DeleteMe; EvalColor may be
// called from several threads once the bitmap is loaded (RenderBegin loads
// it).
#pragma once
#include "platform/host/sdk/Bitmap.h"
#include "platform/host/sdk/Texmap.h"

#include <memory>
#include <mutex>
#include <string>

// The interface of a bitmap texture map (GetInterface(BITMAPTEX_INTERFACE)).
inline Interface_ID bitmapTexInterfaceID() { return Interface_ID(0x55b4400e, 0x29ff7cc9); }
#define BITMAPTEX_INTERFACE bitmapTexInterfaceID()

class IBitmapTex : public BaseInterface {
public:
  Interface_ID GetID() override { return BITMAPTEX_INTERFACE; }
  // The map's bitmap at time t, or null (no file, or one it cannot read).
  virtual Bitmap* GetBitmap(TimeValue t) = 0;

protected:
  ~IBitmapTex() = default;
};

class BitmapTex : public Texmap, public IBitmapTex {
public:
  BitmapTex();
  ~BitmapTex() override;
  Class_ID ClassID() override { return Class_ID(0x240, 0); }
  void GetClassName(CStr& s) override { s = CStr("Bitmap"); }
  using Texmap::GetInterface;
  BaseInterface* GetInterface(Interface_ID id) override;

  void SetMapName(const MCHAR* name);
  const MCHAR* GetMapName() const { return mapName.c_str(); }
  Bitmap* GetBitmap(TimeValue t) override;

  int RenderBegin(TimeValue t, ULONG flags) override;
  AColor EvalColor(ShadeContext& sc) override;
  Point3 EvalNormalPerturb(ShadeContext& sc) override { return Point3(0.0f, 0.0f, 0.0f); }

private:
  std::string mapName;
  std::unique_ptr<Bitmap> bitmap;
  bool tried = false;  // the current name was read (or failed)
  std::mutex loadLock;
};

// A new bitmap texture map without a file.
BitmapTex* NewDefaultBitmapTex();
