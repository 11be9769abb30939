// The render-channel ids a plug-in list parameter names: what lights and
// layering materials collect at renderBegin from their `channels` lists, as
// the integer ids of the items' render-channel parts (EXT_RENDER_CHANNEL).
// Called while nothing shades.
#pragma once
#include "framework/base/Table.h"

namespace TUtils {

class TeskPluginInterface;

// Empties `out`, then appends the id of every render channel that the
// plug-in's list parameter `name` holds at time 0 (missing entries and
// entries that are no render channel are skipped).
void fillChannelList(TeskPluginInterface& plugin, const char* name, Table<int>& out);

}  // namespace TUtils
