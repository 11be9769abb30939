/*
 * Defines the process's one gammaMgr, which starts with the struct's defaults.
 */
#include "platform/host/sdk/GammaMgr.h"

GammaMgr gammaMgr;
