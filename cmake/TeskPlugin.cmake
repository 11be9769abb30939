# tesk_add_plugin(<Name> [TEST] [DIR <folder>] SOURCES ...)
# Builds the renderer plug-in library tesk_<Name>.so. Its only exported symbol
# is getLibDesc; the framework (with its allocator) is linked in privately and
# the core library `tesk` is found next to it at run time.
function(tesk_add_plugin name)
  cmake_parse_arguments(ARG "TEST" "DIR" "SOURCES;LIBS" ${ARGN})
  set(target tesk_${name})
  add_library(${target} MODULE ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/plugin-exports.map)
  if(ARG_DIR)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ARG_DIR})
  elseif(ARG_TEST)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${TESK_TEST_PLUGIN_DIR})
  else()
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${TESK_PLUGIN_DIR})
  endif()
  target_link_libraries(${target} PRIVATE tesk_allocator tesk_framework tesk ${ARG_LIBS})
  target_link_options(${target} PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/plugin-exports.map)
  target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,-z,defs)
  # The absolute build folder lets tests load copies of a library from elsewhere.
  set_target_properties(${target} PROPERTIES BUILD_RPATH "\$ORIGIN/../lib;${CMAKE_BINARY_DIR}/lib" INSTALL_RPATH "\$ORIGIN/../lib")
endfunction()

# tesk_add_plugin_kit(<target> SOURCES ... [LIBS ...]): sources of a
# plug-in library (or a host plug-in library) that test programs also run on
# their own, compiled once into an object library, as the plug-in's own code
# (hidden symbols). The plug-in takes them with $<TARGET_OBJECTS:<target>>
# among its SOURCES (so that a host library's fuzz copy takes the kit's
# coverage copy in their place), with the kit's LIBS among its own; a test
# program links <target> (LIBS), which brings the objects and LIBS.
function(tesk_add_plugin_kit target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${target} OBJECT ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    TESK_PLUGIN_KIT ON)
  target_link_libraries(${target} PUBLIC ${ARG_LIBS})
endfunction()

# tesk_add_locations(<target>): the folders a test or bench finds the built
# plug-ins, programs, sources and shared data in (platform/testing reads them).
function(tesk_add_locations target)
  target_compile_definitions(${target} PRIVATE
    TESK_TEST_PLUGIN_DIR="${TESK_TEST_PLUGIN_DIR}"
    TESK_PLUGIN_DIR="${TESK_PLUGIN_DIR}"
    TESK_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
    TESK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TESK_DATA_DIR="${PROJECT_SOURCE_DIR}/../shared/data")
endfunction()

# tesk_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [PROPERTIES ...]):
# one GoogleTest executable, its cases registered with CTest (label `threads`
# for the cases that the ThreadSanitizer run takes; PROPERTIES: further CTest
# properties of every case, such as a RESOURCE_LOCK).
function(tesk_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  tesk_add_locations(${name})
  target_compile_options(${name} PRIVATE ${TESK_TEST_COMPILE_OPTIONS})
  # A library's own source compiled into the program is code under test:
  # it keeps the library's optimisation, and so stays out of the program's
  # unity sources (in every build, so that the Release one groups the test
  # files as the test build does).
  foreach(source ${ARG_SOURCES})
    cmake_path(ABSOLUTE_PATH source NORMALIZE OUTPUT_VARIABLE path)
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${path})
    if(NOT path MATCHES "(^|/)tests/")
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      if(TESK_TEST_COMPILE_OPTIONS)
        set_source_files_properties(${source} PROPERTIES
          COMPILE_OPTIONS "-O2;-fsanitize=${TESK_TEST_UNCHECKED}" SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endif()
  endforeach()
  if(TESK_TEST_PCH)
    tesk_add_test_pch()
    target_precompile_headers(${name} REUSE_FROM tesk_testpch)
  endif()
  # NO_PRETTY_VALUES: a parameter with a name of its own (the scene a case
  # renders) would otherwise keep gtest's "  # GetParam() = ..." comment in the
  # CTest name, and CTest keeps no cost data for a name with spaces, so those
  # cases could never be started first. (LABELS stays last: an empty value
  # vanishes from the list, and the key after it would become its value.)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ${ARG_PROPERTIES}
               ENVIRONMENT "ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1:alloc_dealloc_mismatch=0"
               LABELS "${ARG_LABELS}")
endfunction()

# tesk_optimise_test_sources(<source>...): test sources of the calling
# folder whose own loops (a brute-force oracle, a sampling histogram) are
# their test's main cost compile at -O2, as the code under test does, where
# the other test sources of the sanitizer build are not optimised; on no
# precompiled header (the tests' one is built unoptimised).
function(tesk_optimise_test_sources)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  if(TESK_TEST_COMPILE_OPTIONS)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS -O2 SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

# TESK_TEST_PCH: GoogleTest and the standard headers most tests include, parsed
# once into one precompiled header that every test reuses (clang takes a
# test's extra definitions on top of it).
function(tesk_add_test_pch)
  if(TARGET tesk_testpch)
    return()
  endif()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/testpch.cpp CONTENT "// The test build's precompiled header alone.\n")
  add_library(tesk_testpch OBJECT ${CMAKE_BINARY_DIR}/testpch.cpp)
  # Compiled as the test programs are (clang takes no header of other code).
  set_target_properties(tesk_testpch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  # No time stamp in the header, so that ccache knows it again.
  target_compile_options(tesk_testpch PRIVATE -fPIE "SHELL:-Xclang -fno-pch-timestamp" ${TESK_TEST_COMPILE_OPTIONS})
  target_link_libraries(tesk_testpch PRIVATE GTest::gtest GTest::gmock)
  tesk_add_locations(tesk_testpch)
  target_precompile_headers(tesk_testpch PRIVATE <gtest/gtest.h> <gmock/gmock.h> <algorithm> <array> <atomic>
    <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <fstream> <functional> <map> <memory> <random>
    <set> <sstream> <string> <thread> <utility> <vector>)
endfunction()

# tesk_add_host_plugin(<name> [TEST] [DIR <folder>] SOURCES ... [LIBS ...])
# Builds the host plug-in library <name>.so (as teskglsl2011.so) into
# build/hostplugins/ (TEST: build/testplugins/host/). It exports only the
# host's entry points (LibDescription, LibNumberClasses, LibClassDesc,
# LibVersion, LibInitialize, LibShutdown; HOST_PLUGIN_EXPORT marks them;
# and by name the members of teskdirt2011's TRenderTexmapInterface) and
# links its own copy of the host SDK stand-in.
set(TESK_HOST_PLUGIN_DIR ${CMAKE_BINARY_DIR}/hostplugins)
set(TESK_HOST_TEST_PLUGIN_DIR ${TESK_TEST_PLUGIN_DIR}/host)
function(tesk_add_host_plugin name)
  cmake_parse_arguments(ARG "TEST" "DIR" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/host-plugin-exports.map)
  if(ARG_DIR)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ARG_DIR})
  elseif(ARG_TEST)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${TESK_HOST_TEST_PLUGIN_DIR})
  else()
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${TESK_HOST_PLUGIN_DIR})
  endif()
  target_link_libraries(${name} PRIVATE tesk_hostsdk ${ARG_LIBS})
  target_link_options(${name} PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/host-plugin-exports.map)
  target_link_options(${name} PRIVATE -Wl,--no-undefined -Wl,-z,defs)
endfunction()
