// Saving an object with everything it references to a chunk file, and
// loading it back. Each object reached through references is saved once (as
// the host saves a scene): its class, the chunks its Save writes and its
// references as indices of the file's objects; parameter blocks also name
// their descriptor (owner class and block id). Loading creates each object
// through the registry, lets it Load its chunks, checks every count, index
// and class against the file and the classes, then sets the references and
// runs the post-load callbacks once each. A file that fails any check loads
// nothing: every object made so far is deleted and the message names the
// file and the problem. The caller owns the answered object (DeleteMe).
// Main thread.
#pragma once
#include "platform/host/HostClassRegistry.h"
#include "platform/host/sdk/ReferenceTarget.h"

#include <string>
#include <vector>

// The file's bytes for `root`; empty (with the reason) when an object's Save
// fails.
std::vector<unsigned char> saveObjectBytes(ReferenceTarget* root, std::string& why);
bool saveObjectFile(ReferenceTarget* root, const std::string& path, std::string& why);

// The root object of the file, or null with "<name>: <problem>" in `why`.
ReferenceTarget* loadObjectBytes(std::vector<unsigned char> bytes, const std::string& name,
                                 const HostClassRegistry& classes, std::string& why);
ReferenceTarget* loadObjectFile(const std::string& path, const HostClassRegistry& classes, std::string& why);
