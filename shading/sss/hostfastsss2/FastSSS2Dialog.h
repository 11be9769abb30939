// The pre-pass file button of TeskFastSSS2's "Options" rollout. UI thread.
#pragma once

class IParamBlock2;
class IParamMap2;

namespace fastsss2 {

// The file button's action on the rollout `map`: nothing in the plain mode;
// otherwise the host's file dialog on the current name (cut to the 511
// characters its buffer holds), a save dialog that asks before it
// overwrites in the autosave mode, an open dialog in the from-file mode;
// a confirmed name becomes prepass_fileName at time 0.
void choosePrepassFile(IParamMap2* map);
// The "Options" rollout `map` (may be null) enables the file name and its
// button exactly when pb's prepass_mode uses a file.
void enableFileControls(IParamMap2* map, IParamBlock2* pb);

}  // namespace fastsss2
