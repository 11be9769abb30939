// SkeletonTexmap: the plain host shell of the renderer's texture maps (and,
// through SkeletonShell, of a material on the same pattern): the defaults a
// map keeps where it says nothing of its own. Texture-coordinate transform
// the identity; interface number I_SUBMAP (0x1150) its ISubMap part, other
// numbers and every Interface_ID the reference target's answer; IsSubClassOf
// its own class only; mono value the mean of EvalColor (the map's G-buffer
// id set on the context first when it has one); no normal perturbation.
// Saving writes the material-base data in chunk 0x4000; loading reads that
// chunk and hands every other chunk to loadChunk (skipped by default),
// returning the first failure. A clone takes the material-base data, the
// host's base cloning and a clone of the main block as its reference 0
// (cloneShellInto). Objects on the host heap; the evaluations
// run on the render threads and change nothing of the map.
#pragma once
#include "platform/host/sdk/ILoad.h"
#include "platform/host/sdk/ISave.h"
#include "platform/host/sdk/Mtl.h"
#include "platform/host/sdk/RemapDir.h"
#include "platform/host/sdk/ShadeContext.h"
#include "platform/host/sdk/Texmap.h"

namespace hostkit {

constexpr USHORT kSkeletonBaseChunk = 0x4000;

template <class Base>
class SkeletonShell : public Base {
public:
  using Base::GetInterface;
  void* GetInterface(ULONG id) override {
    return id == I_SUBMAP ? static_cast<ISubMap*>(this) : ReferenceTarget::GetInterface(id);
  }
  BaseInterface* GetInterface(Interface_ID id) override { return ReferenceTarget::GetInterface(id); }
  BOOL IsSubClassOf(Class_ID id) override { return id == this->ClassID(); }

  IOResult Save(ISave* isave) override {
    isave->BeginChunk(kSkeletonBaseChunk);
    const IOResult r = MtlBase::Save(isave);
    isave->EndChunk();
    return r;
  }
  IOResult Load(ILoad* iload) override {
    IOResult r;
    while ((r = iload->OpenChunk()) == IO_OK) {
      r = iload->CurChunkID() == kSkeletonBaseChunk ? MtlBase::Load(iload) : loadChunk(iload, iload->CurChunkID());
      if (r != IO_OK) return r;
      iload->CloseChunk();
    }
    return r == IO_END ? IO_OK : r;
  }

protected:
  // The shell's part of Clone: `copy` (a new object of the class) takes this
  // object's material-base data, the host's base cloning and a clone of
  // `block` (through the remap directory) as its reference 0.
  void cloneShellInto(SkeletonShell* copy, RemapDir& remap, ReferenceTarget* block) {
    *static_cast<MtlBase*>(copy) = *this;
    this->BaseClone(this, copy, remap);
    copy->ReplaceReference(0, remap.CloneRef(block));
  }
  // A chunk of the derived class's own (the open chunk `id`).
  virtual IOResult loadChunk(ILoad* iload, USHORT id) { return IO_OK; }
};

template <class Base = Texmap>
class SkeletonTexmap : public SkeletonShell<Base> {};

template <>
class SkeletonTexmap<Texmap> : public SkeletonShell<Texmap> {
public:
  void GetUVTransform(Matrix3& uvtrans) override { uvtrans.IdentityMatrix(); }
  float EvalMono(ShadeContext& sc) override {
    if (GetGBufferID() != 0) sc.SetGBufferID(int(GetGBufferID()));
    return EvalMonoFromColor(sc);
  }
  float EvalMonoFromColor(ShadeContext& sc) {
    const AColor c = EvalColor(sc);
    return (c.r + c.g + c.b) / 3.0f;
  }
  Point3 EvalNormalPerturb(ShadeContext& sc) override {
    if (GetGBufferID() != 0) sc.SetGBufferID(int(GetGBufferID()));
    return Point3(0.0f, 0.0f, 0.0f);
  }
};

}  // namespace hostkit
