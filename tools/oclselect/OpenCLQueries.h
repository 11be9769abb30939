// The OpenCL declarations the chooser uses: the four query functions of the
// ICD loader (clGetPlatformIDs, clGetPlatformInfo, clGetDeviceIDs,
// clGetDeviceInfo) and their constants, on the OpenCL 1.2 interface.
#pragma once
#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>
