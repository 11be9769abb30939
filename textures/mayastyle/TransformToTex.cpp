/*
 * Passes a transform input on as a transform texture, with the identity standing in for a null
 * input.
 */
#include "textures/mayastyle/TransformToTex.h"

namespace TUtils {

void TransformToTex::declareParams(ParamBlock<TransformToTex> p) {
  p.TextureTransform("input", Transform::identity()).bind(&TransformToTex::input);
}

PluginInterface* TransformToTex::getInterface(PluginInterfaceId id) {
  // The cast picks the second base class, whose address within the object can differ from that of
  // TeskPlugin.
  if (id == EXT_TEXTURE_TRANSFORM) return static_cast<TextureTransformInterface*>(this);
  return TeskPlugin::getInterface(id);
}

Transform TransformToTex::getTexTransform(TeskContext& rc) {
  return input ? input->getTexTransform(rc) : Transform::identity();
}

}  // namespace TUtils
