// Render elements: objects the user adds to the render dialog's list, each
// receiving one extra image of the render (super class
// RENDER_ELEMENT_CLASS_ID). IRenderElement is what the host asks of every
// element (switches, name, output bitmap, parameter dialog);
// MaxRenderElement, the base of the elements the host's own renderers and
// plug-in renderers fill, answers I_MAXRENDERELEMENT with itself. The
// element owns its state; the host and the renderer only call it. Main
// thread.
#pragma once
#include "platform/host/sdk/IMtlParams.h"
#include "platform/host/sdk/ParamDlg.h"
#include "platform/host/sdk/SpecialFX.h"

class Bitmap;

// The interface id of the host's max-render-element part.
constexpr ULONG I_MAXRENDERELEMENT = 0xEFFEEFFE;

// The output bitmap an element's `bitmap` parameter names: the file, and the
// host bitmap opened for it (null while none is; the stand-in's bitmap
// manager opens none for an element, the renderer writes the element's
// image itself).
struct PBBitmap {
  CStr fileName;
  Bitmap* bm = nullptr;
};

// The render dialog's rollouts: headless, the same rollout container as the
// material editor's.
using IRendParams = IMtlParams;
// An element's part of the render dialog, ended with its DeleteThis.
using IRenderElementParamDlg = ParamDlg;

class IRenderElement : public SpecialFX {
public:
  SClass_ID SuperClassID() override { return RENDER_ELEMENT_CLASS_ID; }
  virtual void SetEnabled(BOOL enabled) = 0;
  virtual BOOL IsEnabled() = 0;
  virtual void SetFilterEnabled(BOOL filterEnabled) = 0;
  virtual BOOL IsFilterEnabled() = 0;
  // Whether the element's image is blended over the passes of a multipass render.
  virtual BOOL BlendOnMultipass() = 0;
  virtual BOOL AtmosphereApplied() = 0;
  virtual BOOL ShadowsApplied() = 0;
  virtual void SetElementName(const MCHAR* newName) = 0;
  virtual void SetElementName(MCHAR* newName) = 0;
  virtual const MCHAR* ElementName() = 0;
  // The record (file, bitmap) of the output; Get fills `bitmap` with the
  // element's own record, which stays the element's.
  virtual void SetPBBitmap(PBBitmap*& bitmap) = 0;
  virtual void GetPBBitmap(PBBitmap*& bitmap) = 0;
  // The element's part of the render dialog (null: none).
  virtual IRenderElementParamDlg* CreateParamDialog(IRendParams* ip) = 0;
  // The dialog part shown for the element, and the host's brackets of a
  // render the element takes part in.
  virtual BOOL SetDlgThing(IRenderElementParamDlg* dlg) = 0;
  virtual void RenderElementBegin(TimeValue t) = 0;
  virtual void RenderElementEnd(TimeValue t) = 0;
};

class MaxRenderElement : public IRenderElement {
public:
  using IRenderElement::GetInterface;
  void* GetInterface(ULONG id) override {
    return id == I_MAXRENDERELEMENT ? static_cast<MaxRenderElement*>(this) : IRenderElement::GetInterface(id);
  }
};
