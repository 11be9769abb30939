/*
 * Counts users under one lock: the step from 0 to 1 sets up the machine library and then the front
 * end, the step from 1 to 0 finalises them in reverse.
 */
#include "glsl/host/engine/FrontEndUsers.h"

#include "glsl/shadervm/ShaderVM.h"
#include "platform/glslfront/ShaderLang.h"

#include <mutex>

namespace TUtils {

namespace {
std::mutex usersLock;
int users = 0;
}  // namespace

void frontEndUsers(int change) {
  std::lock_guard<std::mutex> hold(usersLock);
  if (change > 0 && users++ == 0) {
    vmInitialize();
    glslfront::ShSyncInitialize();
  } else if (change < 0 && users > 0 && --users == 0) {
    glslfront::ShSyncFinalize();
    vmFinalize();
  }
}

int frontEndUserCount() {
  std::lock_guard<std::mutex> hold(usersLock);
  return users;
}

}  // namespace TUtils
