// hostprobe -lens: the lens record a camera object's physical camera
// sampler (its part of GetInterface(0x2072003)) gets at a time. The host's
// side knows no camera kit: the kit that knows the record installs its
// printer at the program's start (setLensRecordPrinter); without one, or
// for an object without that part, -lens fails with the reason. Main thread.
#pragma once
#include "platform/host/sdk/ReferenceTarget.h"

#include <ostream>
#include <string>

// Prints the record that `samplerPart` (the object's 0x2072003 part) fills at `ticks`.
using LensRecordPrinter = void (*)(void* samplerPart, double ticks, std::ostream& out);
void setLensRecordPrinter(LensRecordPrinter printer);

// The record of `obj` at `ticks`, one "name value" line per field; false with the reason.
bool printLensRecord(ReferenceTarget* obj, double ticks, std::ostream& out, std::string& why);
