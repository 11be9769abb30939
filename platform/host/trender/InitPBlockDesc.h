// The renderer for the host's preparation of a main parameter block
// descriptor, before the first object of its class is built: the template
// generator later builds the block's rollout from it. Called once per class
// (the caller keeps the once-flag); main thread, at object construction.
#pragma once
#include "platform/host/sdk/ParamBlockDesc2.h"
#include "platform/host/trender/TRenderApi.h"

// Marks the descriptor ready for the template generator; false (and the
// reason in `why`, when given) when two controls of one rollout (map)
// share an id, which would make that rollout's controls ambiguous.
TRENDER_API bool initPBlockDesc(ParamBlockDesc2* desc, std::string* why = nullptr);
