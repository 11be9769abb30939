/*
 * Stores three render channels as plain colours and pools the fragments that hold them.
 * Single-channel reads, writes and additions find their field through channelData, so a channel
 * without one is dropped on writing and answered with false on reading. A fragment from
 * newFragment goes back to the same manager through releaseFragment.
 */
#include "shading/materials/mtlwrapper/MatteFragment.h"

namespace TUtils {

Color* MatteFragment::channelData(int channel) {
  switch (channel) {
    case channelReflection: return &reflection;
    case channelRefraction: return &refraction;
    case channelReflectionAlpha: return &reflectionAlpha;
    default: return nullptr;
  }
}

void MatteFragment::writeChannel(int channel, const Color& value) {
  if (Color* c = channelData(channel)) *c = value;
}

bool MatteFragment::readChannel(int channel, Color& value) const {
  if (const Color* c = const_cast<MatteFragment*>(this)->channelData(channel)) {
    value = *c;
    return true;
  }
  return false;
}

void MatteFragment::addToChannel(int channel, const Color& value) {
  if (Color* c = channelData(channel)) *c += value;
}

void MatteFragment::merge(const RenderChannelWriter& other, const Color& weight) {
  Color c;
  // Each id listed here needs a case in channelData, whose result is dereferenced without a null
  // check.
  for (int id : {channelReflection, channelRefraction, channelReflectionAlpha})
    if (other.readChannel(id, c)) *channelData(id) += c * weight;
}

void MatteFragment::scale(float x) { scaleColor(Color(x)); }

void MatteFragment::scaleColor(const Color& x) {
  reflection = reflection * x;
  refraction = refraction * x;
  reflectionAlpha = reflectionAlpha * x;
}

Fragment* MatteFragmentManager::newFragment() {
  PoolElement<MatteFragment>* f = pool.newElement();
  f->nextFragment = nullptr;
  f->clear(0);
  return f;
}

void MatteFragmentManager::releaseFragment(Fragment* fragment) {
  // The downcasts hold only for fragments made by newFragment; one on the stack, like shadeMatte's
  // captured, is no pool element.
  if (fragment) pool.release(static_cast<PoolElement<MatteFragment>*>(static_cast<MatteFragment*>(fragment)));
}

}  // namespace TUtils
