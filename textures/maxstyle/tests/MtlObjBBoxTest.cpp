// MtlObjBBox through the loaded library: the one cache a render's instances
// share (made and attached by the first, cleared every frame, detached at
// its renderEnd), the box each shading call and BSDF records for its
// thread and ray depth, the calls forwarded to the base material, and the
// points without a base material, renderer or table.
#include "framework/Shadeable.h"
#include "platform/core/TeskShading.h"
#include "textures/maxstyle/MtlObjBBox.h"
#include "textures/maxstyle/tests/TexMaxTestSupport.h"

#include <gtest/gtest.h>

using namespace textest;

namespace {

// A base material that counts what reaches it.
class CountingMtl : public PluginBase, public MaterialInterface, public BSDFInterface {
public:
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_MATERIAL) return static_cast<MaterialInterface*>(this);
    if (id == EXT_BSDF) return static_cast<BSDFInterface*>(this);
    return PluginBase::getInterface(id);
  }
  PluginBase* getPlugin() override { return this; }
  void shade(TeskContext& rc, Shadeable&) override {
    shades++;
    rc.mtlresult.color = Color(0.25f, 0.5f, 0.75f);
  }
  BSDFSampler* newBSDF(TeskContext&, int, void*) override {
    bsdfs++;
    return reinterpret_cast<BSDFSampler*>(&given);
  }
  void deleteBSDF(TeskContext&, BSDFSampler* b, void*) override { returned += b == reinterpret_cast<BSDFSampler*>(&given); }
  int shades = 0, bsdfs = 0, returned = 0;
  int given = 0;
};

class NoShade : public Shadeable {
public:
  void shade(TeskContext&) override {}
};

MtlObjBBoxCache* cacheOf(TeskRenderer& r) {
  return static_cast<MtlObjBBoxCache*>(r.getInterface(EXT_MTL_OBJ_BBOX_CACHE));
}

MtlObjBBox* objectOf(const TextureRig::Texture& t) { return static_cast<MtlObjBBox*>(static_cast<TeskPlugin*>(t.plugin)); }

MaterialInterface* materialOf(const TextureRig::Texture& t) {
  return static_cast<MaterialInterface*>(t.plugin->getInterface(EXT_MATERIAL));
}
BSDFInterface* bsdfOf(const TextureRig::Texture& t) { return static_cast<BSDFInterface*>(t.plugin->getInterface(EXT_BSDF)); }

TEST(MtlObjBBox, DescriptorAndParts) {
  ASSERT_TRUE(texMax().ok()) << dlerror();
  PluginDesc* d = texMax().find("MtlObjBBox");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->getPluginID(), 2007110301);
  for (PluginInterfaceId id : {EXT_MATERIAL, EXT_BSDF, EXT_TEXTURE}) EXPECT_EQ(d->supportsInterface(id), 0) << id;
  EXPECT_EQ(d->supportsInterface(EXT_TESK_PLUGIN), 1);
  TextureRig rig;
  TextureRig::Texture& m = rig.make(texMax(), "MtlObjBBox");
  ASSERT_NE(m.plugin, nullptr);
  EXPECT_NE(materialOf(m), nullptr);
  EXPECT_NE(bsdfOf(m), nullptr);
  EXPECT_EQ(m.plugin->getInterface(EXT_TEXTURE), nullptr);
}

TEST(MtlObjBBox, InstancesShareOneCacheItsCreatorOwns) {
  ASSERT_TRUE(texMax().ok()) << dlerror();
  TextureRig rig;
  TextureRig::Texture& first = rig.make(texMax(), "MtlObjBBox");
  TextureRig::Texture& second = rig.make(texMax(), "MtlObjBBox");
  rig.begin();
  MtlObjBBoxCache* cache = cacheOf(rig.renderer);
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(objectOf(first)->ownedCache, cache);
  EXPECT_EQ(objectOf(second)->ownedCache, nullptr);
  EXPECT_EQ(cache->getCount(), 1);  // one table per render thread
  // The renderer holds it once: detaching it once leaves nothing behind.
  EXPECT_EQ(rig.renderer.removeInterface(cache), 1);
  EXPECT_EQ(rig.renderer.getInterface(EXT_MTL_OBJ_BBOX_CACHE), nullptr);
  rig.renderer.addInterface(cache, 0);

  second.tesk()->frameEnd(&rig.renderer);
  second.tesk()->renderEnd(&rig.renderer);  // no owner: the renderer keeps the cache
  EXPECT_EQ(cacheOf(rig.renderer), cache);
  first.tesk()->frameEnd(&rig.renderer);
  first.tesk()->renderEnd(&rig.renderer);
  EXPECT_EQ(rig.renderer.getInterface(EXT_MTL_OBJ_BBOX_CACHE), nullptr);
  EXPECT_EQ(objectOf(first)->ownedCache, nullptr);
  rig.begun = false;
}

TEST(MtlObjBBox, RecordsTheBoxOfWhatShadesAtEachDepth) {
  ASSERT_TRUE(texMax().ok()) << dlerror();
  CountingMtl base;
  TextureRig rig;
  TextureRig::Texture& a =
      rig.make(texMax(), "MtlObjBBox", {{"base_mtl", P(&base)}, {"bbox_min", V(1, 2, 3)}, {"bbox_max", V(4, 5, 6)}});
  TextureRig::Texture& b =
      rig.make(texMax(), "MtlObjBBox", {{"base_mtl", P(&base)}, {"bbox_min", V(-1, -2, -3)}, {"bbox_max", V(0, 0, 0)}});
  rig.begin();
  MtlObjBBoxCache* cache = cacheOf(rig.renderer);
  ASSERT_NE(cache, nullptr);
  NoShade sd;
  TeskContext& rc = rig.next();
  rc.renderer = &rig.renderer;
  rc.rayDepth = 2;
  materialOf(a)->shade(rc, sd);
  EXPECT_EQ(base.shades, 1);
  EXPECT_EQ(rc.mtlresult.color, Color(0.25f, 0.5f, 0.75f));  // the base's result
  const StaticBox* box = cache->find(rc);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->pmin, Vector(1, 2, 3));
  EXPECT_EQ(box->pmax, Vector(4, 5, 6));
  EXPECT_EQ(cache->table(0)->count(), 3);
  EXPECT_EQ((*cache->table(0))[0].stamp, 0);  // the depths below: empty

  // Another instance at the same depth overwrites; a BSDF records as shading does.
  BSDFSampler* bsdf = bsdfOf(b)->newBSDF(rc, 0, nullptr);
  EXPECT_EQ(base.bsdfs, 1);
  EXPECT_EQ(cache->find(rc)->pmin, Vector(-1, -2, -3));
  bsdfOf(b)->deleteBSDF(rc, bsdf, nullptr);
  EXPECT_EQ(base.returned, 1);

  // A new shading point at another depth leaves this one's entry stale.
  TeskContext& rc2 = rig.next();
  EXPECT_EQ(cache->find(rc2), nullptr);
  rc2.rayDepth = 0;
  materialOf(a)->shade(rc2, sd);
  EXPECT_EQ(cache->find(rc2)->pmin, Vector(1, 2, 3));

  // A new frame clears every stamp.
  rig.frame();
  EXPECT_EQ(cache->find(rc2), nullptr);
}

TEST(MtlObjBBox, PointsThatRecordNothing) {
  ASSERT_TRUE(texMax().ok()) << dlerror();
  CountingMtl base;
  TextureRig rig;
  TextureRig::Texture& bare = rig.make(texMax(), "MtlObjBBox", {{"bbox_min", V(7, 7, 7)}});
  TextureRig::Texture& wrapped = rig.make(texMax(), "MtlObjBBox", {{"base_mtl", P(&base)}, {"bbox_min", V(9, 9, 9)}});
  rig.begin();
  MtlObjBBoxCache* cache = cacheOf(rig.renderer);
  ASSERT_NE(cache, nullptr);
  NoShade sd;

  // No base material: an empty, fully transparent result and no BSDF.
  TeskContext& rc = rig.next();
  rc.renderer = &rig.renderer;
  rc.mtlresult.color = Color(5, 5, 5);
  materialOf(bare)->shade(rc, sd);
  EXPECT_EQ(rc.mtlresult.color, Color(0, 0, 0));
  EXPECT_EQ(rc.mtlresult.transparency, Color(1, 1, 1));
  EXPECT_EQ(rc.mtlresult.alpha, Color(0, 0, 0));
  EXPECT_EQ(bsdfOf(bare)->newBSDF(rc, 0, nullptr), nullptr);
  bsdfOf(bare)->deleteBSDF(rc, nullptr, nullptr);
  EXPECT_EQ(cache->find(rc), nullptr);

  struct Case {
    const char* label;
    bool renderer;
    int thread;
    int depth;
  };
  const Case cases[] = {
      {"a context without a renderer", false, 0, 0},
      {"a thread beyond the renderer's threads", true, 3, 0},
      {"a negative ray depth", true, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TeskContext& x = rig.next();
    x.renderer = c.renderer ? &rig.renderer : nullptr;
    x.threadIndex = c.thread;
    x.rayDepth = c.depth;
    const int before = base.shades;
    materialOf(wrapped)->shade(x, sd);
    EXPECT_EQ(base.shades, before + 1);  // forwarded all the same
    EXPECT_EQ(cache->table(0)->count(), 0);
    x.threadIndex = 0;
    x.rayDepth = 0;
  }
}

}  // namespace
