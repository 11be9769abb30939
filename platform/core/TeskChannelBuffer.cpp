#include "platform/core/TeskChannelBuffer.h"

#include "platform/core/RegionChannelCallback.h"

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
  storage.clear();
  size_t bytes = 0;
  for (int i = 0; i < count; i++) {
    const int size = list[i] ? channelValueBytes(list[i]->valueKind()) : 0;
    if (size <= 0) {
      callbacks.clear();
      offsets.clear();
      return false;
    }
    callbacks.push_back(list[i]);
    offsets.push_back(int(bytes));
    bytes += size_t(size);
  }
  // Words, so that every slot is aligned for floats.
  storage.assign((bytes + 3) & ~size_t(3), 0);
  return true;
}

void TeskChannelBuffer::zero() {
  for (size_t i = 0; i < callbacks.size(); i++) callbacks[i]->getZero(storage.data() + offsets[i]);
}

void TeskChannelBuffer::add(int index, const void* value) {
  if (void* s = slot(index)) callbacks[size_t(index)]->addScaled(s, value);
}

void* TeskChannelBuffer::slot(int index) {
  if (index < 0 || index >= count()) return nullptr;
  return storage.data() + offsets[size_t(index)];
}

TeskChannelBuffer* channelBufferOf(const TeskContext& context) {
  return loanContext == &context ? loanBuffer : nullptr;
}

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
