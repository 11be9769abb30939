// hostprobe -create, -draw and -camera: a class's interactive creation
// played from a script in the host's viewports ("Perspective", "Top" and
// "Front", the last seeing the construction plane edge-on), a node's
// recorded drawing, and a camera's state. Main thread.
#pragma once
#include "platform/host/HostScene.h"

#include <ostream>
#include <string>

// Gives the scene the probe's three viewports (320 x 240 each), "Perspective" active.
void addProbeViewports(HostScene& scene);

// Begins creating objects of the class, runs the script (press, move,
// release, rclick at screen points, view, select, time, default, message-box
// answers, the environment slot), ends the creation and prints the scene's
// nodes, theHold's steps, the macro recorder's lines, the environment slot,
// the recorded dialogs and what the host was asked. False with the reason
// (the script's file and line) in `why`.
bool probeCreate(const HostClass& c, HostScene& scene, const std::string& scriptPath, std::ostream& out,
                 std::string& why);

// The node's object drawn in the active viewport at t, one line a recorded
// primitive, and its world box.
bool printNodeDrawing(HostScene& scene, const std::string& node, TimeValue t, std::ostream& out, std::string& why);

// A camera's state at t, its field of view and target distance, its type
// and its world state's transform.
bool printCameraState(ReferenceTarget* obj, TimeValue t, std::ostream& out, std::string& why);
