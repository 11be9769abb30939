// Extra controls a generated rollout gets below the block's own rows
// (Pb2TemplateGenerator::GenerateTemplateEx), and the one kind there is: a
// push button with a caption and an id, whose presses reach the rollout's
// dialog procedure as WM_COMMAND. Owned by the caller; read while the
// template is generated.
#pragma once
#include "platform/host/trender/DlgTemplateConstructor.h"

#include <string>

class TRENDER_API Pb2ExtraControl {
public:
  // The number of controls it adds (its rows).
  virtual int controlCount() = 0;
  // Adds its controls with their tops at `y` in a rollout `width` wide.
  virtual void addTo(DlgTemplateConstructor& t, int y, int width) = 0;
  virtual ~Pb2ExtraControl() = default;
};

class TRENDER_API Pb2ButtonControl : public Pb2ExtraControl {
public:
  Pb2ButtonControl(const MCHAR* caption, int id) : caption(caption ? caption : ""), id(id) {}
  int controlCount() override { return 1; }
  void addTo(DlgTemplateConstructor& t, int y, int width) override;

private:
  std::string caption;
  int id;
};
