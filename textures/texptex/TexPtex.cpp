/*
 * Looks up a colour in a Ptex file for each shading point and remembers it per render thread, so
 * that repeated queries at one point skip the filter. The scene's values arrive through the
 * parameter bindings; renderBegin sets up the cache tables and asks the shared Ptex cache for
 * memory, then frameBegin rereads the values and opens the file through PtexBase. getTexColor
 * needs that open state and falls back to PtexBase's eval when its table has no entry. frameEnd
 * closes what frameBegin opened, and renderEnd gives back the tables and the size request.
 */
#include "textures/texptex/TexPtex.h"

#include "framework/PluginDescList.h"
#include "platform/core/AssetPath.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/ptex/Ptexture.h"
#include "textures/ptex/OrigMesh.h"
#include "textures/ptex/SharedPtexCache.h"

#include <cstdint>

namespace TUtils {

void TexPtex::declareParams(ParamBlock<TexPtex> p) {
  using T = TexPtex;
  p.String("ptex_file", "", "The Ptex texture file").bind(&T::fileName);
  p.Int("use_image_sequence", 0, "").bind(&T::useImageSequence);
  p.Int("image_number", 0, "").bind(&T::imageNumber);
  p.Int("image_offset", 0, "").bind(&T::imageOffset);
  auto list = p.record(&T::imageFileList);
  list.Int("ifl_start_frame", 0).bind(&ImageFileList::startFrame);
  list.Float("ifl_playback_rate", 1.0f).bind(&ImageFileList::playbackRate);
  list.Int("ifl_end_condition", 0, "Image file list (IFL) end condition: 0 - Loop; 1 - Ping Pong; 2 - Hold;")
      .bind(&ImageFileList::endCondition);
  p.Int("filter_type", 0, "Type of filter used for the texture").bind(&T::filterType);
  p.Float("width", 1.0f, "width parameter used for filtering").bind(&T::width);
  p.Float("blur", 0.0f, "blur parameter used for filtering").bind(&T::blur);
  p.Float("sharpness", 0.0f, "Sharpness parameter for the general bicubic filter").bind(&T::sharpness);
  p.Bool("lerp", false, "Interpolation between mipmap levels").bind(&T::lerp);
  p.Bool("reverse_vertices", false, "Reverses the order of vertices").bind(&T::reverseVertices);
  p.Int("cache_size", 50, "The size of the texture cache(in MB)").bind(&T::cacheSizeMB);
  p.Int("r_channel", 0, "The index of the channel which will be used as a red channel.").bind(&T::redChannel);
  p.Int("g_channel", 1, "The index of the channel which will be used as a green channel.").bind(&T::greenChannel);
  p.Int("b_channel", 2, "The index of the channel which will be used as a blue channel.").bind(&T::blueChannel);
  p.Int("a_channel", -1, "The index of the channel which will be used as a alpha channel.").bind(&T::alphaChannel);
  p.Bool("auto_color", true, "Use automatic color channel selection.").bind(&T::autoColor);
  p.Bool("auto_alpha", true, "Use automatic alpha channel selection.").bind(&T::autoAlpha);
  p.Int("alpha_type", -1, "Where to take the alpha from.").bind(&T::alphaType);
  p.Int("color_space", 1, "0 - linear, 1 - gamma corrected, 2 - sRGB").bind(&T::colorSpace);
  p.Float("gamma", 1.0f).bind(&T::gamma);
  // The four mesh lists are bound as parameter objects, not as values: buildMeshDescription reads
  // them at the frame's time.
  p.Vector("vertices", Vector(0, 0, 0)).list().bind(&T::verticesParam);
  p.Int("origFaces", 0).list().bind(&T::origFacesParam);
  p.Int("faces", 0).list().bind(&T::facesParam);
  p.Int("origFacesDegree", 0).list().bind(&T::degreesParam);
  // The colour is the texture's own part (bound by the constructor).
  p.OutputTexture("color", "The final texture color");
  p.Texture("color_gain", AColor(1, 1, 1, 1), "A multiplier for the texture color").bind(&T::colorGain);
  p.Texture("color_offset", AColor(0, 0, 0, 0), "An additional offset for the texture color").bind(&T::colorOffset);
}

TexPtex::TexPtex(TeskPluginDesc* desc) : TeskTexture(desc) {
  // The "color" output is this object itself, seen through its TextureInterface base, so whoever
  // reads the output calls getTexColor here.
  if (paramList) paramList->setOutputParamCache("color", static_cast<TextureInterface*>(this));
}

TexPtex::~TexPtex() {
  // frameEnd and renderEnd normally did both steps already; repeating them covers an object
  // deleted in the middle of a frame, so close and freeMem have to tolerate a second call.
  close();
  resultCache.freeMem();
}

void TexPtex::renderBegin(TeskRenderer* renderer) {
  resultCache.init(renderer);
  // Has to come before the cache_size test below, because frameBegin, which rereads the given
  // values, runs later.
  if (paramList) paramList->cacheParams(0.0);
  ProgressCallback* log = renderer ? renderer->getSequenceData().progress : nullptr;
  // A size below 1 MB asks for nothing (a negative one would otherwise ask for nearly 2^64 bytes).
  if (cacheSizeMB < 1) {
    if (log)
      log->warning("TexPtex \"%s\": cache_size %d is below 1 MB; it asks for no cache size\n",
                   getPluginName() ? getPluginName() : "", cacheSizeMB);
    return;
  }
  // The widening to 64 bits comes before the multiplication: the default 50 gives 52428800 bytes,
  // while 2048 would already overflow an int.
  SharedPtexCache::library().requestSize(uint64_t(cacheSizeMB) * 1048576u);
}

void TexPtex::frameBegin(TeskRenderer* renderer) {
  TeskPluginInterface::frameBegin(renderer);
  // The values are read before open, which needs this frame's file name, filter and image number.
  readGivenValues(*this);
  if (!resultCache.hasTables()) resultCache.init(renderer);
  // Entries of the last frame must not answer for this one, since shading stamps can repeat while
  // the file or the mesh has changed.
  resultCache.clearStamps();
  ownerName = getPluginName();
  open(renderer);
}

void TexPtex::frameEnd(TeskRenderer*) { close(); }

void TexPtex::renderEnd(TeskRenderer*) {
  resultCache.freeMem();
  imageFileList.clear();
  // Withdraws the request of renderBegin; it also runs when cache_size was below 1 and nothing was
  // requested.
  SharedPtexCache::library().resetSize();
}

void TexPtex::resolvePath(char* buffer, int capacity, ProgressCallback* log) { checkAssetPath(buffer, capacity, log); }

// Builds the face mapping for one frame. On success origMesh takes over the new object and
// meshReady is set; on either failure the object is deleted and both members are reset, so
// meshReady is never true with a null mesh.
void TexPtex::buildMeshDescription(double frameTime) {
  OrigMesh* mesh = nullptr;
  // The mesh kind follows the file, not the scene's lists: quad files get the polygon mapping, and
  // triangle files, or no open texture, get the triangle one.
  if (texture && texture->meshType() == Ptex::mt_quad) mesh = new OrigPolyMesh();
  else mesh = new OrigTriMesh();
  OrigMeshLists lists;
  // A list the scene did not give stays empty, and the check below decides whether that is
  // acceptable.
  if (verticesParam) lists.vertices = verticesParam->getVectorList(frameTime);
  if (origFacesParam) lists.origFaces = origFacesParam->getIntList(frameTime);
  if (degreesParam) lists.origFacesDegree = degreesParam->getIntList(frameTime);
  if (facesParam) lists.faces = facesParam->getIntList(frameTime);
  const std::string why = checkOrigMeshLists(lists);
  if (why.empty()) {
    mesh->setLists(lists);
    // The second way to fail: the lists passed the check, so why is still empty and the warning
    // falls back to "no face degrees".
    if (mesh->readDegrees(lists.origFacesDegree)) {
      origMesh = mesh;
      meshReady = true;
      return;
    }
  }
  delete mesh;
  origMesh = nullptr;
  meshReady = false;
  if (openLog)
    openLog->warning("TexPtex \"%s\": no mesh description (%s); the texture renders white\n", describeOwner(),
                     why.empty() ? "no face degrees" : why.c_str());
}

// Both paths return the same colour: a miss stores the components that a later hit puts together
// again. The table belongs to the calling thread's context, so no lock is taken here.
AColor TexPtex::getTexColor(TeskContext& rc) {
  CacheTable<TexCacheEntry>* table = resultCache.tableFor(rc);
  if (const TexCacheEntry* e = PerThreadCache<TexCacheEntry>::lookupIn(table, rc))
    return AColor(e->r, e->g, e->b, e->a);
  const AColor c = eval(rc);
  PerThreadCache<TexCacheEntry>::storeIn(table, rc, TexCacheEntry{0, c.color.r, c.color.g, c.color.b, c.alpha});
  return c;
}

void TexPtex::getTexColorBounds(AColor& lo, AColor& hi) {
  lo = AColor(0, 0, 0, 0);
  hi = AColor(1, 1, 1, 1);
}

namespace {
// The class identifier 20100607000 is wider than the descriptor's 32-bit
// answer: the descriptor gives its low 32 bits.
constexpr uint64_t texPtexId = 20100607000ull;
// The low 32 bits are 2920737816, which is above the int range, so the descriptor holds
// -1374229480.
PluginClassDesc<TexPtex> texPtexDesc(int(uint32_t(texPtexId & 0xffffffffu)), "TexPtex", {EXT_TESK_PLUGIN, EXT_TEXTURE});
// Keeps the address of texPtexDesc, so it stays below it: objects in one source file are
// constructed in order of definition.
SingleLibDesc libDesc("TexPtex", "Ptex texture for Tesk", &texPtexDesc);
}  // namespace

}  // namespace TUtils

// Hands out a static object that lives as long as the library is loaded; the caller must not
// delete it.
TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
