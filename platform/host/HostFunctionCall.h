// hostprobe's -call and -prop: a published function or property of an
// object found by name among its class's interfaces (a mixin through the
// object's GetInterface(Interface_ID), a static interface through the
// descriptor), its arguments read from text by the parameter types (a node
// by its name in the scene, a node table as names separated by commas),
// and its answer printed: an integer, a float, true or false, a quoted
// string, a node's name, a node table as [a, b], or undefined. Unknown
// names, a wrong argument count or an argument of the wrong type fail with
// the reason. Main thread.
#pragma once
#include "platform/host/HostScene.h"
#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/sdk/FPInterface.h"

#include <string>
#include <vector>

std::string formatFPValue(const FPValue& v);
// Prints "name = answer".
bool callHostFunction(Animatable* obj, ClassDesc* cd, const std::string& name, const std::vector<std::string>& args,
                      HostScene* scene, std::string& answer, std::string& why);
// "name" reads the property, "name=value" sets it and reads it back. A
// name no interface publishes may be a node parameter of the object's
// blocks (the host's scripts reach those by name too): its value is a node
// of the scene by name, or undefined.
bool hostProperty(Animatable* obj, ClassDesc* cd, const std::string& spec, HostScene* scene, std::string& answer,
                  std::string& why);
