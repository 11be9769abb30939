// The physical camera sampler's lens record for hostprobe -lens: linked
// into the program, it installs its printer when the program starts.
#include "cameras/physical/PhysicalCameraSampler.h"
#include "platform/host/HostLensProbe.h"

#include <cstdio>

namespace {

// Writes the record as lines of a name and a value. The cast is unchecked, so part must point to a
// PhysicalCameraSampler; that sampler fills the record for the given ticks.
void printLensParams(void* part, double ticks, std::ostream& out) {
  auto* sampler = static_cast<TUtils::PhysicalCameraSampler*>(part);
  TUtils::LensParams p;
  sampler->evalLensParams(ticks, p, nullptr, 0);
  // Nine significant digits are enough to tell any two floats apart; integer fields go through the
  // same double.
  auto line = [&](const char* name, double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", v);
    out << name << " " << text << "\n";
  };
  line("filmWidth", p.filmWidth);
  line("aperture", p.aperture);
  line("imageDistance", p.imageDistance);
  line("focalLength", p.focalLength);
  line("focalLengthMm", p.focalLengthMm);
  line("focusDistance", p.focusDistance);
  line("zoom", p.zoom);
  line("distortion", p.distortion);
  line("distortionType", p.distortionType);
  // A null file name prints as empty quotes.
  out << "lensFile \"" << (p.lensFile ? p.lensFile : "") << "\"\n";
  line("dofDisplayThreshold", p.dofDisplayThreshold);
  out << "exposureGain";
  // The three gains share one line, each bringing its own leading space.
  for (float c : {p.exposureGain.r, p.exposureGain.g, p.exposureGain.b}) {
    char text[32];
    std::snprintf(text, sizeof text, " %.9g", double(c));
    out << text;
  }
  out << "\n";
  line("vignetting", p.vignetting);
  line("shutterLength", p.shutterLength);
  line("shutterOffset", p.shutterOffset);
  line("verticalShift", p.verticalShift);
  line("horizontalShift", p.horizontalShift);
  line("horizontalOffset", p.horizontalOffset);
  line("verticalOffset", p.verticalOffset);
  line("autoVerticalShift", p.autoVerticalShift);
  line("fNumber", p.fNumber);
  line("bladeCount", p.bladeCount);
  line("bladeRotation", p.bladeRotation);
  line("centerBias", p.centerBias);
  line("anisotropy", p.anisotropy);
  line("specifyFov", p.specifyFov);
  line("fov", p.fov);
  // Only the presence of the mapper is printed, not its address.
  out << "distortionMapper " << (p.distortionMapper ? "set" : "none") << "\n";
}

// The comma operator runs the setter during static initialisation and then yields true, which
// gives the constant something to hold.
const bool installed = (setLensRecordPrinter(printLensParams), true);

}  // namespace
