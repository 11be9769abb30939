/*
 * Turns parameter blocks into texture settings and answers colour and bump at shading points.
 * Update copies the blocks into the fields and drops cached results; RenderBegin only clears the
 * flags, and the first evaluation prepares the cache and opens the file under the lock. EvalColor
 * then goes through the result cache to eval, and EvalNormalPerturb calls EvalColor at four moved
 * points. RenderEnd closes the file before it frees the scene meshes, and marks the fields stale.
 * The remaining methods keep the rollouts, copies, saved chunks and asset lists in step with the
 * blocks.
 */
#include "textures/ptex/host/TeskPtex.h"

#include "host/assets/FileAssetAccessor.h"
#include "platform/core/AssetPath.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"
#include "platform/host/sdk/AssetManagement.h"
#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/sdk/GammaMgr.h"
#include "platform/host/sdk/IFileResolutionManager.h"
#include "platform/host/sdk/IPathConfigMgr.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/MNMesh.h"
#include "platform/host/sdk/ParamBlockDesc2.h"
#include "platform/host/sdk/RemapDir.h"
#include "platform/host/sdk/TriObject.h"
#include "platform/host/trender/TeskProgressCallback.h"
#include "platform/host/trender/TeskShadeContext.h"
#include "platform/ptex/Ptexture.h"
#include "textures/ptex/host/HostOrigMesh.h"

#include <cmath>
#include <cstring>
#include <string>

namespace hostptex {

using TUtils::TeskContext;

namespace {

const AColor kTransparentBlack(0.0f, 0.0f, 0.0f, 0.0f);
// Colour space 0: the values as the file holds them.
constexpr int kLinearSpace = 0;
// A gamma at or below this is kept as it is (no reciprocal).
constexpr float kSmallestGamma = 1e-5f;
// Below this the bump's frame is edge-on to the ray: no perturbation.
constexpr double kFlatBump = 1e-6;
// The host's message of a parameter change.
constexpr RefMessage kChangeMessage = REFMSG_CHANGE;
constexpr RefMessage kAnimatableMessage = 563;
constexpr RefResult kAnimatableAnswer = RefResult(3);

// The parameters whose change moves the control states.
bool movesStates(ParamID id) {
  return id == ptex_filter_type || id == ptex_auto_color_channels || id == ptex_alpha_type ||
         id == ptex_auto_alpha_channel || id == ptex_gamma_type || id == ptex_color_space;
}

// Widening before the product keeps each float product exact, which matters for the small
// determinants and thresholds tested below.
double dot(const TUtils::Vector& a, const TUtils::Vector& b) {
  return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

}  // namespace

SkeletonTexmap::SkeletonTexmap() {
  classDesc()->MakeAutoParamBlocks(this);
  ownerName = nullptr;
}

SkeletonTexmap::~SkeletonTexmap() {
  close();
  resultCache.freeMem();
  // Comes last because a mesh description points into the meshes that these objects hold.
  forgetSceneMeshes();
}

Class_ID SkeletonTexmap::ClassID() { return classDesc()->ClassID(); }

void SkeletonTexmap::SetReference(int i, RefTargetHandle t) {
  // Null empties a slot; a target that is not a parameter block is ignored and the slot keeps what
  // it had.
  if (i >= 0 && i < kPtexBlockCount && (!t || t->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID))
    blocks[i] = static_cast<IParamBlock2*>(t);
}

CStr SkeletonTexmap::SubAnimName(int i) {
  IParamBlock2* b = GetParamBlock(i);
  const BlockID id = b ? b->ID() : BlockID(-1);
  return CStr(id == ptex_general_block ? "General parameters"
              : id == ptex_time_block  ? "Time"
              : id == ptex_gamma_block ? "Gamma correction"
                                       : "???");
}

IParamBlock2* SkeletonTexmap::GetParamBlockByID(BlockID id) {
  for (IParamBlock2* b : blocks)
    if (b && b->ID() == id) return b;
  return nullptr;
}

void SkeletonTexmap::Update(TimeValue t, Interval& valid) {
  if (!validity.InInterval(t)) {
    // Starts as wide as possible; each GetValue below narrows it to the span over which its
    // parameter holds, so one animated parameter is enough to force a new read at another time.
    validity = FOREVER;
    if (IParamBlock2* pb = blocks[ptex_general_block]) {
      const MCHAR* name = pb->GetStr(ptex_filename, t);
      fileName = name && name[0] ? name : nullptr;
      refreshCaption();
      pb->GetValue(ptex_cache_size, t, cacheSizeMB, validity);
      pb->GetValue(ptex_filter_type, t, filterType, validity);
      pb->GetValue(ptex_filter_width, t, width, validity);
      pb->GetValue(ptex_filter_blur, t, blur, validity);
      pb->GetValue(ptex_filter_sharpness, t, sharpness, validity);
      pb->GetValue(ptex_lerp, t, lerp, validity);
      pb->GetValue(ptex_reverse_vertex_order, t, reverseVertices, validity);
      pb->GetValue(ptex_auto_color_channels, t, autoColor, validity);
      pb->GetValue(ptex_red_channel, t, redChannel, validity);
      pb->GetValue(ptex_green_channel, t, greenChannel, validity);
      pb->GetValue(ptex_blue_channel, t, blueChannel, validity);
      pb->GetValue(ptex_alpha_type, t, alphaType, validity);
      pb->GetValue(ptex_auto_alpha_channel, t, autoAlpha, validity);
      pb->GetValue(ptex_alpha_channel, t, alphaChannel, validity);
    }
    if (IParamBlock2* pb = blocks[ptex_time_block]) {
      pb->GetValue(ptex_start_frame, t, imageFileList.startFrame, validity);
      pb->GetValue(ptex_end_condition, t, imageFileList.endCondition, validity);
      pb->GetValue(ptex_playback_rate, t, imageFileList.playbackRate, validity);
    }
    Interface* core = GetCOREInterface();
    imageFileList.timeMultiplier = core ? core->GetTicksPerFrame() : 160;
    if (IParamBlock2* pb = blocks[ptex_gamma_block]) {
      pb->GetValue(ptex_gamma_type, t, gammaType, validity);
      pb->GetValue(ptex_gamma_value, t, gamma, validity);
      pb->GetValue(ptex_color_space, t, colorSpace, validity);
      // Inverts the value just read from the block, so repeated updates cannot invert it twice:
      // 2.2 becomes about 0.455 each time.
      if (gamma > kSmallestGamma) gamma = 1.0f / gamma;
    }
  }
  // Done even when the fields were still valid, so no result from before this call is reused.
  // Clearing the flag makes the next evaluation set the cache up again.
  resultCache.freeMem();
  cachesReady.store(false, std::memory_order_release);
  char path[pathCapacity] = {};
  // The buffer starts zeroed and its last byte is never written here, so a name that is too long
  // is cut but still terminated.
  if (fileName.ptr()) std::strncpy(path, fileName.ptr(), pathCapacity - 1);
  resolvePath(path, pathCapacity, nullptr);
  // A list names another file for every frame: the values hold for this instant only.
  if (TUtils::isImageFileList(path)) validity.SetInstant(t);
  valid &= validity;
}

Interval SkeletonTexmap::Validity(TimeValue t) {
  // Update can only narrow the interval it is given, so this one is a throwaway; the answer is
  // read from the member.
  Interval never = NEVER;
  Update(t, never);
  return validity;
}

void SkeletonTexmap::Reset() {
  validity = NEVER;
  classDesc()->Reset(this, TRUE, TRUE);
}

int SkeletonTexmap::RenderBegin(TimeValue, ULONG) {
  opened.store(false, std::memory_order_release);
  cachesReady.store(false, std::memory_order_release);
  return 1;
}

int SkeletonTexmap::RenderEnd(TimeValue) {
  opened.store(false, std::memory_order_release);
  cachesReady.store(false, std::memory_order_release);
  close();
  forgetSceneMeshes();
  // Forces the next Update to read the blocks again, which also replaces a gamma or colour space
  // that adjustColorSettings has overwritten.
  validity = NEVER;
  return 1;
}

void SkeletonTexmap::forgetSceneMeshes() {
  // The pointers are cleared along with the objects because they may point inside them.
  sceneMNMesh = nullptr;
  sceneMesh = nullptr;
  for (Object* o : madeObjects) o->DeleteMe();
  madeObjects.clear();
}

AColor SkeletonTexmap::EvalColor(ShadeContext& sc) {
  if (GetGBufferID() != 0) sc.SetGBufferID(int(GetGBufferID()));
  TeskContext* rc = sc.globContext ? TUtils::teskContextOf(sc) : nullptr;
  return rc ? evalTesk(*rc) : kTransparentBlack;
}

AColor SkeletonTexmap::evalTesk(TeskContext& rc) {
  // The acquire load pairs with the release store below: a thread that sees true also sees the
  // finished setup. The second test, under the lock, stops a thread that waited from repeating it.
  if (!cachesReady.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> hold(lock);
    if (!cachesReady.load(std::memory_order_relaxed)) {
      resultCache.init(rc.renderer);
      cachesReady.store(true, std::memory_order_release);
    }
  }
  if (!opened.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> hold(lock);
    if (!opened.load(std::memory_order_relaxed)) {
      const CStr name = GetName();
      // Cleared first because it points into ownerLabel's buffer, which the assignment below may
      // replace.
      ownerName = nullptr;
      ownerLabel = name.data() && name.data()[0] ? name.data() : "TeskPtex";
      ownerName = ownerLabel.c_str();
      // The render's log, else the renderer for the host's (a render the host runs itself).
      TUtils::TeskRenderer* r = rc.renderer;
      TUtils::ProgressCallback* log = r ? r->getSequenceData().progress : nullptr;
      if (!log)
        if (TUtils::TeskProgressCallback* host = TUtils::getTeskProgressCallback()) log = host->progress;
      open(log, TUtils::rendererThreadCount(r), r ? r->getFrameData().frameNumber : 0, r ? r->getFrameData().t : 0.0);
      // Set only after open returns, so other threads wait at the lock until then. It is set
      // whatever the outcome, so a file that fails to open is not tried again at every sample.
      opened.store(true, std::memory_order_release);
    }
  }
  using Cache = TUtils::PerThreadCache<TUtils::TexCacheEntry>;
  TUtils::CacheTable<TUtils::TexCacheEntry>* table = resultCache.tableFor(rc);
  // A hit returns without calling eval; a miss evaluates and stores into the same table, so the
  // next equal lookup is answered here.
  if (const TUtils::TexCacheEntry* e = Cache::lookupIn(table, rc)) return AColor(e->r, e->g, e->b, e->a);
  const TUtils::AColor c = eval(rc);
  Cache::storeIn(table, rc, TUtils::TexCacheEntry{0, c.color.r, c.color.g, c.color.b, c.alpha});
  return AColor(c.color.r, c.color.g, c.color.b, c.alpha);
}

// Treats the mean of the colour channels as a height. Four lookups, half a pixel step to either
// side along x and y, give two height differences; these tilt a frame around the ray, and the
// change of its normal is the result.
Point3 SkeletonTexmap::EvalNormalPerturb(ShadeContext& sc) {
  if (GetGBufferID() != 0) sc.SetGBufferID(int(GetGBufferID()));
  TeskContext* ctx = sc.globContext ? TUtils::teskContextOf(sc) : nullptr;
  if (!ctx) return Point3(0.0f, 0.0f, 0.0f);
  TeskContext& rc = *ctx;
  TUtils::TeskHitResult& hit = rc.rayresult;
  const TUtils::Vector e0 = hit.e1, e1 = hit.e2;
  const TUtils::Vector n = TUtils::crossf(e0, e1);
  // The inverse of the matrix of columns e0, e1, n: its first two rows turn
  // an offset into barycentric steps. Its determinant is |n|^2.
  const double det = dot(n, n);
  TUtils::Vector row0, row1;
  // A triangle without area skips the division. For e0 = (1, 0, 0) and e1 = (0, 2, 0), det is 4
  // and the rows are (1, 0, 0) and (0, 0.5, 0), so a step of (0, 2, 0) adds 1 to the third
  // barycentric.
  if (det != 0) {
    row0 = TUtils::crossf(e1, n) / float(det);
    row1 = TUtils::crossf(n, e0) / float(det);
  }
  const TUtils::Vector d = rc.rayDir;
  const TUtils::Vector halfX = hit.dPdx * 0.5f, halfY = hit.dPdy * -0.5f;
  // Removes the part along the ray, which leaves U and V at right angles to a ray direction of
  // unit length.
  const TUtils::Vector U = halfX - d * float(dot(d, halfX));
  const TUtils::Vector V = halfY - d * float(dot(d, halfY));

  // Copies, not references: the lookups overwrite the context in place, and each must start from
  // the original point.
  const TUtils::TracePoint point = rc.currentPoint, hitPoint = hit.hitPoint;
  const TUtils::Vector bary = hit.bary;
  const unsigned flags = rc.rayFlags;
  // The colour with the point moved by `step`: the hit point moves with the
  // shading point, so the lookup takes the moved barycentrics once.
  auto meanAt = [&](const TUtils::Vector& step) {
    auto move = [&](const TUtils::TracePoint& p) {
      return TUtils::TracePoint(p.x + step.x, p.y + step.y, p.z + step.z);
    };
    rc.currentPoint = move(point);
    hit.hitPoint = move(hitPoint);
    const float b1 = bary.y + float(dot(row0, step)), b2 = bary.z + float(dot(row1, step));
    // The first barycentric is derived from the other two, so the sum stays 1 after the move.
    hit.bary = TUtils::Vector(1.0f - b1 - b2, b1, b2);
    // All four lookups belong to one shading point and each needs its own colour, so the result
    // cache must stay out of them.
    rc.rayFlags = flags | TUtils::rayFlagNoResultCache;
    const AColor c = EvalColor(sc);
    return (double(c.r) + c.g + c.b) / 3.0;
  };
  const double du = meanAt(U) - meanAt(U * -1.0f);
  const double dv = meanAt(V) - meanAt(V * -1.0f);
  // The context is shared with the rest of the shading, so everything meanAt changed is put back.
  rc.currentPoint = point;
  hit.hitPoint = hitPoint;
  hit.bary = bary;
  rc.rayFlags = flags;

  // The differences span both half steps, hence the doubled U and V. With U = (0.5, 0, 0), V = (0,
  // 0.5, 0), d = (0, 0, 1), du = 0.1 and dv = 0, N is (-0.1, 0, 1) and the result (-0.1, 0, 0).
  const TUtils::Vector A = U * 2.0f + d * float(du), B = V * 2.0f + d * float(dv);
  const TUtils::Vector N = TUtils::crossf(A, B);
  const double s = dot(d, N);
  if (s < kFlatBump) return Point3(0.0f, 0.0f, 0.0f);
  // Dividing by s gives N a unit component along the ray, so equal heights cancel to zero.
  const TUtils::Vector p = N / float(s) - d;
  return sc.VectorFrom(Point3(p.x, p.y, p.z), REF_WORLD);
}

// Needs the texture opened first, because its mesh type decides which description is built. Every
// failing path leaves origMesh null and meshReady false.
void SkeletonTexmap::buildMeshDescription(double frameTime) {
  // The renderer's frame time is in frames; the host's time in ticks.
  Interface* core = GetCOREInterface();
  FindMeshGeometry finder{TimeValue(frameTime * (core ? core->GetTicksPerFrame() : 160))};
  DoEnumDependents(&finder);
  // A later lookup that finds nothing keeps what an earlier one found.
  if (finder.triMesh) {
    for (Object* o : madeObjects) o->DeleteMe();
    madeObjects = finder.takeMade();
    sceneMNMesh = finder.polyMesh;
    sceneMesh = finder.triMesh;
  }
  // Deleted in every case, since its meshes may have gone with the objects freed above; the null
  // pointer prevents a second delete on an early return.
  delete origMesh;
  origMesh = nullptr;
  meshReady = false;
  const bool quad = texture && texture->meshType() == Ptex::mt_quad;
  if (!sceneMesh || (quad && !sceneMNMesh)) {
    if (openLog)
      openLog->warning("TeskPtex \"%s\": no scene mesh to texture; the map renders white\n", describeOwner());
    return;
  }
  if (!quad) {
    origMesh = new OrigTriMesh(sceneMesh);
    meshReady = true;
    return;
  }
  auto* poly = new OrigPolyMesh(sceneMesh, sceneMNMesh);
  // shortMesh is known only after this call, so the description is handed to origMesh after the
  // test.
  poly->prepare(reverseVertices);
  if (poly->shortMesh) {
    delete poly;
    if (openLog)
      openLog->warning(
          "TeskPtex \"%s\": the scene mesh has other triangles than its polygons need; the map renders white\n",
          describeOwner());
    return;
  }
  origMesh = poly;
  meshReady = true;
}

// Rewrites the path in place; when the host cannot resolve it, the buffer keeps the name it came
// with.
void SkeletonTexmap::resolvePath(char* buffer, int capacity, TUtils::ProgressCallback*) {
  if (!buffer || capacity < 1) return;
  std::string full;
  if (!IFileResolutionManager::GetInstance()->GetFullFilePath(buffer, full, MaxSDK::AssetManagement::kOtherAsset))
    return;
  std::strncpy(buffer, full.c_str(), size_t(capacity - 1));
  // strncpy adds no terminator when the path fills the buffer.
  buffer[capacity - 1] = '\0';
}

// Overwrites fields that Update filled. gammaSpecify matches neither branch and keeps the values
// from the block.
void SkeletonTexmap::adjustColorSettings() {
  if (gammaType == gammaNone) {
    colorSpace = kLinearSpace;
  } else if (gammaType == gammaHost) {
    gamma = gammaMgr.dispGamma;
    if (gammaMgr.enable) colorSpace = kLinearSpace;
  }
}

std::string SkeletonTexmap::fileCaption(const char* name) {
  if (!name || !name[0]) return "None";
  const char* tail = name;
  for (const char* p = name; *p; p++)
    if (*p == '/' || *p == '\\') tail = p + 1;
  // A name that ends in a separator gives an empty caption rather than "None".
  return std::string(tail).substr(0, 255);
}

void SkeletonTexmap::refreshCaption() {
  IParamMap2* r = rollouts[ptex_general_block];
  IParamBlock2* pb = blocks[ptex_general_block];
  if (r && pb) r->SetText(ptex_filename, fileCaption(pb->GetStr(ptex_filename, 0)).c_str());
}

void SkeletonTexmap::refreshControlStates() {
  IParamBlock2* general = blocks[ptex_general_block];
  IParamBlock2* gammas = blocks[ptex_gamma_block];
  if (IParamMap2* r = rollouts[ptex_general_block]; r && general) {
    const int filter = general->GetInt(ptex_filter_type);
    const int alpha = general->GetInt(ptex_alpha_type);
    const BOOL manualColor = general->GetInt(ptex_auto_color_channels) ? FALSE : TRUE;
    r->Enable(ptex_filter_width, filter != 0);
    r->Enable(ptex_filter_blur, filter != 0);
    r->Enable(ptex_filter_sharpness, filter == 4);
    for (ParamID p : {ptex_red_channel, ptex_green_channel, ptex_blue_channel}) r->Enable(p, manualColor);
    r->Enable(ptex_auto_alpha_channel, alpha == 1);
    // The channel number counts only when alpha comes from a chosen channel and the automatic
    // choice is off.
    r->Enable(ptex_alpha_channel, alpha == 1 && !general->GetInt(ptex_auto_alpha_channel));
  }
  if (IParamMap2* r = rollouts[ptex_gamma_block]; r && gammas) {
    const int type = gammas->GetInt(ptex_gamma_type);
    r->Enable(ptex_color_space, type != gammaNone);
    r->Enable(ptex_gamma_value, type == gammaSpecify && gammas->GetInt(ptex_color_space) == 1);
  }
}

RefResult SkeletonTexmap::NotifyRefChanged(Interval, RefTargetHandle target, PartID&, RefMessage message) {
  if (message == kAnimatableMessage) return kAnimatableAnswer;
  if (message != kChangeMessage) return REF_SUCCEED;
  for (IParamBlock2* b : blocks) {
    if (!b || target != b) continue;
    // Only marks the fields stale; the next Update reads them, so several changes in a row cost
    // one read.
    validity = NEVER;
    const ParamID changed = b->LastNotifyParamID();
    for (IParamBlock2* other : blocks)
      if (other) classDesc()->InvalidateUI(other->GetDesc(), changed);
    if (changed == ptex_filename && b == blocks[ptex_general_block]) {
      const MCHAR* name = b->GetStr(ptex_filename, 0);
      // The name is taken over at once rather than at the next Update, so it agrees with the
      // caption.
      fileName = name && name[0] ? name : nullptr;
      refreshCaption();
    }
    if (movesStates(changed)) refreshControlStates();
  }
  return REF_SUCCEED;
}

ReferenceTarget* SkeletonTexmap::Clone(RemapDir& remap) {
  auto* copy = new SkeletonTexmap;
  *static_cast<MtlBase*>(copy) = *this;
  BaseClone(this, copy, remap);
  // Each block is cloned and replaces the one the copy's constructor made, so the two maps share
  // no parameters.
  for (int i = 0; i < kPtexBlockCount; i++) copy->ReplaceReference(i, remap.CloneRef(blocks[i]));
  // The copy's fields have not been read from its new blocks yet.
  copy->validity = NEVER;
  return copy;
}

IOResult SkeletonTexmap::Save(ISave* isave) {
  isave->BeginChunk(kPtexBaseChunk);
  IOResult r = MtlBase::Save(isave);
  isave->EndChunk();
  for (auto [chunk, block] : {std::pair{kPtexTimeChunk, ptex_time_block}, std::pair{kPtexGammaChunk, ptex_gamma_block}}) {
    // Tested before a chunk begins, so a failure never leaves one open. A missing block still
    // writes its chunk, empty.
    if (r != IO_OK) return r;
    isave->BeginChunk(chunk);
    r = blocks[block] ? blocks[block]->Save(isave) : IO_OK;
    isave->EndChunk();
  }
  return r;
}

IOResult SkeletonTexmap::loadChunk(ILoad* iload, USHORT id) {
  if (id == kPtexTimeChunk && blocks[ptex_time_block]) return blocks[ptex_time_block]->Load(iload);
  if (id == kPtexGammaChunk && blocks[ptex_gamma_block]) return blocks[ptex_gamma_block]->Load(iload);
  // An unknown chunk, or one whose block is missing, counts as success so that loading goes on.
  return IO_OK;
}

void SkeletonTexmap::EnumAuxFiles(AssetEnumCallback& callback, DWORD flags) {
  const MaxSDK::AssetManagement::AssetUser asset = hostkit::FileAssetAccessor::assetOf(this);
  // This flag tells that the callback is of the asset kind, which is what makes the downcast below
  // valid.
  if (flags & FILE_ENUM_ACCESSOR_INTERFACE) {
    if (asset.IsValid()) {
      hostkit::FileAssetAccessor accessor(this);
      static_cast<IEnumAuxAssetsCallback&>(callback).DeclareAsset(accessor);
    }
  } else {
    IPathConfigMgr::GetPathConfigMgr()->RecordInputAsset(asset, callback, flags);
  }
}

}  // namespace hostptex
