/*
 * Ties a plug-in to the parameter list its description makes for it. The constructor obtains the
 * list, parameter calls are forwarded to it, and the destructor hands it back. With no description
 * or no list, setting answers 0 and lookup answers null.
 */
#include "framework/base/TeskPlugin.h"

#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskPluginHost.h"

namespace TUtils {

void TeskPluginDesc::registerDesc(TeskPluginHost* host) {
  if (!host) return;
  host->registerPluginDesc(this);
  if (paramListDesc) paramListDesc->registerParameters(host, this);
}

void TeskPluginDesc::unregisterDesc(TeskPluginHost* host) {
  if (host) host->unregisterPluginDesc(this);
}

TeskPluginInterface::TeskPluginInterface(TeskPluginDesc* desc)
    : desc(desc), paramList(desc && desc->paramListDesc ? desc->paramListDesc->newParameterList() : nullptr) {}

TeskPluginInterface::~TeskPluginInterface() {
  // The list returns to the description that made it, so the description must outlive its
  // plug-ins.
  if (desc && paramList && desc->paramListDesc) desc->paramListDesc->deleteParameterList(paramList);
  paramList = nullptr;
}

int TeskPluginInterface::setParameter(TeskPluginParameter* param) {
  return paramList ? paramList->setParameter(param) : 0;
}

TeskPluginParameter* TeskPluginInterface::getParameter(const char* name) {
  return paramList ? paramList->getParam(name) : nullptr;
}

PluginInterface* TeskPlugin::getInterface(PluginInterfaceId id) {
  // Derived classes test their own identifiers first and then call this.
  if (id == EXT_TESK_PLUGIN) return static_cast<TeskPluginInterface*>(this);
  return PluginBase::getInterface(id);
}

}  // namespace TUtils
