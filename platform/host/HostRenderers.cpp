#include "platform/host/HostRenderers.h"

#include "platform/host/trender/TeskShadeContext.h"

namespace {

// A renderer as the host knows it: its identity; the host makes no
// renderer object here.
class RendererDesc : public ClassDesc {
public:
  RendererDesc(const char* name, Class_ID id) : name(name), id(id) {}
  int IsPublic() override { return 1; }
  Animatable* Create(BOOL) override { return nullptr; }
  const MCHAR* ClassName() override { return name; }
  SClass_ID SuperClassID() override { return RENDERER_CLASS_ID; }
  Class_ID ClassID() override { return id; }
  const MCHAR* Category() override { return ""; }

private:
  const char* name;
  Class_ID id;
};

RendererDesc scanline("Default Scanline Renderer", Class_ID(0x1, 0x0));
RendererDesc tesk("Tesk", TUtils::teskRendererClassID());

}  // namespace

const std::vector<ClassDesc*>& hostRenderers() {
  static const std::vector<ClassDesc*> all{&scanline, &tesk};
  return all;
}
