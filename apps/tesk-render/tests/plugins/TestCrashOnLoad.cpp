// A shared object whose constructor crashes while the loader maps it, as the
// damaged code of a library can: the plug-in loaders load each library in a
// child process first and skip this one by name.
namespace {

int* volatile nowhere = nullptr;

struct CrashOnLoad {
  CrashOnLoad() { *nowhere = 1; }
} crash;

}  // namespace
