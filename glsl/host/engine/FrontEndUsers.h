// The process-wide set-up of the machine library and the GLSL front end,
// shared by every GLSL plug-in object of a library: the first user to begin
// a render initialises both, the last to end one finalises them, so that no
// object finalises while another still holds a compiler. Called from render
// begin and end, never while shading; any thread.
#pragma once

namespace TUtils {

// +1 when an object begins a render, -1 when it ends one (an end without a
// begin is ignored).
void frontEndUsers(int change);
// How many objects are between their begin and end.
int frontEndUserCount();

}  // namespace TUtils
