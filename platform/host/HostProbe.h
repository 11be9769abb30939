// What hostprobe does, apart from its command line: the listing of the
// classes, setting a parameter by name from text and the dump of an
// object's parameter blocks. Main thread.
#pragma once
#include "platform/host/HostClassRegistry.h"
#include "platform/host/sdk/ReferenceTarget.h"

#include <ostream>
#include <string>

// One line per class: name, super class, Class_ID, category, internal
// name, whether public, library.
void listHostClasses(const HostClassRegistry& classes, std::ostream& out);

// Sets "name=value" (name[i] for a table element) in the first of the
// object's parameter blocks that has the name (or a script alias of it), at time 0; a texture map or
// material value names a class, a new object of which is set ("none"
// clears); a node value names a node of the current scene (the core
// interface; "none" an empty entry), and a node table without an element
// index takes a whole list of names separated by commas. False with the
// reason in `why`.
bool setHostParameter(ReferenceTarget* obj, const std::string& assignment, const HostClassRegistry& classes,
                      std::string& why);

// Whether the assignment's parameter holds nodes (its value needs the scene).
bool namesNodeParameter(ReferenceTarget* obj, const std::string& assignment);

// The object's class and its parameter blocks (ids, names, types, values at
// time 0), and the same for every object its parameters reference, indented.
// With `ranges`, a parameter with a range gets " range low..high" after its value.
void dumpHostObject(ReferenceTarget* obj, std::ostream& out, int indent = 0, bool ranges = false);
