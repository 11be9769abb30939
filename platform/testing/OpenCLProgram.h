// OpenCL text that the system generates, compiled and run on a real device:
// the first CPU device of any installed platform (pocl's, from
// scripts/install-deps), so that a syntax error or a wrong formula fails a
// test. A test links OpenCL::OpenCL. One thread at a time.
//
// Generated code is compiled as the real-time engine compiles it (its build
// options below); the engine's library functions are the test's own stand-ins.
#pragma once
#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

// The OpenCL runtime and its compiler keep allocations until the process
// ends; the leak checker of the sanitizer build is told so (weak, so that
// every test file may include this header).
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libpocl.so\nleak:libLLVM\nleak:libclang\nleak:libOpenCL.so\n";
}
// A program build that misses pocl's kernel cache leaves a dynamic TLS block
// whose bounds the leak checker misreads: its thread tracer then faults at
// exit ("Tracer caught signal 11"). The checker leaves thread-local storage
// out in the programs that run OpenCL.
extern "C" __attribute__((weak)) const char* __lsan_default_options() { return "use_tls=0"; }

namespace TUtils {

// pocl's kernel cache is not safe across processes: test programs that ctest
// runs side by side and that build the same source at once fail with an empty
// build log. Each process gets a cache folder of its own (removed when it
// ends), unless POCL_CACHE_DIR is set; this must happen before pocl starts.
inline void usePrivateOpenCLCache() {
  static const bool once = [] {
    if (std::getenv("POCL_CACHE_DIR")) return true;
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) return false;
    std::string folder = (base / "tesk-ocl-XXXXXX").string();
    if (!mkdtemp(folder.data())) return false;
    static std::string kept = folder;
    setenv("POCL_CACHE_DIR", kept.c_str(), 1);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(kept, ignored);
    });
    return true;
  }();
  (void)once;
}

class OpenCLProgram {
public:
  OpenCLProgram() {
    usePrivateOpenCLCache();
    cl_uint platforms = 0;
    if (clGetPlatformIDs(0, nullptr, &platforms) != CL_SUCCESS || platforms == 0) {
      error = "no OpenCL platform (scripts/install-deps installs pocl-opencl-icd)";
      return;
    }
    std::vector<cl_platform_id> ids(platforms);
    clGetPlatformIDs(platforms, ids.data(), nullptr);
    for (cl_platform_id p : ids)
      if (clGetDeviceIDs(p, CL_DEVICE_TYPE_CPU, 1, &device, nullptr) == CL_SUCCESS) break;
    if (!device) {
      error = "no OpenCL CPU device";
      return;
    }
    cl_int status = 0;
    context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &status);
    if (status == CL_SUCCESS) queue = clCreateCommandQueue(context, device, 0, &status);
    if (status != CL_SUCCESS) error = "cannot open the OpenCL device (" + std::to_string(status) + ")";
  }
  ~OpenCLProgram() {
    if (program) clReleaseProgram(program);
    if (queue) clReleaseCommandQueue(queue);
    if (context) clReleaseContext(context);
  }
  OpenCLProgram(const OpenCLProgram&) = delete;
  OpenCLProgram& operator=(const OpenCLProgram&) = delete;

  bool deviceOk() const { return queue != nullptr; }

  // The real-time engine's own build options: generated text prints its
  // constants with %f (no suffix), which the engine takes as single precision.
  static constexpr const char* engineOptions = "-cl-single-precision-constant";

  // Compiles `source` with the engine's options and `options` ("-I folder");
  // false with the build log in `error`.
  bool build(const std::string& source, const std::string& options = "") {
    if (!deviceOk()) return false;
    if (program) clReleaseProgram(program);
    const char* text = source.c_str();
    const size_t length = source.size();
    cl_int status = 0;
    program = clCreateProgramWithSource(context, 1, &text, &length, &status);
    if (status != CL_SUCCESS) {
      error = "cannot create the program (" + std::to_string(status) + ")";
      return false;
    }
    const std::string all = std::string(engineOptions) + " " + options;
    if (clBuildProgram(program, 1, &device, all.c_str(), nullptr, nullptr) == CL_SUCCESS) return true;
    size_t size = 0;
    clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size);
    std::string log(size, '\0');
    clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, size, log.data(), nullptr);
    error = "the build failed:\n" + log;
    return false;
  }

  // Runs kernel `name` of the built program over `items` work items, each
  // buffer argument in order a float buffer copied in and back out.
  bool run(const char* name, std::vector<std::vector<float>*> buffers, size_t items) {
    if (!program) return false;
    cl_int status = 0;
    cl_kernel kernel = clCreateKernel(program, name, &status);
    if (status != CL_SUCCESS) {
      error = std::string("no kernel ") + name;
      return false;
    }
    std::vector<cl_mem> mems;
    for (std::vector<float>* b : buffers) {
      cl_mem m = clCreateBuffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, b->size() * sizeof(float),
                                b->data(), &status);
      if (status != CL_SUCCESS) break;
      clSetKernelArg(kernel, cl_uint(mems.size()), sizeof(cl_mem), &m);
      mems.push_back(m);
    }
    if (status == CL_SUCCESS) status = clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &items, nullptr, 0, nullptr, nullptr);
    for (size_t i = 0; i < mems.size() && status == CL_SUCCESS; i++)
      status = clEnqueueReadBuffer(queue, mems[i], CL_TRUE, 0, buffers[i]->size() * sizeof(float), buffers[i]->data(), 0,
                                   nullptr, nullptr);
    for (cl_mem m : mems) clReleaseMemObject(m);
    clReleaseKernel(kernel);
    if (status != CL_SUCCESS) error = "the kernel did not run (" + std::to_string(status) + ")";
    return status == CL_SUCCESS;
  }

  std::string error;

private:
  cl_device_id device = nullptr;
  cl_context context = nullptr;
  cl_command_queue queue = nullptr;
  cl_program program = nullptr;
};

// `text` with its lines numbered from 1 ("12: ..."), for a failure message
// that shows a program the compiler refused.
inline std::string numbered(const std::string& text) {
  std::istringstream in(text);
  std::string line, all;
  for (int n = 1; std::getline(in, line); n++) all += std::to_string(n) + ": " + line + "\n";
  return all;
}

}  // namespace TUtils
