// Both ray servers of the frame, by name, for tests that run a table of
// cases on each: the default server and the core's Embree server.
#pragma once
#include "platform/renderer/EmbreeRayServer.h"
#include "raycast/rayserver/DefaultRayServer.h"

#include <memory>

namespace TUtils {

struct ServerKind {
  const char* name;
  std::unique_ptr<TeskRaycast::RayServerBase> (*make)();
};

inline const ServerKind serverKinds[] = {
    {"default server", [] { return std::unique_ptr<TeskRaycast::RayServerBase>(new TeskRaycast::DefaultRayServer); }},
    {"Embree server",
     [] { return std::unique_ptr<TeskRaycast::RayServerBase>(new EmbreeRayServer(1, "server test")); }},
};

}  // namespace TUtils
