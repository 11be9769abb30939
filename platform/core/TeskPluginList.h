// The core's list of plug-in pointers, the member type a plug-in list
// parameter is bound to. Evaluation refills it from the list the scene gave
// (null entries kept); a single plug-in value (not a list) leaves it empty.
#pragma once
#include "framework/base/PluginBase.h"
#include "framework/base/Table.h"

namespace TUtils {

class TeskPluginList : public Table<PluginBase*> {
public:
  TeskPluginList() : Table<PluginBase*>(10) {}
};

}  // namespace TUtils
