// The last line of every program's main: an exception that escapes the
// program's work (a plug-in's, a library's, the standard library's) is
// reported on one line naming the file or object being worked on, and the
// program exits 1, instead of terminate's abort with nothing named. The
// program keeps `subject` up to date as it moves from file to file.
// Main thread only; no state.
#pragma once

#include <cstdio>
#include <exception>
#include <new>
#include <string>

namespace TUtils {

// The text of the exception being handled; call only inside a catch block.
inline std::string currentExceptionText() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (const char* text) {  // the framework's allocation failure inside a plug-in
    return std::string("out of memory: ") + (text ? text : "");
  } catch (...) {
    return "an exception of unknown type";
  }
}

// body() as main's result; an exception escaping it prints
// "<program>: <subject>: <text>" and gives 1.
template <class Body>
int runProgramMain(const char* program, const std::string& subject, Body&& body) {
  try {
    return body();
  } catch (...) {
    const std::string text = currentExceptionText();
    std::fprintf(stderr, "%s: %s%s%s\n", program, subject.c_str(), subject.empty() ? "" : ": ", text.c_str());
    return 1;
  }
}

}  // namespace TUtils
