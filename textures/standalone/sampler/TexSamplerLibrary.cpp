// tesk_TexSampler ("SamplerInfo"): the shading-point sampler and the vector,
// float and colour operations behind one library descriptor. The
// descriptors are defined here, in construction order; each joins the front
// of the list, so enumeration hands out Float3ToAColor first and TexSampler
// last.
#include "framework/PluginDescList.h"
#include "textures/standalone/sampler/Float3ToAColor.h"
#include "textures/standalone/sampler/TexAColorOp.h"
#include "textures/standalone/sampler/TexFloatOp.h"
#include "textures/standalone/sampler/TexSampler.h"
#include "textures/standalone/sampler/TexVectorOp.h"

namespace TUtils::samplerinfo {

namespace {

constexpr bool joinList = true;

PluginClassDesc<TexSampler> TexSamplerDesc(2005072201, "TexSampler", {EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexVectorOp> TexVectorOpDesc(2005072202, "TexVectorOp", {EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexFloatOp> TexFloatOpDesc(2005072205, "TexFloatOp", {EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<TexAColorOp> TexAColorOpDesc(2005072206, "TexAColorOp", {EXT_TEXTURE, EXT_TESK_PLUGIN}, joinList);
PluginClassDesc<Float3ToAColor> Float3ToAColorDesc(2005081818, "Float3ToAColor", {EXT_TEXTURE, EXT_TESK_PLUGIN},
                                                   joinList);

ListLibDesc libDesc("SamplerInfo", "Sampler info texture and vector/color operations for Tesk",
                    ListLibDesc::stopWhenAsked);

}  // namespace

}  // namespace TUtils::samplerinfo

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::samplerinfo::libDesc; }
