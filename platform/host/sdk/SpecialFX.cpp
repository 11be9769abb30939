/*
 * Saving and loading go through paired helpers on the same name field.
 */
#include "platform/host/sdk/SpecialFX.h"

#include "platform/host/sdk/NameChunk.h"

IOResult SpecialFX::Save(ISave* isave) { return saveNameChunk(isave, name); }

IOResult SpecialFX::Load(ILoad* iload) { return loadNameChunk(iload, name); }
