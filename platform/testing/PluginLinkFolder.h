// A plug-in folder of links to the few libraries a test's scenes use, for
// tesk-render, paramdump or texprobe, which load every library of the
// folders they are given: a start with the whole plug-in folder of the
// test build took about twice the processor time of one with three
// libraries. A library that is not there is not linked (the scene's type
// then goes unknown, and the test reading the render sees it). The folder
// goes with the object. Not shared between threads while it is filled.
#pragma once
#include "platform/testing/TempFolder.h"

#include <filesystem>
#include <initializer_list>
#include <string>

namespace TUtils {

struct PluginLinkFolder {
  TempFolder folder;
  // Links each of `libraries` (paths of built libraries) into the folder.
  explicit PluginLinkFolder(std::initializer_list<std::string> libraries) {
    for (const std::string& library : libraries) {
      std::error_code ignored;
      std::filesystem::create_symlink(library, folder.path / std::filesystem::path(library).filename(), ignored);
    }
  }
  std::string path() const { return folder.path.string(); }
};

}  // namespace TUtils
