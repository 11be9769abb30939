// The renderers the host offers, as their class descriptors (super class
// RENDERER_CLASS_ID): the host's own scanline renderer and Tesk (class id
// 0x73bab286, 0x77f8fd0c). The host asks a material's or map's
// compatibility against these. Static objects of the host; main thread.
#pragma once
#include "platform/host/sdk/ClassDesc2.h"

#include <vector>

const std::vector<ClassDesc*>& hostRenderers();
