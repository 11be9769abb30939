// The class descriptors of the renderer's host classes. HostClassDesc
// answers a row of the class table (names, Class_ID, super class,
// category, internal name, public) and the host's defaults of the pattern
// (OkToCreate 1, rollups left as they are, the library's module handle).
// MtlClassDesc adds the renderer-compatibility interface of material and
// texture-map classes, published while the descriptor is built: a class
// accepts every renderer, or only Tesk (by the renderer's class id); and
// the material-browser icons from two bitmap resources of the library (a
// strip of three 11 × 11 icons, inactive, active and disabled, and its
// mask), loaded into an image list on the first request, which the
// descriptor owns and frees when it goes. Static objects of a library;
// main thread.
#pragma once
#include <cstdint>
#include <new>
#include <type_traits>
#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/sdk/IMtlRender_Compatibility_MtlBase.h"

namespace hostkit {

struct ClassRow {
  const char* className;
  Class_ID classID;
  SClass_ID superClass;
  const char* category;
  const char* internalName;
  bool isPublic = true;
};

class HostClassDesc : public ClassDesc2 {
public:
  explicit HostClassDesc(const ClassRow& row) : row(row) {}
  int IsPublic() override { return row.isPublic ? 1 : 0; }
  const MCHAR* ClassName() override { return row.className; }
  SClass_ID SuperClassID() override { return row.superClass; }
  Class_ID ClassID() override { return row.classID; }
  const MCHAR* Category() override { return row.category; }
  const MCHAR* InternalName() override { return row.internalName; }
  HINSTANCE HInstance() override;
  BOOL OkToCreate() override { return TRUE; }
  DWORD InitialRollupPageState() override { return 0x7fffffff; }

private:
  ClassRow row;
};

enum class RendererAcceptance { anyRenderer, teskOnly };

struct BrowserIcons {
  int strip, mask;  // bitmap resource numbers
};

class MtlClassDesc : public HostClassDesc, public IMtlRender_Compatibility_MtlBase {
public:
  MtlClassDesc(const ClassRow& row, RendererAcceptance accepts, BrowserIcons icons);
  ~MtlClassDesc() override;
  bool IsCompatibleWithRenderer(ClassDesc& renderer) override;
  bool GetCustomMtlBrowserIcon(HIMAGELIST& list, int& inactive, int& active, int& disabled) override;

private:
  RendererAcceptance accepts;
  BrowserIcons icons;
  HIMAGELIST imageList = nullptr;
};

// Registers under `module` the browser icons of `icons` as three flat 11 x 11
// icons (inactive, active, disabled: one colour each, 0xRRGGBB) and a mask
// that shows them all. Once per library, at load.
void registerFlatBrowserIcons(HINSTANCE module, const BrowserIcons& icons, const uint32_t (&colours)[3]);

// A descriptor whose Create makes a T on the host heap (null when the heap
// has no room), handing it the loading flag when T takes one.
template <class T, class Base = HostClassDesc>
class ClassDescOf : public Base {
public:
  using Base::Base;
  Animatable* Create(BOOL loading) override {
    if constexpr (std::is_constructible_v<T, BOOL>)
      return new (std::nothrow) T(loading);
    else
      return new (std::nothrow) T;
  }
};

}  // namespace hostkit
