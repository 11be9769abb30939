// The host Ptex map "TeskPtex" (class SkeletonTexmap of teskptex2011): a
// host texture map with a PtexBase inside. Its three parameter blocks
// (general, time, gamma) fill the PtexBase fields at every Update; at a
// shading point of the renderer for the host it opens the file, the image
// file list and the description of the scene mesh it textures (the first
// scene node among its dependents, HostOrigMesh.h) once per render, and
// answers PtexBase::eval, cached per render thread and ray depth. Under any
// other shade context it answers transparent black, mono 0 and no bump.
//
// Ownership: the map owns its three blocks (references 0 to 2), the
// PtexBase state, the result cache and the objects the mesh lookup made.
// Threads: EvalColor, EvalMono and EvalNormalPerturb on every render thread
// at once; the result cache and the open are made by the first evaluation
// under the map's lock behind atomic flags tested before and after it, and
// each thread then uses only its own table. Everything else runs on the
// host's main thread while nothing renders.
#pragma once
#include "host/framework/SkeletonTexmap.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/IParamMap2.h"
#include "textures/framework/PerThreadCache.h"
#include "textures/ptex/PtexBase.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class AssetEnumCallback;
class MNMesh;
class Mesh;
class Object;

namespace hostptex {

// Parameter ids across the three blocks.
enum TeskPtexParam : ParamID {
  ptex_filename = 0,
  ptex_cache_size = 1,
  ptex_filter_type = 2,
  ptex_filter_width = 3,
  ptex_filter_blur = 4,
  ptex_filter_sharpness = 5,
  ptex_lerp = 6,
  ptex_reverse_vertex_order = 7,
  ptex_auto_color_channels = 8,
  ptex_red_channel = 9,
  ptex_green_channel = 10,
  ptex_blue_channel = 11,
  ptex_alpha_type = 12,
  ptex_auto_alpha_channel = 13,
  ptex_alpha_channel = 14,
  ptex_start_frame = 15,
  ptex_playback_rate = 16,
  ptex_end_condition = 17,
  ptex_gamma_type = 18,
  ptex_color_space = 19,
  ptex_gamma_value = 20,
};

// The rollouts' controls that code addresses.
enum TeskPtexControl : int { ctl_file_button = 1000 };

enum TeskPtexBlock : BlockID { ptex_general_block = 0, ptex_time_block = 1, ptex_gamma_block = 2 };
constexpr int kPtexBlockCount = 3;

// "gamma_type": how the colour space and gamma are chosen.
enum PtexGammaType : int { gammaNone = 0, gammaSpecify = 1, gammaHost = 2 };

// The saved chunks: the material-base data, the time block, the gamma block.
constexpr USHORT kPtexBaseChunk = 0x4000, kPtexTimeChunk = 0x5000, kPtexGammaChunk = 0x6000;

class SkeletonTexmap : public hostkit::SkeletonTexmap<Texmap>, public TUtils::PtexBase {
public:
  SkeletonTexmap();
  ~SkeletonTexmap() override;
  static ClassDesc2* classDesc();

  Class_ID ClassID() override;
  void GetClassName(CStr& s) override { s = CStr("TeskPtex"); }
  int NumRefs() override { return kPtexBlockCount; }
  RefTargetHandle GetReference(int i) override { return i >= 0 && i < kPtexBlockCount ? blocks[i] : nullptr; }
  void SetReference(int i, RefTargetHandle t) override;
  int NumSubs() override { return kPtexBlockCount; }
  Animatable* SubAnim(int i) override { return GetReference(i); }
  CStr SubAnimName(int i) override;
  int NumParamBlocks() override { return kPtexBlockCount; }
  IParamBlock2* GetParamBlock(int i) override { return i >= 0 && i < kPtexBlockCount ? blocks[i] : nullptr; }
  IParamBlock2* GetParamBlockByID(BlockID id) override;

  void Update(TimeValue t, Interval& valid) override;
  Interval Validity(TimeValue t) override;
  void Reset() override;
  int RenderBegin(TimeValue t, ULONG flags = 0) override;
  int RenderEnd(TimeValue t) override;
  AColor EvalColor(ShadeContext& sc) override;
  Point3 EvalNormalPerturb(ShadeContext& sc) override;
  RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle target, PartID& partID, RefMessage message) override;
  ParamDlg* CreateParamDlg(HostWindow* editor, IMtlParams* imp) override;
  ReferenceTarget* Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  void EnumAuxFiles(AssetEnumCallback& callback, DWORD flags) override;

  // The file button's caption for a file name: the part after the last
  // '/' or '\\', "None" for an empty name.
  static std::string fileCaption(const char* name);
  // Shows the caption and the control states in the open rollouts.
  void refreshCaption();
  void refreshControlStates();

  IParamBlock2* blocks[kPtexBlockCount] = {};
  IParamMap2* rollouts[kPtexBlockCount] = {};  // the open rollouts, or null
  Interval validity = NEVER;
  int gammaType = gammaNone;

protected:
  IOResult loadChunk(ILoad* iload, USHORT id) override;
  void buildMeshDescription(double frameTime) override;
  void resolvePath(char* buffer, int capacity, TUtils::ProgressCallback* log) override;
  void adjustColorSettings() override;

private:
  AColor evalTesk(TUtils::TeskContext& rc);
  void forgetSceneMeshes();
  std::atomic<bool> cachesReady{false};
  std::atomic<bool> opened{false};
  std::mutex lock;
  TUtils::PerThreadCache<TUtils::TexCacheEntry> resultCache;
  MNMesh* sceneMNMesh = nullptr;
  Mesh* sceneMesh = nullptr;
  std::vector<Object*> madeObjects;  // conversions the mesh lookup made
  std::string ownerLabel;            // the map's name in messages
};

}  // namespace hostptex
