/*
 * Supplies the class descriptors, parameter blocks and published export function of a scripted
 * hair system. Static descriptors come first, then the block layouts that attach to them; an
 * effect or modifier asks its descriptor for a block, which arrives back through SetReference.
 * Separately, FakeHairSystem registers itself under the hair interface ID and handles export calls
 * in _dispatch_fn, where its public status and throws fields decide the outcome.
 */
#include "platform/host/outside/hairsystem/FakeHairSystem.h"

#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/ParamBlockDesc2.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace fakehair {

Class_ID hairObjectClass() { return Class_ID(0x3B206C9C, 0x6EDF4FA0); }
Class_ID hairModifierClass() { return Class_ID(0x08D69A9A, 0x1C3BCF66); }
Class_ID hairEffectClass() { return Class_ID(0x3AE606B9, 0x141D4589); }
Interface_ID hairInterfaceID() { return Interface_ID(0x4AA37035, 0x0F3A686D); }

namespace {

// The descriptors carry the blocks and make the objects a scene file names.
class FakeDesc : public ClassDesc2 {
public:
  // Only the name pointer is kept, so the text must outlive the descriptor, as the string literals
  // below do.
  FakeDesc(const char* name, SClass_ID super, Class_ID id, Animatable* (*make)())
      : name(name), super(super), id(id), make(make) {}
  int IsPublic() override { return 1; }
  Animatable* Create(BOOL) override { return make(); }
  const MCHAR* ClassName() override { return name; }
  const MCHAR* InternalName() override { return name; }
  SClass_ID SuperClassID() override { return super; }
  Class_ID ClassID() override { return id; }
  const MCHAR* Category() override { return ""; }

private:
  const char* name;
  SClass_ID super;
  Class_ID id;
  Animatable* (*make)();
};

// The lambdas capture nothing, so they convert to the plain function pointer FakeDesc stores. The
// default constructor argument gives each created effect or modifier its block.
FakeDesc effectDesc("FakeHairEffect", RENDER_EFFECT_CLASS_ID, hairEffectClass(), []() -> Animatable* { return new HairEffect; });
FakeDesc modDesc("FakeHairModifier", WSM_CLASS_ID, hairModifierClass(), []() -> Animatable* { return new HairModifier; });
FakeDesc objectDesc("FakeHairObject", GEOMOBJECT_CLASS_ID, hairObjectClass(), []() -> Animatable* { return new HairObject; });

// Must stay below effectDesc: statics in one file are built in order, and this one attaches itself
// to that descriptor. P_AUTO_CONSTRUCT is what lets MakeAutoParamBlocks build the block, as
// reference 0.
ParamBlockDesc2 effectParams(0, "FakeHairEffect parameters", 0, &effectDesc, P_AUTO_CONSTRUCT, 0,
  e_helpers, "helpers", TYPE_INT, 0, 0, p_default, 3, p_end,
  e_mode, "mode", TYPE_INT, 0, 0, p_default, 2, p_end,
  p_end);

ParamBlockDesc2 modParams(0, "FakeHairModifier parameters", 0, &modDesc, P_AUTO_CONSTRUCT, 0,
  m_useMaterial, "use_material", TYPE_INT, 0, 0, p_default, 0, p_end,
  m_material, "material", TYPE_MTL, 0, 0, p_end,
  m_flagA, "flag_a", TYPE_INT, 0, 0, p_default, 0, p_end,
  m_colorA, "color_a", TYPE_RGBA, 0, 0, p_end,
  m_flagB, "flag_b", TYPE_INT, 0, 0, p_default, 0, p_end,
  m_colorB, "color_b", TYPE_RGBA, 0, 0, p_end,
  p_end);

// Null clears the block. A target of another superclass is ignored and the old block stays, since
// the static_cast itself checks nothing.
template <class T>
void takeBlock(T& owner, RefTargetHandle t) {
  if (!t || t->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID) owner.block = static_cast<IParamBlock2*>(t);
}

}  // namespace

ClassDesc2* hairEffectDesc() { return &effectDesc; }
ClassDesc2* hairModifierDesc() { return &modDesc; }
ClassDesc2* hairObjectDesc() { return &objectDesc; }

HairEffect::HairEffect(bool withBlock) {
  if (withBlock) effectDesc.MakeAutoParamBlocks(this);
}
void HairEffect::SetReference(int i, RefTargetHandle t) {
  if (i == 0) takeBlock(*this, t);
}

HairModifier::HairModifier(bool withBlock) {
  if (withBlock) modDesc.MakeAutoParamBlocks(this);
}
void HairModifier::SetReference(int i, RefTargetHandle t) {
  if (i == 0) takeBlock(*this, t);
}

FakeHairSystem::FakeHairSystem() : FPStaticInterface(hairInterfaceID(), "hairFP", nullptr, FP_CORE) {
  RegisterCOREInterface(hairInterfaceID(), this);
}
// Registering null under the same ID withdraws the interface, so the host keeps no pointer to a
// destroyed object.
FakeHairSystem::~FakeHairSystem() { RegisterCOREInterface(hairInterfaceID(), nullptr); }

FPStatus FakeHairSystem::_dispatch_fn(FunctionID fid, TimeValue, FPValue& result, FPParams* p) {
  if (fid != exportDRAFunction) return FPS_NO_SUCH_FUNCTION;
  // A call with the wrong number or types of arguments fails here and is not recorded.
  if (!p || p->size() != 3 || (*p)[0].type != TYPE_STRING || (*p)[1].type != TYPE_INT || (*p)[2].type != TYPE_INT)
    return FPS_FAIL;
  // Recorded before the throw, so a call that throws still shows up, with its path as given.
  calls.push_back({(*p)[0].s, (*p)[1].i, (*p)[2].i});
  if (throws) throw std::runtime_error("ExportDRA failed");
  std::string file = (*p)[0].s;
  std::replace(file.begin(), file.end(), '\\', '/');
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // caller gets its answer. It is written even when the scripted status is a failure.
  std::ofstream(file) << "DRA " << (*p)[1].i << ' ' << (*p)[2].i << '\n';
  result = FPValue::Int(status == FPS_OK ? 1 : 0);
  return status;
}

}  // namespace fakehair
