/*
 * Keeps a camera sample's channel values in two byte arrays that share one set of offsets: the
 * slots that values are added into, and records copied from the render channels on first request.
 * layout has to succeed before there are slots to work on, and zero starts a sample by also
 * forgetting the records of the last one. Shading code finds the buffer through a thread-local
 * pair that ChannelBufferLoan sets and puts back.
 */
#include "platform/core/TeskChannelBuffer.h"

#include "platform/core/RegionChannelCallback.h"
#include "platform/core/TeskShading.h"

#include <algorithm>
#include <cstring>

namespace TUtils {

namespace {

// The context whose sample the thread shades, and its buffer: a context
// reaches its buffer without a field of its own, and a child context of
// the same thread (a reflection) reaches none.
thread_local const TeskContext* loanContext = nullptr;
thread_local TeskChannelBuffer* loanBuffer = nullptr;

}  // namespace

bool TeskChannelBuffer::layout(RegionChannelCallback* const* list, int count) {
  callbacks.clear();
  offsets.clear();
  types.clear();
  storage.clear();
  storedStorage.clear();
  size_t bytes = 0;
  for (int i = 0; i < count; i++) {
    const int type = list[i] ? list[i]->getChannelId() : 0;
    const int size = list[i] ? channelValueBytes(list[i]->valueKind(), type) : 0;
    if (size <= 0) {
      callbacks.clear();
      offsets.clear();
      types.clear();
      return false;
    }
    callbacks.push_back(list[i]);
    offsets.push_back(int(bytes));
    types.push_back(type);
    bytes += size_t(size);
  }
  // Words, so that every slot is aligned for floats.
  storage.assign((bytes + 3) & ~size_t(3), 0);
  storedStorage.assign(storage.size(), 0);
  stored.assign(callbacks.size(), 0);
  return true;
}

void TeskChannelBuffer::zero() {
  for (size_t i = 0; i < callbacks.size(); i++) callbacks[i]->getZero(storage.data() + offsets[i]);
  // Without this reset, fillStored would go on answering with the previous sample's records.
  std::fill(stored.begin(), stored.end(), char(0));
}

void TeskChannelBuffer::add(int index, const void* value) {
  if (void* s = slot(index)) callbacks[size_t(index)]->addScaled(s, value);
}

void* TeskChannelBuffer::slot(int index) {
  if (index < 0 || index >= count()) return nullptr;
  return storage.data() + offsets[size_t(index)];
}

bool TeskChannelBuffer::fillStored(int index) {
  const size_t i = size_t(index);
  // Both outcomes are remembered, so a later call never overwrites an element part that a shader
  // has rewritten.
  if (stored[i]) return stored[i] == 1;
  const int kind = callbacks[i]->valueKind();
  const int bytes = channelValueBytes(kind, types[i]);
  unsigned char* record = storedStorage.data() + offsets[i];
  // Cleared before the read, so a failed read leaves a zero record for mergeStored.
  std::memset(record, 0, size_t(bytes));
  Color written;
  if (!renderChannels || !renderChannels->readChannel(types[i], written)) {
    stored[i] = 2;
    return false;
  }
  // A one-float format keeps the first component; the element part starts
  // as the renderer's value.
  const int own = channelValueBytes(kind);
  // The smaller size keeps the copy inside both the record's own part and the Color.
  std::memcpy(record, &written, size_t(std::min<int>(own, sizeof written)));
  const int part = channelElementPartOffset(kind, types[i]);
  if (part > 0) std::memcpy(record + part, record, size_t(own));
  stored[i] = 1;
  return true;
}

void* TeskChannelBuffer::storedValue(int index) {
  if (index < 0 || index >= count() || types[size_t(index)] == channelTypeElement || !fillStored(index)) return nullptr;
  return storedStorage.data() + offsets[size_t(index)] +
         channelElementPartOffset(callbacks[size_t(index)]->valueKind(), types[size_t(index)]);
}

void TeskChannelBuffer::mergeStored(int index) {
  if (index < 0 || index >= count() || types[size_t(index)] == channelTypeElement) return;
  // The answer can be ignored: with nothing written, the record is all zeros.
  fillStored(index);
  callbacks[size_t(index)]->addScaled(storage.data() + offsets[size_t(index)],
                                      storedStorage.data() + offsets[size_t(index)]);
}

TeskChannelBuffer* channelBufferOf(const TeskContext& context) {
  // Compares addresses, so only the very context that was lent the buffer gets it.
  return loanContext == &context ? loanBuffer : nullptr;
}

// Saving the previous pair lets loans nest: the inner one's end brings the outer one back.
ChannelBufferLoan::ChannelBufferLoan(const TeskContext& context, TeskChannelBuffer* buffer)
    : previousContext(loanContext), previousBuffer(loanBuffer) {
  loanContext = &context;
  loanBuffer = buffer;
}

ChannelBufferLoan::~ChannelBufferLoan() {
  loanContext = previousContext;
  loanBuffer = previousBuffer;
}

}  // namespace TUtils
