// The MetaSL services teskglsl2011 needs at attach: the host's mental mill
// front end and the MetaSL compiler back end, held from attach to detach.
// Main thread (the library's attach and detach).
#pragma once

namespace mi::mill {
struct MentalMill;
}
namespace quarn {
class CompilerBackend;
}

// The host's mental mill front end, or null when it has none.
mi::mill::MentalMill* getMentalMill();
// Takes the back end when it exists and reports a version above 0xFFFF.
bool acquireCompilerBackend();
void releaseCompilerBackend();
// The back end held, or null.
quarn::CompilerBackend* compilerBackend();
