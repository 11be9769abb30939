// Expansion of ${NAME} references in output paths.
#pragma once
#include <string>

namespace TUtils {

// Replaces every ${NAME} in the text by the value of the environment variable
// NAME (nothing when it is not set). Names and values are taken whole, of
// any length. A value goes in as it is: references inside it are not
// expanded again, so the environment can fill in the references the user
// wrote but cannot add references of its own. Each "${" starts a name anew,
// so in ${A${B}} the inner ${B} is the one expanded. Text that is no
// complete reference ("$ {A}", "${A", a lone "}") stays as it is.
std::string expandEnvironmentVariables(const char* text);

}  // namespace TUtils
