// Baking: a bake element (super class BAKE_ELEMENT_CLASS_ID) is one kind of
// value a renderer bakes per texel of a node's uv layout into a bitmap of
// its own (made by the renderer for the bake's output size, owned by the
// element, null before a bake); a node's bake properties (INodeBakeProperties,
// answered by the node for nodeBakePropertiesInterfaceID) switch baking on
// and hold the node's elements, which it owns and deletes with itself.
// Main thread; a bake writes the bitmaps on the main thread's call.
#pragma once
#include "platform/host/sdk/Bitmap.h"
#include "platform/host/sdk/ReferenceTarget.h"

#include <memory>

inline Interface_ID nodeBakePropertiesInterfaceID() { return Interface_ID(0x3e5d0f38, 0x37e500ac); }

class MaxBakeElement : public ReferenceTarget {
public:
  SClass_ID SuperClassID() override { return BAKE_ELEMENT_CLASS_ID; }
  // The bitmap the last bake wrote (null: none yet).
  Bitmap* GetRenderBitmap() { return bitmap.get(); }
  // Takes `bm` (null: none) in place of the one it had.
  void SetRenderBitmap(Bitmap* bm) { bitmap.reset(bm); }

private:
  struct Release {
    void operator()(Bitmap* b) const { b->DeleteThis(); }
  };
  std::unique_ptr<Bitmap, Release> bitmap;
};

class INodeBakeProperties : public BaseInterface {
public:
  Interface_ID GetID() override { return nodeBakePropertiesInterfaceID(); }
  virtual BOOL GetBakeEnabled() = 0;
  virtual void SetBakeEnabled(BOOL on) = 0;
  virtual int GetNBakeElements() = 0;
  virtual MaxBakeElement* GetBakeElement(int i) = 0;
  // The node takes the element; FALSE (and the element left to the caller) for null.
  virtual BOOL AddBakeElement(MaxBakeElement* element) = 0;
};
