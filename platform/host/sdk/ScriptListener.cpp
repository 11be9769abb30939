#include "platform/host/sdk/ScriptListener.h"

namespace {

struct ScriptState {
  std::string listener;
  std::string error;
};

ScriptState& state() {
  static ScriptState s;
  return s;
}

}  // namespace

void listenerPrint(const char* text) { state().listener += text ? text : ""; }

std::string listenerText(bool clear) {
  std::string text = state().listener;
  if (clear) state().listener.clear();
  return text;
}

void throwScriptRuntimeError(const char* text) {
  // The first error stops the script; what the function does after it is not seen.
  if (state().error.empty()) state().error = text && *text ? text : "runtime error";
}

std::string takeScriptRuntimeError() {
  std::string e;
  e.swap(state().error);
  return e;
}
