// What the tests of tesk_TexXSI share: the built library, a folder of it
// alone for paramdump, and a uvw comparison.
#pragma once
#include "platform/testing/TempFolder.h"
#include "textures/framework/tests/TextureRig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace textest {

inline LoadedLibrary& xsiLibrary() {
  static LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_TexXSI.so");
  return lib;
}

// A folder holding only a link to the built library, for paramdump's
// listings (which load every library of their folder).
inline const std::string& xsiPluginFolder() {
  static TUtils::TempFolder folder;
  static const std::string path = [] {
    std::error_code ignored;
    std::filesystem::create_symlink(std::string(TESK_PLUGIN_DIR) + "/tesk_TexXSI.so", folder.file("tesk_TexXSI.so"),
                                    ignored);
    return folder.path.string();
  }();
  return path;
}

inline void expectUVW(const Vector& a, const Vector& e, float tol) {
  EXPECT_NEAR(a.x, e.x, tol);
  EXPECT_NEAR(a.y, e.y, tol);
  EXPECT_NEAR(a.z, e.z, tol);
}

}  // namespace textest
