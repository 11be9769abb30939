// The creation callback of a renderer host light (GetCreateMouseCallBack):
// one object per library, bound to the light that last handed it out. A
// point message stops at point 0 and continues at later points; a move
// and every other message continue; an abort aborts; bound to no light it
// aborts everything. Main thread.
#pragma once
#include "platform/host/sdk/CommandMode.h"

class Object;

namespace hostkit {

class LightCreateCallback : public CreateMouseCallBack {
public:
  void bind(Object* light) { bound = light; }
  Object* light() const { return bound; }
  int proc(ViewExp* vpt, int msg, int point, int flags, IPoint2 m, Matrix3& mat) override;

private:
  Object* bound = nullptr;
};

}  // namespace hostkit
