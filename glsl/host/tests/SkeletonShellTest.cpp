// The host shell in process: references and blocks in one numbering, the
// saved chunks, clones, sub-texture-map routing and the library's attach
// steps.
#include "glsl/host/LibraryAttach.h"
#include "glsl/host/tests/GLSLHostTestSupport.h"

#include <cstring>
#include <vector>

namespace {

// A saved object's chunks as ISave writes them and ILoad serves them back.
struct Chunk {
  USHORT id;
  std::vector<unsigned char> bytes;
};

// Nested chunks are flattened. Only a BeginChunk at depth 0 adds an entry, so whatever is written
// inside inner chunks ends up in the outermost one's bytes.
struct ChunkSave final : ISave {
  std::vector<Chunk> chunks;
  int depth = 0;
  void BeginChunk(USHORT id) override {
    // The depth is tested before it is raised, so an inner BeginChunk only counts up and EndChunk
    // must be called once for each.
    if (depth++ == 0) chunks.push_back({id, {}});
  }
  void EndChunk() override { depth--; }
  IOResult Write(const void* buf, ULONG n, ULONG* written) override {
    auto* p = static_cast<const unsigned char*>(buf);
    // Bytes go to the last entry whatever the depth, so a chunk must have been begun before the
    // first write.
    chunks.back().bytes.insert(chunks.back().bytes.end(), p, p + n);
    *written = n;
    return IO_OK;
  }
  IOResult WriteCString(const char* s) override {
    ULONG n;
    // The terminating zero is written too: "abc" takes 4 bytes.
    return Write(s, ULONG(std::strlen(s) + 1), &n);
  }
};

// Serves top-level chunks; MtlBase's inner chunks are not needed here, so
// chunk 0x4000 is served empty.
struct ChunkLoad final : ILoad {
  std::vector<Chunk> chunks;
  // Served as the file's object count. The case with 99 tweak blocks must fail although 99 is
  // below this 100, so the loader's limit has to be tighter than the bare count.
  ULONG objects = 100;
  size_t next = 0, pos = 0;
  bool open = false;
  std::vector<PostLoadCallback*> callbacks;
  IOResult OpenChunk() override {
    // The cursor stays put here, so code that looks for inner chunks ends its loop and the outer
    // chunk can still be read or closed.
    if (open) return IO_END;  // inside a chunk: no inner chunks
    if (next >= chunks.size()) return IO_END;
    open = true;
    pos = 0;
    return IO_OK;
  }
  USHORT CurChunkID() override { return chunks[next].id; }
  ULONG CurChunkLength() override { return ULONG(chunks[next].bytes.size()); }
  IOResult CloseChunk() override {
    open = false;
    // Only closing moves to the next chunk. Unread bytes are dropped, because the next OpenChunk
    // sets pos back to 0.
    next++;
    return IO_OK;
  }
  IOResult Read(void* buf, ULONG n, ULONG* read) override {
    const auto& b = chunks[next].bytes;
    // pos never passes the size, so the subtraction cannot wrap. A short chunk fails as a whole:
    // with 8 bytes, a third 4-byte read finds 0 left and changes neither pos nor the count.
    if (n > b.size() - pos) return IO_ERROR;
    std::memcpy(buf, b.data() + pos, n);
    pos += n;
    *read = n;
    return IO_OK;
  }
  IOResult ReadCStringChunk(char**) override { return IO_ERROR; }
  // Callbacks are only collected. The test runs them itself and can therefore look at the object
  // between Load and the post-load step.
  void RegisterPostLoadCallback(PostLoadCallback* cb) override { callbacks.push_back(cb); }
  ULONG FileObjectCount() override { return objects; }
};

// Packs the values as 32-bit integers in the machine's own byte order, so {2, 1, -1} becomes 12
// bytes.
std::vector<unsigned char> words(std::initializer_list<int32_t> w) {
  std::vector<unsigned char> b(w.size() * 4);
  std::memcpy(b.data(), std::data(w), b.size());
  return b;
}

TEST(SkeletonShell, ReferencesBlocksAndSubAnimsShareOneNumbering) {
  Owned<TeskGLSLTex> tex;
  EXPECT_EQ(tex->NumRefs(), 1);
  EXPECT_EQ(tex->NumSubs(), 1);
  EXPECT_EQ(tex->NumParamBlocks(), 1);
  EXPECT_EQ(tex->SubAnimName(0), "TeskGLSL Parameters");
  EXPECT_EQ(tex->SubAnimName(1), "TeskGLSL Tweaks");
  EXPECT_EQ(tex->SuperClassID(), TEXMAP_CLASS_ID);
  EXPECT_NE(tex->GetInterface(I_SUBMAP), nullptr);
  EXPECT_EQ(tex->NumSubTexmaps(), 0);

  // Three tweak blocks of the GLSL descriptor.
  tex->mainBlock->SetValue(glsl_shader_file, 0, "unread.frag");  // a GLSL source kind; the file is missing
  // The failed read must leave a message, but the source kind is still taken from the file name,
  // which the 24 sub-maps at the end depend on.
  EXPECT_NE(std::string(tex->messages.data()), "");
  tex->tweakGroups.resize(3);
  tex->rebuildTweakBlocks();
  // One main block and three tweak blocks give references 0 to 3; 4 is the first invalid index.
  ASSERT_EQ(tex->NumRefs(), 4);
  // Block ids and reference numbers differ: the main block has id 0, id 1 names nothing, and the
  // first tweak block is reference 1 with id 2.
  EXPECT_EQ(tex->GetParamBlockByID(2), tex->GetReference(1));
  EXPECT_EQ(tex->GetParamBlockByID(0), tex->mainBlock);
  EXPECT_EQ(tex->GetParamBlockByID(1), nullptr);
  EXPECT_EQ(tex->GetReference(4), nullptr);
  EXPECT_EQ(tex->SubAnim(3), tex->GetParamBlock(3));
  IParamBlock2* stray = CreateParameterBlock2(TeskGLSLTex::tweakDescOf(true), nullptr);
  // An index past the end is refused rather than appended. The stray block is not taken over, so
  // the test has to delete it.
  EXPECT_EQ(tex->ReplaceReference(4, stray), REF_FAIL);
  EXPECT_EQ(tex->NumRefs(), 4);
  stray->DeleteMe();
  // The count is 24 with three tweak blocks present, so it does not grow with the number of
  // blocks.
  EXPECT_EQ(tex->NumSubTexmaps(), 24);
}

TEST(SkeletonShell, SubTexmapsFollowTheTextureTweaksOrThePressedBlock) {
  Owned<TeskGLSLMtl> mtl;
  mtl->mainBlock->SetValue(glsl_shader_file, 0, kTweaksShader.c_str());
  ASSERT_TRUE(mtl->isReady()) << mtl->messages.data();
  ASSERT_EQ(mtl->texmapTweaks.count(), 1);
  // The reference says which entry the texture tweak is. That entry number, not the sub-map index,
  // selects the block parameter checked below.
  const TexmapTweakRef r = mtl->texmapTweaks[0];
  EXPECT_EQ(mtl->GetSubTexmapSlotName(0), "pattern");
  EXPECT_EQ(mtl->GetSubTexmapSlotName(1), "");
  Owned<TeskGLSLTex> map;
  mtl->SetSubTexmap(0, map.obj);
  EXPECT_EQ(mtl->tweakBlocks[0]->GetTexmap(ParamID(tweakParamId(r.entry, kSlotTexmap))), map.obj);
  EXPECT_EQ(mtl->GetSubTexmap(0), map.obj);

  // A pressed button of block 0 routes its one index to slot 2; another index ends the routing.
  mtl->pressedBlock = 0;
  // Clearing and then setting the same index must both reach slot 2; if the first call ended the
  // routing, the map would miss it.
  mtl->SetSubTexmap(2, nullptr);
  mtl->SetSubTexmap(2, map.obj);
  // Parameter 526 is 500 + 10 * 2 + 6, the texmap parameter of entry 2.
  EXPECT_EQ(mtl->tweakBlocks[0]->GetTexmap(526), map.obj);
  // This read does two things: it finds the map set before the button was pressed, and, as a
  // different index, it resets pressedBlock. It must therefore come before the next check.
  EXPECT_EQ(mtl->GetSubTexmap(0), map.obj);
  EXPECT_EQ(mtl->pressedBlock, -1);
}

TEST(SkeletonShell, SavesAndLoadsItsChunks) {
  Owned<TeskGLSLTex> tex;
  tex->mainBlock->SetValue(glsl_shader_file, 0, kTweaksShader.c_str());
  ASSERT_EQ(tex->tweakBlocks.count(), 1) << tex->messages.data();
  ChunkSave save;
  ASSERT_EQ(tex->Save(&save), IO_OK);
  ASSERT_EQ(save.chunks.size(), 2u);
  EXPECT_EQ(save.chunks[0].id, 0x4000);
  EXPECT_EQ(save.chunks[1].id, 0x4001);
  // The second word is the number of tweak blocks, 1 here. The load cases below vary that word or
  // cut the data short.
  EXPECT_EQ(save.chunks[1].bytes, words({2, 1, -1}));

  struct Case {
    const char* label;
    std::vector<Chunk> chunks;
    IOResult result;
    int blocks;
  } cases[] = {
      {"as saved, with an unknown chunk", {{0x4000, {}}, {0x1234, {1, 2, 3}}, {0x4001, words({2, 3, -1})}}, IO_OK, 3},
      {"a huge tweak-block count", {{0x4001, words({2, 0x7fffffff, -1})}}, IO_ERROR, 0},
      {"more blocks than the file's objects", {{0x4001, words({2, 99, -1})}}, IO_ERROR, 0},
      {"a negative count", {{0x4001, words({2, -4, -1})}}, IO_ERROR, 0},
      {"a cut-off data chunk", {{0x4001, words({2, 3})}}, IO_ERROR, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    Owned<TeskGLSLTex> loaded;
    ChunkLoad load;
    load.chunks = c.chunks;
    EXPECT_EQ(loaded->Load(&load), c.result);
    EXPECT_EQ(loaded->tweakBlocks.count(), c.blocks);
    // The main block is always counted, so a refused load must leave exactly one reference and no
    // half-built tweak blocks.
    EXPECT_EQ(loaded->NumRefs(), 1 + c.blocks);
    // Load leaves this set whether it succeeds or fails; after a good load it is the post-load
    // callback that clears it.
    EXPECT_TRUE(loaded->restoring);
    if (c.result == IO_OK) {
      EXPECT_EQ(loaded->selectedNodeIndex, -1);
      ASSERT_EQ(load.callbacks.size(), 1u);
      load.callbacks[0]->proc(&load);
      EXPECT_FALSE(loaded->restoring);
    }
  }
}

TEST(SkeletonShell, AClonesLoadsTheShaderOnceAndCopiesTheTweaks) {
  Owned<TeskGLSLTex> tex;
  tex->mainBlock->SetValue(glsl_shader_file, 0, kTweaksShader.c_str());
  ASSERT_EQ(tex->tweakBlocks.count(), 1) << tex->messages.data();
  IParamBlock2* source = tex->tweakBlocks[0];
  // Edited after the shader was loaded, so the clone has to take the value over from the block as
  // well as load the shader.
  source->SetValue(tweakParamId(0, kSlotFVec), 0, 0.125f, 0);

  // Capturing starts after the original has loaded, so the count below covers the clone's work
  // alone.
  DebugCapture debug;
  RemapDir remap;
  Owned<TeskGLSLTex> copy(static_cast<TeskGLSLTex*>(tex->Clone(remap)));
  EXPECT_EQ(DebugCapture::count("GLSL parameter: gain\n"), 1);
  ASSERT_TRUE(copy->isReady());
  ASSERT_EQ(copy->tweakBlocks.count(), 1);
  IParamBlock2* cloned = copy->tweakBlocks[0];
  EXPECT_NE(cloned, source);
  EXPECT_FLOAT_EQ(cloned->GetFloat(tweakParamId(0, kSlotFVec)), 0.125f);
  // The value must be in the clone's tweak entry as well as in its block, since the two are
  // separate copies.
  EXPECT_FLOAT_EQ(copy->tweakGroups[0].entries[0].value.floats[0], 0.125f);
  EXPECT_NE(copy->mainBlock, tex->mainBlock);
  EXPECT_STREQ(copy->mainBlock->GetStr(glsl_shader_file), kTweaksShader.c_str());
  EXPECT_FALSE(copy->restoring);
}

TEST(SkeletonShell, ValidityResetAndRenderBrackets) {
  Owned<TeskGLSLMtl> mtl;
  EXPECT_TRUE(mtl->ivalid == NEVER);
  // The validity of a material at time 5 covers only 5 to 6, not a longer span.
  const Interval v = mtl->Validity(5);
  EXPECT_EQ(v.Start(), 5);
  EXPECT_EQ(v.End(), 6);
  mtl->mainBlock->SetValue(glsl_clamp_result, 0, 1);
  mtl->mainBlock->SetValue(glsl_clamping_limit, 0, 2.5f);
  mtl->mainBlock->SetValue(glsl_refraction_ior, 0, 2.0f);
  EXPECT_TRUE(mtl->ivalid == NEVER);  // every change invalidates

  // RenderBegin copies the clamp settings from the block into plain members. Its second argument
  // decides inMaterialEditor: 1 sets it here, 0 clears it below.
  EXPECT_EQ(mtl->RenderBegin(0, 1), 1);
  EXPECT_TRUE(mtl->clampColour);
  EXPECT_FLOAT_EQ(mtl->clampLimit, 2.5f);
  EXPECT_TRUE(mtl->inMaterialEditor);
  EXPECT_EQ(mtl->RenderEnd(0), 1);

  mtl->Reset();
  EXPECT_FLOAT_EQ(mtl->mainBlock->GetFloat(glsl_refraction_ior), 1.44f);
  EXPECT_EQ(mtl->mainBlock->GetInt(glsl_clamp_result), 0);
  // The members keep the earlier values until a render begins, so the effect of the reset is
  // checked after a second RenderBegin.
  EXPECT_EQ(mtl->RenderBegin(0, 0), 1);
  EXPECT_FALSE(mtl->clampColour);
  EXPECT_FALSE(mtl->inMaterialEditor);
  const Color orange = mtl->GetDiffuse(0, FALSE);
  EXPECT_FLOAT_EQ(orange.g, 0.5f);
}

TEST(LibraryAttach, StopsAtTheFirstFailingStep) {
  // The service lambdas capture nothing, so the log, the failing name and the step function must
  // be static for them to reach.
  static std::string calls;
  static const char* failing;
  // Logs the step and returns true if it is the one to fail. Each service turns that into its own
  // failure value: 0 for the front end, 3 for the vm, false for the last two.
  auto step = [](const char* name) { calls += name; calls += ' '; return failing != nullptr && std::strcmp(failing, name) == 0; };
  static auto stepRef = step;
  const LibraryServices services = {
      [] { return stepRef("front") ? 0 : 1; },
      [] { calls += "front-end "; return 1; },
      [] { return stepRef("vm") ? 3 : 0; },
      [] { calls += "vm-end "; return 0; },
      [] { return !stepRef("mill"); },
      [] { return !stepRef("backend"); },
      [] { calls += "backend-end "; },
  };
  // The failing step is logged but not ended; the ones before it are undone in reverse. When
  // "mill" fails, vm-end runs and then front-end, and there is no end call for the mill itself.
  struct Case {
    const char* fails;
    int result;
    const char* calls;
  } cases[] = {
      {nullptr, 1, "front vm mill backend "},
      {"front", 0, "front "},
      {"vm", 0, "front vm front-end "},
      {"mill", 0, "front vm mill vm-end front-end "},
      {"backend", 0, "front vm mill backend vm-end front-end "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fails ? c.fails : "none");
    // The log is static and would otherwise still hold the previous case's calls.
    calls.clear();
    failing = c.fails;
    EXPECT_EQ(attachLibrary(services), c.result);
    EXPECT_EQ(calls, c.calls);
  }
  calls.clear();
  // Still naming "backend" from the last case, the failing step has no effect here, as the end
  // services never consult it.
  EXPECT_EQ(detachLibrary(services), 1);
  EXPECT_EQ(calls, "vm-end front-end backend-end ");
}

}  // namespace
