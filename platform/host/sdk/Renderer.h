// A renderer as the host holds it (super class RENDERER_CLASS_ID): the
// host's current renderer is one of these, known by its class; a renderer
// may answer interfaces by Interface_ID (the Tesk renderer answers
// teskRendererInterfaceID). Main thread.
#pragma once
#include "platform/host/sdk/ReferenceTarget.h"

// The interface the Tesk renderer answers; a renderer that answers it is
// taken to be Tesk.
inline Interface_ID teskRendererInterfaceID() { return Interface_ID(0x08C17F84, 0x1747358C); }

// The Tesk renderer's interface (teskRendererInterfaceID): the exposure
// form host cameras take, the lens-area form (L, off unless set) and the
// photometric scale (P, on unless set). A test sets them.
class ITeskRenderer : public BaseInterface {
public:
  Interface_ID GetID() override { return teskRendererInterfaceID(); }
  virtual BOOL lensAreaExposure() { return lensArea; }
  virtual BOOL photometricExposure() { return photometric; }
  BOOL lensArea = FALSE, photometric = TRUE;
};

class Renderer : public ReferenceTarget {
public:
  SClass_ID SuperClassID() override { return RENDERER_CLASS_ID; }
};
